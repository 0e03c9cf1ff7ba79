/*
 * Holds the fixed table that describes the lint checks and the two ways the code here uses it:
 * LintChecks hands out the whole table, and NameOf picks one row's name. NameOf uses the numeric
 * value of the kind as an index, so the order of the rows must follow the order of the LintCheck
 * enumerators, which a static_assert verifies at compile time. Finding builds a warning at a place
 * in a source file and marks it with the name from the table, so a finding and the table's
 * description of its check share one identifier.
 */
#include "lint_checks.h"

#include <array>
#include <cstddef>
#include <utility>

namespace kelv::workbench {
namespace {

// Each row gives the kind, what it is about, the name that findings carry, a short title and a
// full explanation. The first nine rows concern the rule set, the last four the job. The array's
// size is deduced from the rows, so a new check needs no count changed, but its row must stand at
// the position of its enumerator. The table is constexpr so that the static_assert below can read
// it.
constexpr std::array kChecks = {
    LintCheckInfo{
        LintCheck::kNeverHolds, LintSubject::kRuleSet, "never-holds",
        "rules that never hold",
        "a predicate allows no enabled symbol of its attribute, or no value "
        "of the declared range, or two predicates on one attribute allow no "
        "common value: the contradiction never holds for a value the catalog "
        "offers"},
    LintCheckInfo{
        LintCheck::kUndeclaredSymbol, LintSubject::kRuleSet,
        "undeclared-symbol", "undeclared symbols",
        "a predicate allows a value of the attribute that the rule set does "
        "not declare: a deliver set may carry it, but the catalog never "
        "offers it"},
    LintCheckInfo{
        LintCheck::kRepeatedAttribute, LintSubject::kRuleSet,
        "repeated-attribute", "an attribute tested twice",
        "a contradiction tests one attribute twice; it then holds only for "
        "values both predicates allow, and a report shows only the later "
        "predicate's values"},
    LintCheckInfo{LintCheck::kDuplicate, LintSubject::kRuleSet, "duplicate",
                  "duplicate rules",
                  "a contradiction holds for exactly the deliver sets an "
                  "earlier one holds for (same predicates)"},
    LintCheckInfo{LintCheck::kSubsumed, LintSubject::kRuleSet, "subsumed",
                  "subsumed rules",
                  "a contradiction holds only where another one holds too: "
                  "every value each predicate of the other allows on an "
                  "attribute, it allows too"},
    LintCheckInfo{LintCheck::kRepeatedLabel, LintSubject::kRuleSet,
                  "repeated-label", "a label used twice",
                  "two contradictions share a label, which is all a client "
                  "sees of a report"},
    LintCheckInfo{
        LintCheck::kDisabledEscape, LintSubject::kRuleSet, "disabled-escape",
        "lists of all but some symbols that disabled symbols escape",
        "a predicate lists more than half of the enabled symbols of its "
        "attribute but not all of its disabled ones: written as \"all but "
        "some\", it lets deliver sets escape as soon as a disabled symbol is "
        "enabled (the trays of a second stacker, say)"},
    LintCheckInfo{LintCheck::kUnusedAttribute, LintSubject::kRuleSet,
                  "unused-attribute", "attributes no rule tests",
                  "a declared attribute that no contradiction tests"},
    LintCheckInfo{
        LintCheck::kUnresolvable, LintSubject::kRuleSet, "unresolvable",
        "rules the resolve defaults cannot resolve",
        "a deliver set that makes the contradiction hold, with values the "
        "catalog offers, has no resolution by the resolve defaults, or its "
        "resolution leaves contradictions; it is resolved against the whole "
        "rule set, as a client's set would be"},
    LintCheckInfo{
        LintCheck::kUndeclaredAttribute, LintSubject::kJob,
        "undeclared-attribute",
        "settings and queried entries of attributes the rule set does not "
        "declare",
        "a deliver set sets or queries an attribute that the rule set does "
        "not declare: the catalog does not know it, so no rule sees its value "
        "and no resolution chooses one"},
    LintCheckInfo{
        LintCheck::kUndeclaredValue, LintSubject::kJob, "undeclared-value",
        "symbols the rule set does not declare",
        "a deliver set sets a symbol (a tray, say) that the rule set does not "
        "declare for its attribute: the catalog never offers it, and only "
        "rules that list it can hold for it"},
    LintCheckInfo{
        LintCheck::kDisabledValue, LintSubject::kJob, "disabled-value",
        "symbols the rule set disables",
        "a deliver set sets a symbol that the rule set declares and disables "
        "(the tray of a device that is not fitted): the catalog never offers "
        "it, and the set may check clean although the printer cannot "
        "produce it"},
    LintCheckInfo{
        LintCheck::kOutOfRange, LintSubject::kJob, "out-of-range",
        "numbers outside the declared range",
        "a deliver set sets a number outside the range the rule set declares "
        "for its attribute: the catalog never offers it, and a resolution, "
        "whose search sees a media width or height as open, may leave the "
        "contradictions the number makes hold"},
};

// NameOf() looks a kind up by its place.
static_assert([] {
  for (std::size_t i = 0; i < kChecks.size(); ++i) {
    // Swapping the duplicate and subsumed rows, for example, would put the kind with value 4 at
    // index 3, and the build would stop here.
    if (kChecks[i].check != static_cast<LintCheck>(i)) {
      return false;
    }
  }
  // The loop alone would accept a table that lacks its last rows, since the remaining ones still
  // match their indexes. This test requires the table to reach the last kind; when a kind is added
  // after kOutOfRange, it must be named here instead.
  return kChecks.back().check == LintCheck::kOutOfRange;
}());

}  // namespace

// The span views the table itself, which has static storage, so it stays valid for the whole run
// of the program.
std::span<const LintCheckInfo> LintChecks() { return kChecks; }

std::string_view NameOf(LintCheck check) {
  // There is no bounds check: the kind must be one of the enumerators that have a row, which the
  // static_assert covers up to kOutOfRange.
  return kChecks[static_cast<std::size_t>(check)].name;
}

Diagnostic Finding(const SourceFile& source, const std::string& pointer,
                   LintCheck check, std::string message) {
  // Findings made here are warnings whatever the check, so Lint counts them under warnings and not
  // errors. The message is moved from, so it must not be used after this line.
  Diagnostic d = source.at(pointer, std::move(message), Severity::kWarning);
  // Set afterwards because at() is given only the place, the message and the severity, not the
  // check.
  d.check = NameOf(check);
  return d;
}

}  // namespace kelv::workbench
