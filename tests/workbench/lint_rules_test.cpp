/*
 * Tests the static checks on rule sets: whether one contradiction covers another, which findings
 * lint reports, and which witness values make a contradiction hold. Most lint cases share one list
 * of attributes and one base contradiction; a helper adds a predicate to it, reads the result
 * through the real reader and returns the names of the checks in the order found. The last test
 * uses the same attributes with rules that should give no finding at all.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lint_rules.h"
#include "reader.h"
#include "rule_builders.h"

namespace kelv::workbench {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using testing::InRanges;
using testing::IsOneOf;
using testing::RuleOf;

// The first rule is the general one: it must hold whenever the specific one does, so it may allow
// more values and test fewer attributes, but not the reverse.
TEST(SubsumesTest, TellsWhenOneRuleHoldsWhereverAnotherDoes) {
  struct Case {
    const char* name;
    ContradictionDecl general;
    ContradictionDecl specific;
    bool subsumes;
  };
  // Ranges hold whole numbers, so 52 to 99 and 100 to 450 together cover 90 to 120, while a second
  // range from 101 leaves out 100. A general rule without predicates subsumes nothing, although
  // there is no predicate that could fail.
  const Case cases[] = {
      {"fewer symbols", RuleOf({IsOneOf("staple", {"ONE", "TWO"})}),
       RuleOf({IsOneOf("staple", {"TWO"})}), true},
      {"more symbols", RuleOf({IsOneOf("staple", {"TWO"})}),
       RuleOf({IsOneOf("staple", {"ONE", "TWO"})}), false},
      {"an extra predicate", RuleOf({IsOneOf("staple", {"ONE"})}),
       RuleOf({IsOneOf("staple", {"ONE"}), IsOneOf("fold", {"Z_FOLD"})}), true},
      {"an untested attribute",
       RuleOf({IsOneOf("staple", {"ONE"}), IsOneOf("fold", {"Z_FOLD"})}),
       RuleOf({IsOneOf("staple", {"ONE"})}), false},
      {"adjacent ranges cover",
       RuleOf({InRanges("media_weight", {{52, 99}, {100, 450}})}),
       RuleOf({InRanges("media_weight", {{90, 120}})}), true},
      {"a gap does not",
       RuleOf({InRanges("media_weight", {{52, 99}, {101, 450}})}),
       RuleOf({InRanges("media_weight", {{90, 120}})}), false},
      {"another attribute", RuleOf({InRanges("media_weight", {{1, 9}})}),
       RuleOf({InRanges("media_width", {{1, 9}})}), false},
      {"no predicates", RuleOf({}), RuleOf({IsOneOf("staple", {"ONE"})}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Subsumes(c.general, c.specific), c.subsumes);
  }
}

RuleSetFile Read(const std::string& text) {
  RuleSetFile file = ReadRuleSet(text, "f.json");
  // The message is built only on failure, so front() is reached only when the file is not ok, not
  // on the empty list of a good file.
  EXPECT_TRUE(file.ok()) << Format(file.diagnostics.front());
  return file;
}

// A fragment without the enclosing brackets, which each user adds. Of the five trays one is
// disabled, so four are enabled; the cases below depend on that count.
constexpr const char* kTrays = R"(
    {"name": "output_location",
     "symbols": ["PRINTER_TOP", "STACKER_1_TRAY1", "STACKER_1_TRAY2",
                 "STAPLER_1_TRAY", "STACKER_2_TRAY1"],
     "disabled": ["STACKER_2_TRAY1"]},
    {"name": "staple", "symbols": ["NONE", "ONE"]},
    {"name": "media_weight", "range": [52, 450]})";

// The checks lint finds for a contradiction on staple and media_weight with
// `predicates` added, leaving out attributes no rule tests.
std::vector<std::string> Checks(const std::string& predicates) {
  // The added predicate follows a trailing comma, so `predicates` must hold at least one, or the
  // JSON would be malformed. A predicate on staple or media_weight repeats an attribute of the
  // base contradiction and so brings a repeated-attribute finding of its own.
  const RuleSetFile file = Read(std::string(R"({"attributes": [)") + kTrays +
                                R"(], "contradictions": [{"label": "x",
      "predicates": [{"attribute": "staple", "symbols": ["ONE"]},
                     {"attribute": "media_weight", "ranges": [[301, 450]]},)" +
                                predicates + "]}]}");
  std::vector<std::string> checks;
  for (const Diagnostic& d : LintRules(file.rules, file.source, true)) {
    // Cases that add no tray predicate leave output_location untested, which would otherwise add a
    // finding unrelated to the case.
    if (d.check != "unused-attribute") {
      checks.push_back(d.check);
    }
  }
  return checks;
}

TEST(LintRulesTest, FindsListsOfAllButSomeThatDisabledSymbolsEscape) {
  struct Case {
    const char* name;
    const char* trays;
    std::vector<std::string> checks;
  };
  // Listing three or four of the four enabled trays without the disabled one is reported, and
  // listing two is not. Naming the disabled tray as well clears the finding, but with it alone no
  // enabled value is left and the rule can never hold.
  const Case cases[] = {
      {"all enabled but one",
       R"("PRINTER_TOP", "STACKER_1_TRAY1", "STACKER_1_TRAY2")",
       {"disabled-escape"}},
      {"every enabled one",
       R"("PRINTER_TOP", "STACKER_1_TRAY1", "STACKER_1_TRAY2", "STAPLER_1_TRAY")",
       {"disabled-escape"}},
      {"the disabled one listed too",
       R"("PRINTER_TOP", "STACKER_1_TRAY1", "STACKER_1_TRAY2", "STACKER_2_TRAY1")",
       {}},
      {"half of them", R"("PRINTER_TOP", "STACKER_1_TRAY1")", {}},
      {"only the disabled one", R"("STACKER_2_TRAY1")", {"never-holds"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(
        Checks(std::string(R"({"attribute": "output_location", "symbols": [)") +
               c.trays + "]}"),
        ElementsAreArray(c.checks));
  }
}

TEST(LintRulesTest, FindsPredicatesThatNeverHold) {
  // Predicates on one attribute must hold together, and the base contradiction already asks for
  // 301 to 450. The range 451 to 500 lies above that and above the declared maximum.
  EXPECT_THAT(
      Checks(R"({"attribute": "media_weight", "ranges": [[451, 500]]})"),
      ElementsAre("repeated-attribute", "never-holds"));
  // This range is within the declared one but ends at 300, one short of where the base range
  // starts.
  EXPECT_THAT(
      Checks(R"({"attribute": "media_weight", "ranges": [[100, 300]]})"),
      ElementsAre("repeated-attribute", "never-holds"));
  EXPECT_THAT(
      Checks(R"({"attribute": "media_weight", "ranges": [[300, 301]]})"),
      ElementsAre("repeated-attribute"));  // 301 is common
  // TWO is not declared for staple, and the base contradiction asks for ONE, so no value meets
  // both.
  EXPECT_THAT(Checks(R"({"attribute": "staple", "symbols": ["TWO"]})"),
              ElementsAre("repeated-attribute", "never-holds"));
}

TEST(LintRulesTest, AWitnessHoldsWithValuesTheCatalogOffers) {
  const RuleSetFile file = Read(std::string(R"({"attributes": [)") + kTrays +
                                R"(], "contradictions": [
      {"label": "a", "predicates": [
        {"attribute": "output_location", "symbols": ["STACKER_2_TRAY1", "STAPLER_1_TRAY"]},
        {"attribute": "media_weight", "ranges": [[10, 60], [300, 400]]},
        {"attribute": "media_weight", "ranges": [[55, 320]]}]},
      {"label": "b", "predicates": [
        {"attribute": "output_location", "symbols": ["STACKER_2_TRAY1"]}]}]})");
  const std::optional<DeliverSetEntry> a =
      Witness(file.rules, file.rules.contradictions[0]);
  // Stops the test before the optional is dereferenced below.
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->settings.at("output_location"),
            Value(std::string("STAPLER_1_TRAY")));       // not the disabled one
  // The two predicates share 55 to 60 and 300 to 320, both within the declared 52 to 450, and the
  // witness takes the lowest value.
  EXPECT_EQ(a->settings.at("media_weight"), Value(55));  // in both, declared
  // The only tray this rule lists is disabled, so no offered value can make it hold.
  EXPECT_FALSE(Witness(file.rules, file.rules.contradictions[1]).has_value());
}

TEST(LintRulesTest, ACleanRuleSetHasNoFindings) {
  // The two rules test all three attributes between them, so none is unused, and this test can
  // look at the findings unfiltered. They share staple, but each also tests an attribute the other
  // does not, so neither subsumes the other.
  const RuleSetFile file = Read(std::string(R"({"attributes": [)") + kTrays +
                                R"(], "contradictions": [
      {"label": "a", "predicates": [
        {"attribute": "staple", "symbols": ["ONE"]},
        {"attribute": "output_location", "symbols": ["PRINTER_TOP"]}]},
      {"label": "b", "predicates": [
        {"attribute": "staple", "symbols": ["ONE"]},
        {"attribute": "media_weight", "ranges": [[301, 450]]}]}]})");
  EXPECT_THAT(LintRules(file.rules, file.source, true), IsEmpty());
}

}  // namespace
}  // namespace kelv::workbench
