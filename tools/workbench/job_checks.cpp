#include "job_checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "excerpt.h"
#include "lint_checks.h"
#include "vocabulary.h"

namespace kelv::workbench {
namespace {

// A symbolic declaration's symbols, for lookups.
struct Symbols {
  std::set<std::string> declared;
  std::set<std::string> disabled;
};

// How a message names the value it is about: a setting or a value an
// expectation says the resolution writes.
enum class Role { kSetting, kExpected };

class ValueChecker {
 public:
  ValueChecker(const RuleSet& rules, const JobFile& job)
      : rules_(rules), job_(job) {
    for (const AttributeDecl& decl : rules.attributes) {
      if (decl.kind == Kind::kSymbolic) {
        Symbols& symbols = symbols_[decl.name];
        symbols.declared.insert(decl.symbols.begin(), decl.symbols.end());
        symbols.disabled.insert(decl.disabled.begin(), decl.disabled.end());
      }
    }
    std::set<std::string> labels;
    for (const ContradictionDecl& rule : rules.contradictions) {
      labels.insert(rule.label);
    }
    labels_.assign(labels.begin(), labels.end());
  }

  void check(const DeliverSetEntry& given, std::vector<ValueWarning>& out) {
    const std::string settings = PointerTo(given.pointer, "settings");
    for (const auto& [name, value] : given.settings) {
      checkValue(given, name, value, PointerTo(settings, name), Role::kSetting,
                 out);
    }
    if (!given.queried.empty()) {
      checkQueried(given, out);
    }
    if (given.expect) {
      checkExpectation(given, *given.expect, out);
    }
  }

 private:
  void checkQueried(const DeliverSetEntry& given,
                    std::vector<ValueWarning>& out) {
    const std::string queried = PointerTo(given.pointer, "queried");
    const Json& list = job_.source.json->root().at(Json::json_pointer(queried));
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string name = list[i].get<std::string>();
      if (rules_.find(name) == nullptr) {
        warn(given, name, PointerTo(queried, i),
             LintCheck::kUndeclaredAttribute,
             name +
                 " is queried but not declared in the rule set: the "
                 "catalog cannot choose a value for it",
             false, out);
      }
    }
  }

  void checkExpectation(const DeliverSetEntry& given, const Expectation& expect,
                        std::vector<ValueWarning>& out) {
    if (expect.contradictions) {
      const std::string at = PointerTo(expect.pointer, "contradictions");
      const std::vector<std::string>& expected = *expect.contradictions;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::binary_search(labels_.begin(), labels_.end(), expected[i])) {
          continue;
        }
        std::string message = "no rule of the rule set has the label " +
                              Quoted(expected[i]) +
                              ", so the set can never report it";
        if (const auto near = Closest(expected[i], labels_)) {
          message += " (did you mean " + Quoted(*near) + "?)";
        }
        warn(given, "", PointerTo(at, i), LintCheck::kUnknownLabel,
             std::move(message), true, out);
      }
    }
    if (expect.values) {
      const std::string at = PointerTo(expect.pointer, "values");
      for (const auto& [name, value] : *expect.values) {
        checkValue(given, name, value, PointerTo(at, name), Role::kExpected,
                   out);
      }
    }
  }

  void checkValue(const DeliverSetEntry& given, const std::string& name,
                  const Value& value, const std::string& pointer, Role role,
                  std::vector<ValueWarning>& out) {
    const bool expected = role == Role::kExpected;
    const AttributeDecl* decl = rules_.find(name);
    if (decl == nullptr) {
      warn(given, name, pointer, LintCheck::kUndeclaredAttribute,
           name + (expected ? " is expected of the resolution but not "
                              "declared in the rule set: the catalog cannot "
                              "choose a value for it"
                            : " is not declared in the rule set: no rule sees "
                              "this setting"),
           expected, out);
      return;
    }
    // "\"TWO\" is", or "\"TWO\", expected of the resolution, is".
    const std::string subject =
        (std::holds_alternative<std::string>(value)
             ? Quoted(std::get<std::string>(value))
             : std::to_string(std::get<std::int32_t>(value))) +
        (expected ? ", expected of the resolution, is" : " is");
    if (const auto* symbol = std::get_if<std::string>(&value)) {
      const Symbols& symbols = symbols_.at(name);
      if (!symbols.declared.contains(*symbol)) {
        warn(given, name, pointer, LintCheck::kUndeclaredValue,
             subject + " not one of the symbols the rule set declares for " +
                 name,
             expected, out);
      } else if (symbols.disabled.contains(*symbol)) {
        warn(given, name, pointer, LintCheck::kDisabledValue,
             subject + " disabled for " + name +
                 " in the rule set (not fitted): the catalog never offers it",
             expected, out);
      }
      return;
    }
    const std::int32_t number = std::get<std::int32_t>(value);
    if (!decl->range.contains(number)) {
      warn(given, name, pointer, LintCheck::kOutOfRange,
           subject + " outside the declared range [" +
               std::to_string(decl->range.lower) + ", " +
               std::to_string(decl->range.upper) + "] of " + name,
           expected, out);
    }
  }

  void warn(const DeliverSetEntry& given, const std::string& attribute,
            const std::string& pointer, LintCheck check, std::string message,
            bool expectation, std::vector<ValueWarning>& out) const {
    out.push_back({given.pointer, attribute,
                   Finding(job_.source, pointer, check, std::move(message)),
                   expectation});
  }

  const RuleSet& rules_;
  const JobFile& job_;
  std::map<std::string, Symbols> symbols_;  // by attribute name
  std::vector<std::string> labels_;         // the rules' labels, sorted
};

}  // namespace

std::vector<ValueWarning> CheckJobValues(const RuleSet& rules,
                                         const JobFile& job) {
  std::vector<ValueWarning> warnings;
  ValueChecker checker(rules, job);
  for (const DeliverSetEntry& given : job.job.deliverSets) {
    checker.check(given, warnings);
  }
  return warnings;
}

}  // namespace kelv::workbench
