#include "model.h"

#include <algorithm>
#include <string>

namespace kelv::workbench {

bool AttributeDecl::isEnabled(const std::string& symbol) const {
  return std::find(symbols.begin(), symbols.end(), symbol) != symbols.end() &&
         std::find(disabled.begin(), disabled.end(), symbol) == disabled.end();
}

bool PredicateDecl::allows(const std::string& symbol) const {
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

std::optional<Outcome> ParseOutcome(std::string_view name) {
  for (const Outcome outcome : kOutcomes) {
    if (name == OutcomeName(outcome)) {
      return outcome;
    }
  }
  return std::nullopt;
}

std::string ToText(const Value& value) {
  if (const auto* symbol = std::get_if<std::string>(&value)) {
    return *symbol;
  }
  return std::to_string(std::get<std::int32_t>(value));
}

}  // namespace kelv::workbench
