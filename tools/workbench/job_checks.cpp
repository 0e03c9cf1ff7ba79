/*
 * Compares each deliver set of a job with the rule set's attribute declarations and gathers a
 * warning for each value that does not fit. CheckJobValues builds one checker, which indexes the
 * declared and disabled symbols by attribute once, then passes the deliver sets through it in job
 * order. Settings are tested for declaration, symbol and range, queried entries for declaration
 * alone, and all warnings go to one shared list.
 */
#include "job_checks.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "excerpt.h"
#include "lint_checks.h"

namespace kelv::workbench {
namespace {

// A symbolic declaration's symbols, for lookups.
struct Symbols {
  std::set<std::string> declared;
  std::set<std::string> disabled;
};

// Keeps references to the rule set and the job, so both must outlive the checker.
class ValueChecker {
 public:
  ValueChecker(const RuleSet& rules, const JobFile& job)
      : rules_(rules), job_(job) {
    for (const AttributeDecl& decl : rules.attributes) {
      if (decl.kind == Kind::kSymbolic) {
        // The lookup creates the entry even when the declaration lists no symbols, so a symbolic
        // attribute is always found by the at() in checkSetting.
        Symbols& symbols = symbols_[decl.name];
        symbols.declared.insert(decl.symbols.begin(), decl.symbols.end());
        symbols.disabled.insert(decl.disabled.begin(), decl.disabled.end());
      }
    }
  }

  void check(const DeliverSetEntry& given, std::vector<ValueWarning>& out) {
    const std::string settings = PointerTo(given.pointer, "settings");
    for (const auto& [name, value] : given.settings) {
      checkSetting(given, name, value, PointerTo(settings, name), out);
    }
    // Must come before the at() below, which throws when the job file has no "queried" member for
    // this set.
    if (given.queried.empty()) {
      return;
    }
    const std::string queried = PointerTo(given.pointer, "queried");
    // Walks the array in the document instead of given.queried because the warning needs the
    // entry's index: an undeclared name in second place is reported at "queried/1", and one listed
    // twice is reported at both places.
    const Json& list = job_.source.json->root().at(Json::json_pointer(queried));
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string name = list[i].get<std::string>();
      if (rules_.find(name) == nullptr) {
        warn(given, name, PointerTo(queried, i),
             LintCheck::kUndeclaredAttribute,
             name +
                 " is queried but not declared in the rule set: the "
                 "catalog cannot choose a value for it",
             out);
      }
    }
  }

 private:
  void checkSetting(const DeliverSetEntry& given, const std::string& name,
                    const Value& value, const std::string& pointer,
                    std::vector<ValueWarning>& out) {
    const AttributeDecl* decl = rules_.find(name);
    if (decl == nullptr) {
      warn(given, name, pointer, LintCheck::kUndeclaredAttribute,
           name +
               " is not declared in the rule set: no rule sees this "
               "setting",
           out);
      return;
    }
    if (const auto* symbol = std::get_if<std::string>(&value)) {
      // A setting gets at most one warning: a symbol that is disabled but not declared counts as
      // undeclared, since that test comes first.
      const Symbols& symbols = symbols_.at(name);
      if (!symbols.declared.contains(*symbol)) {
        warn(given, name, pointer, LintCheck::kUndeclaredValue,
             Quoted(*symbol) +
                 " is not one of the symbols the rule set "
                 "declares for " +
                 name,
             out);
      } else if (symbols.disabled.contains(*symbol)) {
        warn(given, name, pointer, LintCheck::kDisabledValue,
             Quoted(*symbol) + " is disabled for " + name +
                 " in the rule set (not fitted): the catalog never offers it",
             out);
      }
      return;
    }
    const std::int32_t number = std::get<std::int32_t>(value);
    if (!decl->range.contains(number)) {
      warn(given, name, pointer, LintCheck::kOutOfRange,
           std::to_string(number) + " is outside the declared range [" +
               std::to_string(decl->range.lower) + ", " +
               std::to_string(decl->range.upper) + "] of " + name,
           out);
    }
  }

  void warn(const DeliverSetEntry& given, const std::string& attribute,
            const std::string& pointer, LintCheck check, std::string message,
            std::vector<ValueWarning>& out) const {
    // Stores the set's own pointer beside the finding, whose pointer leads deeper, to the single
    // value.
    out.push_back({given.pointer, attribute,
                   Finding(job_.source, pointer, check, std::move(message))});
  }

  const RuleSet& rules_;
  const JobFile& job_;
  std::map<std::string, Symbols> symbols_;  // by attribute name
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
