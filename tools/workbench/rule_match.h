// Which rule of a rule set a contradiction reported by a session comes from.
// A report carries the rule's type, label and values (vocabulary.h,
// ValuesOf); rules that agree in all three cannot be told apart, so a
// report is matched to the first such rule from a given place on, and the
// reports of one check, which come in configuration order, each from where
// the last one matched.
//
// Thread safety: immutable after construction; safe to share.

#ifndef TOOLS_WORKBENCH_RULE_MATCH_H_
#define TOOLS_WORKBENCH_RULE_MATCH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "iface/ch/records.h"
#include "model.h"

namespace kelv::workbench {

namespace ch = ::kelv::iface::ch;

class RuleMatcher {
 public:
  // `rules` must outlive the matcher and stay unchanged.
  explicit RuleMatcher(const RuleSet& rules);

  // The index in `rules.contradictions` of the first rule from `from` on
  // that `reported` comes from, or nothing when none is. Cost: the rules of
  // the report's label, found by hashing.
  std::optional<std::size_t> match(const ch::Contradiction& reported,
                                   std::size_t from) const;

  // Per report of one check, in order, its rule's index or nothing.
  std::vector<std::optional<std::size_t>> matchAll(
      const std::vector<ch::Contradiction>& reports) const;

 private:
  const RuleSet& rules_;
  std::vector<ch::DeliverSetValues> values_;  // per rule, as reports carry it
  // Per label, its rules' indices in ascending order.
  std::unordered_map<std::string, std::vector<std::size_t>> byLabel_;
};

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_RULE_MATCH_H_
