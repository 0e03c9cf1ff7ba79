/*
 * Answers membership questions about declarations and predicates by linear scans, turns outcomes
 * and values into text, and brings integer ranges into one canonical form. Nothing is cached, so
 * each answer reflects the vectors as they are at the call.
 */
#include "model.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kelv::workbench {

bool AttributeDecl::isEnabled(const std::string& symbol) const {
  return std::find(symbols.begin(), symbols.end(), symbol) != symbols.end() &&
         std::find(disabled.begin(), disabled.end(), symbol) == disabled.end();
}

bool PredicateDecl::allows(const std::string& symbol) const {
  // A predicate of the other kind allows nothing, even if its symbol list is filled.
  return kind == Kind::kSymbolic &&
         std::find(symbols.begin(), symbols.end(), symbol) != symbols.end();
}

bool PredicateDecl::allows(std::int32_t value) const {
  return kind == Kind::kNumeric &&
         std::any_of(ranges.begin(), ranges.end(),
                     [value](const Interval& r) { return r.contains(value); });
}

const AttributeDecl* RuleSet::find(const std::string& name) const {
  for (const AttributeDecl& attribute : attributes) {
    // With duplicate names the first declaration wins.
    if (attribute.name == name) {
      return &attribute;
    }
  }
  return nullptr;
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kClean:
      return "clean";
    case Outcome::kResolved:
      return "resolved";
    case Outcome::kLeft:
      return "left";
    case Outcome::kUnresolvable:
      return "unresolvable";
  }
  return "clean";
}

// Searches by OutcomeName, so both directions share one spelling; the match is exact, case
// included.
std::optional<Outcome> ParseOutcome(std::string_view name) {
  for (const Outcome outcome : kOutcomes) {
    if (name == OutcomeName(outcome)) {
      return outcome;
    }
  }
  return std::nullopt;
}

std::vector<Interval> Runs(std::vector<Interval> ranges) {
  // Ascending lower bounds let each range be compared with the last run only: [5,9], [1,3], [4,4]
  // become [1,3], [4,4], [5,9] and join into [1,9].
  std::sort(
      ranges.begin(), ranges.end(),
      [](const Interval& a, const Interval& b) { return a.lower < b.lower; });
  std::vector<Interval> runs;
  for (const Interval& r : ranges) {
    // Widened to 64 bits because upper + 1 would overflow at the largest int32.
    if (!runs.empty() && static_cast<std::int64_t>(r.lower) <=
                             static_cast<std::int64_t>(runs.back().upper) + 1) {
      // The maximum matters for nested ranges: [2,3] after [1,9] must not shorten the run to 3.
      runs.back().upper = std::max(runs.back().upper, r.upper);
    } else {
      runs.push_back(r);
    }
  }
  return runs;
}

std::string ToText(const Value& value) {
  if (const auto* symbol = std::get_if<std::string>(&value)) {
    return *symbol;
  }
  return std::to_string(std::get<std::int32_t>(value));
}

}  // namespace kelv::workbench
