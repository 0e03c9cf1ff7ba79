/*
 * Checks a rule set by inspecting its declarations alone, without asking the module, and builds
 * example deliver sets for contradictions. LintRules() runs a single-use Linter, which looks at
 * the predicates of each contradiction, then compares contradictions with one another, and gathers
 * findings that it finally sorts by source line. Two questions carry most of the work: Offered()
 * looks for a value that the catalog offers and a group of predicates allows, and Covers() asks
 * whether one predicate is at least as wide as another. Witness() builds on Offered() and
 * Subsumes() on Covers(), so the findings and the witnesses share one notion of what can hold.
 */
#include "lint_rules.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "excerpt.h"
#include "lint_checks.h"
#include "subsumption_index.h"

namespace kelv::workbench {
namespace {

std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) {
      text += ", ";
    }
    text += item;
  }
  return text;
}

std::string RangeText(const Interval& r) {
  return std::to_string(r.lower) + ".." + std::to_string(r.upper);
}

// True when `outer` allows every value `inner` allows.
bool Covers(const PredicateDecl& outer, const PredicateDecl& inner) {
  // Predicates on different attributes or of different kinds are never comparable, and the kind
  // test also lets the code below read just one of symbols and ranges.
  if (outer.attribute != inner.attribute || outer.kind != inner.kind) {
    return false;
  }
  if (outer.kind == Kind::kSymbolic) {
    return std::all_of(
        inner.symbols.begin(), inner.symbols.end(),
        [&outer](const std::string& s) { return outer.allows(s); });
  }
  // An inner range must fit inside a single run: 3..7 fits in 1..9, but with runs 1..5 and 6..9 it
  // would not count as covered, because the test does not piece runs together.
  const std::vector<Interval> runs = Runs(outer.ranges);
  return std::all_of(
      inner.ranges.begin(), inner.ranges.end(), [&runs](const Interval& r) {
        return std::any_of(runs.begin(), runs.end(), [&r](const Interval& run) {
          return run.lower <= r.lower && r.upper <= run.upper;
        });
      });
}

// The predicates of `c` on `attribute`.
std::vector<const PredicateDecl*> On(const ContradictionDecl& c,
                                     const std::string& attribute) {
  // The pointers refer into `c`, so the result must not outlive it.
  std::vector<const PredicateDecl*> predicates;
  for (const PredicateDecl& p : c.predicates) {
    if (p.attribute == attribute) {
      predicates.push_back(&p);
    }
  }
  return predicates;
}

// A value of `decl` that the catalog offers and all `predicates` allow.
std::optional<Value> Offered(
    const AttributeDecl& decl,
    const std::vector<const PredicateDecl*>& predicates) {
  // Symbols are tried in declaration order, so the answer is the first enabled one that all the
  // predicates allow. With red, green, blue declared, red disabled and blue and green listed, it
  // is green.
  if (decl.kind == Kind::kSymbolic) {
    for (const std::string& symbol : decl.symbols) {
      if (!decl.isEnabled(symbol)) {
        continue;
      }
      if (std::all_of(predicates.begin(), predicates.end(),
                      [&symbol](const PredicateDecl* p) {
                        return p->allows(symbol);
                      })) {
        return symbol;
      }
    }
    return std::nullopt;
  }
  // The lowest common value, if any, is the declared lower bound or the
  // lower bound of one of the ranges.
  std::vector<std::int32_t> candidates = {decl.range.lower};
  for (const PredicateDecl* p : predicates) {
    for (const Interval& r : p->ranges) {
      candidates.push_back(r.lower);
    }
  }
  // Ascending order makes the first candidate that passes the lowest common value. For a declared
  // 0..100 with ranges 10..50 and 30..80 the candidates are 0, 10 and 30; the first range refuses
  // 0, the second refuses 10, and 30 is returned.
  std::sort(candidates.begin(), candidates.end());
  for (const std::int32_t value : candidates) {
    // A range may start outside the declared one: -5..20 on a declared 0..100 adds -5, which is
    // skipped, and the declared lower bound 0 serves instead.
    if (!decl.range.contains(value)) {
      continue;
    }
    if (std::all_of(
            predicates.begin(), predicates.end(),
            [value](const PredicateDecl* p) { return p->allows(value); })) {
      return value;
    }
  }
  return std::nullopt;
}

// Keeps references to the rule set and the source, so both must outlive it. run() moves the
// findings out, so an instance is good for one run.
class Linter {
 public:
  Linter(const RuleSet& rules, const SourceFile& source, bool complete)
      : rules_(rules), source_(source), complete_(complete) {}

  std::vector<Diagnostic> run() {
    for (const ContradictionDecl& c : rules_.contradictions) {
      predicates(c);
    }
    related();
    labels();
    if (complete_) {
      unused();
    }
    // The sort must be stable: findings on the same line stay in the order the checks made them,
    // which keeps the output repeatable.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                       return a.line < b.line;
                     });
    return std::move(findings_);
  }

 private:
  void find(const std::string& pointer, LintCheck check, std::string message) {
    findings_.push_back(Finding(source_, pointer, check, std::move(message)));
  }

  // For each predicate the tests go from the strongest finding to the weakest: no value by itself,
  // no value together with the others on its attribute, then the symbol checks. A predicate that
  // can never hold therefore gets no further remarks about its symbols.
  void predicates(const ContradictionDecl& c) {
    std::map<std::string, const PredicateDecl*> first;
    for (const PredicateDecl& p : c.predicates) {
      const AttributeDecl* decl = rules_.find(p.attribute);
      if (decl == nullptr) {
        continue;  // the reader reported it
      }
      // emplace keeps the entry already there, so on a repeat `it` still leads to the first
      // predicate on the attribute, which the message names.
      const auto [it, fresh] = first.emplace(p.attribute, &p);
      if (!fresh) {
        find(p.pointer + "/attribute", LintCheck::kRepeatedAttribute,
             "tests " + p.attribute + " a second time (first at " +
                 it->second->pointer +
                 "): the contradiction holds only for values both allow, and "
                 "a report shows only this predicate's values");
      }
      if (!Offered(*decl, {&p})) {
        // The joint test waits for a repeat, so a conflict between two predicates is reported at
        // the second. On() also returns predicates further down, so with three on one attribute
        // the conflict may show at both the second and the third.
        neverHolds(p, *decl);
      } else if (!fresh && !Offered(*decl, On(c, p.attribute))) {
        find(p.pointer, LintCheck::kNeverHolds,
             "allows no value that the other predicates on " + p.attribute +
                 " allow too: the contradiction never holds");
      } else if (p.kind == Kind::kSymbolic) {
        undeclared(p, *decl);
        escape(p, *decl);
      }
    }
  }

  void neverHolds(const PredicateDecl& p, const AttributeDecl& decl) {
    if (p.kind == Kind::kNumeric) {
      find(p.pointer + "/ranges", LintCheck::kNeverHolds,
           "allows no value of the declared range " + RangeText(decl.range) +
               " of " + p.attribute +
               ": the contradiction never holds for a value within it");
      return;
    }
    // Offered() found nothing for this predicate alone, so a declared symbol listed here has to be
    // a disabled one; two reasons are enough to explain them all.
    std::vector<std::string> why;
    for (const std::string& s : p.symbols) {
      const bool declared = std::find(decl.symbols.begin(), decl.symbols.end(),
                                      s) != decl.symbols.end();
      why.push_back(s + (declared ? " is disabled" : " is not declared"));
    }
    find(p.pointer + "/symbols", LintCheck::kNeverHolds,
         "allows none of the enabled symbols of " + p.attribute + " (" +
             Join(why) +
             "): the contradiction never holds for a value the catalog offers");
  }

  void undeclared(const PredicateDecl& p, const AttributeDecl& decl) {
    for (std::size_t i = 0; i < p.symbols.size(); ++i) {
      const std::string& s = p.symbols[i];
      if (std::find(decl.symbols.begin(), decl.symbols.end(), s) !=
          decl.symbols.end()) {
        continue;
      }
      find(p.pointer + "/symbols/" + std::to_string(i),
           LintCheck::kUndeclaredSymbol,
           Quoted(s) + " is not declared for " + p.attribute +
               ": a deliver set may carry it, but the catalog never offers it");
    }
  }

  // Guesses from the numbers that a predicate is meant to take in nearly the whole attribute, and
  // then names the disabled symbols it leaves out.
  void escape(const PredicateDecl& p, const AttributeDecl& decl) {
    if (decl.disabled.empty()) {
      return;
    }
    std::size_t enabled = 0;
    std::size_t listed = 0;
    for (const std::string& s : decl.symbols) {
      if (!decl.isEnabled(s)) {
        continue;
      }
      ++enabled;
      if (p.allows(s)) {
        ++listed;
      }
    }
    std::vector<std::string> missing;
    for (const std::string& s : decl.disabled) {
      if (!p.allows(s)) {
        missing.push_back(s);
      }
    }
    // Strictly more than half of the enabled symbols must be listed: 3 of 5 goes on, since 6 > 5,
    // while 2 of 4 stops here, since 4 <= 4.
    if (2 * listed <= enabled || missing.empty()) {
      return;
    }
    find(p.pointer + "/symbols", LintCheck::kDisabledEscape,
         "lists " + std::to_string(listed) + " of the " +
             std::to_string(enabled) + " enabled symbols of " + p.attribute +
             " but not the disabled " + Join(missing) +
             ": once enabled, deliver sets there escape the contradiction; "
             "list them too");
  }

  // Each contradiction is reported once: as a duplicate of, or subsumed
  // by, the first earlier one that holds wherever it holds; failing that,
  // as subsumed by the first later one that does without being its
  // duplicate (a later duplicate is reported itself). The findings come in
  // the order of the pairs (later, earlier) they are about.
  void related() {
    const auto& all = rules_.contradictions;
    const SubsumptionIndex index(all);
    struct Related {
      std::size_t later, earlier;  // the pair
      std::size_t specific, general;
      bool duplicate = false;
    };
    std::vector<Related> found;
    for (std::size_t k = 0; k < all.size(); ++k) {
      for (const std::size_t g : index.candidates(k)) {
        // The index merely proposes candidates; Subsumes() decides. The loop stops at the first
        // match, so the order of the candidates settles which contradiction a finding names.
        // Should `k` itself be proposed, it is passed over as its own mutual match.
        if (!Subsumes(all[g], all[k])) {
          continue;
        }
        const bool mutual = Subsumes(all[k], all[g]);
        if (g < k) {
          found.push_back({k, g, k, g, mutual});
          break;
        }
        if (!mutual) {
          // Here the specific contradiction is the earlier one. If number 1 is subsumed by number
          // 5, the entry is {5, 1, 1, 5}: it sorts under the pair (5, 1), yet the finding points
          // at number 1.
          found.push_back({g, k, k, g, false});
          break;
        }
      }
    }
    std::sort(
        found.begin(), found.end(), [](const Related& a, const Related& b) {
          return a.later != b.later ? a.later < b.later : a.earlier < b.earlier;
        });
    for (const Related& r : found) {
      const ContradictionDecl& general = all[r.general];
      if (r.duplicate) {
        find(all[r.specific].pointer, LintCheck::kDuplicate,
             "duplicates " + Quoted(general.label) + " (" + general.pointer +
                 "): both hold for the same deliver sets");
      } else {
        subsumed(all[r.specific], general);
      }
    }
  }

  void subsumed(const ContradictionDecl& specific,
                const ContradictionDecl& general) {
    find(specific.pointer, LintCheck::kSubsumed,
         "is subsumed by " + Quoted(general.label) + " (" + general.pointer +
             "): it holds only where that one holds too");
  }

  // The first user of a label stays in `seen`, so three contradictions sharing one give two
  // findings, both naming the first.
  void labels() {
    std::map<std::string, std::string> seen;
    for (const ContradictionDecl& c : rules_.contradictions) {
      const auto [it, fresh] = seen.emplace(c.label, c.pointer);
      if (!fresh) {
        find(c.pointer + "/label", LintCheck::kRepeatedLabel,
             "the label " + Quoted(c.label) + " is used by " + it->second +
                 " too: a client cannot tell the two reports apart");
      }
    }
  }

  // Concludes from absence: a contradiction absent from rules_ would make the attribute it tests
  // look unused, hence the complete_ condition in run().
  void unused() {
    std::set<std::string> tested;
    for (const ContradictionDecl& c : rules_.contradictions) {
      for (const PredicateDecl& p : c.predicates) {
        tested.insert(p.attribute);
      }
    }
    for (const AttributeDecl& decl : rules_.attributes) {
      if (!tested.contains(decl.name)) {
        find(decl.pointer, LintCheck::kUnusedAttribute,
             decl.name + " is declared but no contradiction tests it");
      }
    }
  }

  const RuleSet& rules_;
  const SourceFile& source_;
  const bool complete_;
  std::vector<Diagnostic> findings_;
};

}  // namespace

bool Subsumes(const ContradictionDecl& general,
              const ContradictionDecl& specific) {
  // Without this, all_of over no predicates would be true and an empty contradiction would subsume
  // all the others.
  if (general.predicates.empty()) {
    return false;
  }
  return std::all_of(
      general.predicates.begin(), general.predicates.end(),
      [&specific](const PredicateDecl& g) {
        return std::any_of(
            specific.predicates.begin(), specific.predicates.end(),
            [&g](const PredicateDecl& s) { return Covers(g, s); });
      });
}

std::vector<Diagnostic> LintRules(const RuleSet& rules,
                                  const SourceFile& source, bool complete) {
  return Linter(rules, source, complete).run();
}

// Settles one value per attribute, chosen to satisfy all the contradiction's predicates on it at
// once. The choice is deterministic, so contradictions that allow the same values of the same
// attributes get equal settings, which CheckWitnesses() relies on to save resolutions.
std::optional<DeliverSetEntry> Witness(const RuleSet& rules,
                                       const ContradictionDecl& contradiction) {
  DeliverSetEntry witness;
  witness.name = "witness of " + contradiction.label;
  for (const PredicateDecl& p : contradiction.predicates) {
    // The first predicate on an attribute already took the later ones into account through On(),
    // so repeats have nothing to add.
    if (witness.settings.contains(p.attribute)) {
      continue;
    }
    const AttributeDecl* decl = rules.find(p.attribute);
    if (decl == nullptr) {
      return std::nullopt;
    }
    std::optional<Value> value = Offered(*decl, On(contradiction, p.attribute));
    if (!value) {
      return std::nullopt;
    }
    witness.settings.emplace(p.attribute, std::move(*value));
  }
  // A contradiction without predicates reaches this point with no settings and gets no witness.
  if (witness.settings.empty()) {
    return std::nullopt;
  }
  return witness;
}

}  // namespace kelv::workbench
