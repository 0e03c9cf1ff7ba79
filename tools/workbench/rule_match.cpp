#include "rule_match.h"

#include "vocabulary.h"

namespace kelv::workbench {

RuleMatcher::RuleMatcher(const RuleSet& rules) : rules_(rules) {
  values_.reserve(rules.contradictions.size());
  for (const ContradictionDecl& decl : rules.contradictions) {
    values_.push_back(ValuesOf(decl));
  }
}

std::optional<std::size_t> RuleMatcher::match(const ch::Contradiction& reported,
                                              std::size_t from) const {
  for (std::size_t i = from; i < rules_.contradictions.size(); ++i) {
    const ContradictionDecl& decl = rules_.contradictions[i];
    if (decl.label == reported.getLabel() &&
        decl.type == static_cast<int>(reported.getType()) &&
        values_[i] == reported.getValues()) {
      return i;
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
      from = *matched.back() + 1;
    }
  }
  return matched;
}

}  // namespace kelv::workbench
