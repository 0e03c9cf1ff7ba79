// An independent optimiser for the problems of random_catalogs.h: Z3's
// Optimize, given the same hard constraints (no rule may hold; a candidate
// that is not allowed is never chosen; one candidate per attribute at most)
// and the same cost (the sum of the chosen candidates' prices), minimised
// exactly. Only the programs that compare the resolver with it link Z3.

#ifndef TESTS_SUPPORT_Z3_ORACLE_H_
#define TESTS_SUPPORT_Z3_ORACLE_H_

#include <z3++.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "random_catalogs.h"

namespace kelv::testing::random_catalogs {

struct Optimum {
  bool finished = true;  // false: stopped at the time limit
  bool found = false;
  std::int64_t cost = 0;
  std::vector<int> choices;  // per attribute; -1 kept
};

// The least cost of a repair of `problem`, and one repair of that cost;
// with a time limit (milliseconds, 0 for none) it may stop unfinished.
inline Optimum Optimise(const Problem& problem, unsigned timeLimit = 0) {
  z3::context context;
  z3::optimize optimize(context);
  if (timeLimit > 0) {
    z3::params params(context);
    params.set("timeout", timeLimit);
    optimize.set(params);
  }
  const std::size_t n = problem.attributes.size();
  // chosen[i][k]: attribute i takes candidate k; absent when not allowed.
  std::vector<std::vector<z3::expr>> chosen(n);
  std::vector<std::vector<bool>> present(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Problem::Attribute& a = problem.attributes[i];
    z3::expr_vector all(context);
    for (std::size_t k = 0; k < a.candidateCount(); ++k) {
      const std::string name =
          Name("x", i).append("_").append(std::to_string(k));
      chosen[i].push_back(context.bool_const(name.c_str()));
      present[i].push_back(a.prices[k] != 0);
      if (a.prices[k] == 0) {
        optimize.add(!chosen[i].back());
      } else {
        all.push_back(chosen[i].back());
        optimize.add_soft(!chosen[i].back(),
                          static_cast<unsigned>(a.prices[k]));
      }
    }
    if (all.size() > 1) {
      optimize.add(z3::atmost(all, 1));
    }
  }
  for (const auto& rule : problem.rules) {
    // The rule must fail: one of its predicates does not hold.
    z3::expr_vector fails(context);
    bool alwaysFails = false;
    for (const Problem::Predicate& p : rule) {
      const Problem::Attribute& a = problem.attributes[p.attribute];
      const bool keptHolds = problem.holds(p, -1);
      z3::expr_vector holdsIf(context);  // the choices under which it holds
      z3::expr_vector changed(context);
      for (std::size_t k = 0; k < a.candidateCount(); ++k) {
        if (!present[p.attribute][k]) {
          continue;
        }
        changed.push_back(chosen[p.attribute][k]);
        if (problem.holds(p, static_cast<int>(k))) {
          holdsIf.push_back(chosen[p.attribute][k]);
        }
      }
      if (keptHolds) {
        holdsIf.push_back(!z3::mk_or(changed));
      }
      if (holdsIf.empty()) {
        alwaysFails = true;
        break;
      }
      fails.push_back(!z3::mk_or(holdsIf));
    }
    if (alwaysFails) {
      continue;
    }
    optimize.add(z3::mk_or(fails));
  }
  Optimum optimum;
  const z3::check_result result = optimize.check();
  optimum.finished = result != z3::unknown;
  if (result != z3::sat) {
    return optimum;
  }
  const z3::model model = optimize.get_model();
  optimum.found = true;
  optimum.choices.assign(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < chosen[i].size(); ++k) {
      if (present[i][k] && model.eval(chosen[i][k], true).is_true()) {
        optimum.choices[i] = static_cast<int>(k);
        optimum.cost += problem.attributes[i].prices[k];
      }
    }
  }
  return optimum;
}

}  // namespace kelv::testing::random_catalogs

#endif  // TESTS_SUPPORT_Z3_ORACLE_H_
