/*
 * Precomputes each rule's values and a label index once, so that matching a report takes a hash
 * lookup, a binary search to the starting index and a comparison of type and values.
 */
#include "rule_match.h"

#include <algorithm>

#include "vocabulary.h"

namespace kelv::workbench {

RuleMatcher::RuleMatcher(const RuleSet& rules) : rules_(rules) {
  values_.reserve(rules.contradictions.size());
  for (std::size_t i = 0; i < rules.contradictions.size(); ++i) {
    values_.push_back(ValuesOf(rules.contradictions[i]));
    // Appending in rule order keeps each label's list ascending, which the binary search in
    // match() relies on.
    byLabel_[rules.contradictions[i].label].push_back(i);
  }
}

std::optional<std::size_t> RuleMatcher::match(const ch::Contradiction& reported,
                                              std::size_t from) const {
  const auto labelled = byLabel_.find(reported.getLabel());
  if (labelled == byLabel_.end()) {
    return std::nullopt;
  }
  const std::vector<std::size_t>& rules = labelled->second;
  for (auto it = std::lower_bound(rules.begin(), rules.end(), from);
       it != rules.end(); ++it) {
    if (rules_.contradictions[*it].type ==
            static_cast<int>(reported.getType()) &&
        values_[*it] == reported.getValues()) {
      return *it;
    }
  }
  return std::nullopt;
}

std::vector<std::optional<std::size_t>> RuleMatcher::matchAll(
    const std::vector<ch::Contradiction>& reports) const {
  std::vector<std::optional<std::size_t>> matched;
  matched.reserve(reports.size());
  std::size_t from = 0;
  for (const ch::Contradiction& reported : reports) {
    matched.push_back(match(reported, from));
    if (matched.back()) {
      // Stepping past the match gives identical rules at 2 and 5 one report each: the second
      // search starts at 3. A report without a match leaves the start where it was.
      from = *matched.back() + 1;
    }
  }
  return matched;
}

}  // namespace kelv::workbench
