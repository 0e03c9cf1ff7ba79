// Predicates and contradictions of the workbench's model, built in a line,
// for the workbench's tests and the benchmarks' planted rules.
//
// Thread safety: free functions over values; thread-safe.

#ifndef TESTS_SUPPORT_RULE_BUILDERS_H_
#define TESTS_SUPPORT_RULE_BUILDERS_H_

#include <string>
#include <utility>
#include <vector>

#include "model.h"

namespace kelv::testing {

// A symbolic predicate: `attribute` is one of `symbols`.
inline workbench::PredicateDecl IsOneOf(const std::string& attribute,
                                        std::vector<std::string> symbols) {
  workbench::PredicateDecl p;
  p.attribute = attribute;
  p.symbols = std::move(symbols);
  return p;
}

// A numeric predicate: `attribute` lies in one of `ranges`.
inline workbench::PredicateDecl InRanges(
    const std::string& attribute, std::vector<workbench::Interval> ranges) {
  workbench::PredicateDecl p;
  p.attribute = attribute;
  p.kind = workbench::Kind::kNumeric;
  p.ranges = std::move(ranges);
  return p;
}

// A contradiction labelled "r" of `predicates`.
inline workbench::ContradictionDecl RuleOf(
    std::vector<workbench::PredicateDecl> predicates) {
  workbench::ContradictionDecl c;
  c.label = "r";
  c.predicates = std::move(predicates);
  return c;
}

}  // namespace kelv::testing

#endif  // TESTS_SUPPORT_RULE_BUILDERS_H_
