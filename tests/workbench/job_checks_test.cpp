/*
 * Tests the warnings for job values that a rule set does not provide for. Rules and job are both
 * read from JSON text by the real reader, so each warning can be checked down to its JSON pointer
 * and its line in the job. One job mixes a set without faults with one that has a fault of each
 * kind, and a second job stays free of warnings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_checks.h"
#include "lint_checks.h"
#include "reader.h"

namespace kelv::workbench {
namespace {

using ::testing::IsEmpty;

// The second tray is declared but disabled, which gives a different check from an undeclared
// symbol. Neither fold nor plexity is declared, so the job can use them as unknown attributes.
const char kRules[] = R"({"attributes": [
    {"name": "staple", "symbols": ["NONE", "ONE"]},
    {"name": "output_location", "symbols": ["STACKER_1_TRAY1", "STACKER_2_TRAY1"],
     "disabled": ["STACKER_2_TRAY1"]},
    {"name": "media_weight", "range": [52, 450]}],
  "contradictions": []})";

// Each value the rule set does not provide for is a warning of its kind at
// the setting or queried entry, about its attribute; what it provides for is
// no warning, nor is a queried attribute it declares.
TEST(CheckJobValuesTest, WarnsAtEachValueTheRulesDoNotProvideFor) {
  const RuleSetFile rules = ReadRuleSet(kRules, "r.json");
  ASSERT_TRUE(rules.ok());
  // The values sit at the edges of the range 52 to 450: 450 is accepted in the first set, and 51
  // is one too low in the second.
  const JobFile job = ReadJob(R"({"deliver_sets": [
    {"name": "fine", "settings": {"staple": "ONE", "media_weight": 450,
      "output_location": "STACKER_1_TRAY1"}, "queried": ["staple"]},
    {"name": "off",
     "settings": {"staple": "TWO", "media_weight": 51,
                  "output_location": "STACKER_2_TRAY1", "fold": "NONE"},
     "queried": ["staple", "plexity"]}]})",
                              "j.json");
  ASSERT_TRUE(job.ok());
  const std::vector<ValueWarning> warnings = CheckJobValues(rules.rules, job);
  struct Expected {
    const char* pointer;
    const char* attribute;
    LintCheck check;
  };
  // Settings are expected by attribute name, not in the order of the job text, where staple comes
  // first; queried entries follow. The pointer ends in 1 for plexity because staple, at index 0,
  // is declared.
  const Expected expected[] = {
      {"/deliver_sets/1/settings/fold", "fold",
       LintCheck::kUndeclaredAttribute},
      {"/deliver_sets/1/settings/media_weight", "media_weight",
       LintCheck::kOutOfRange},
      {"/deliver_sets/1/settings/output_location", "output_location",
       LintCheck::kDisabledValue},
      {"/deliver_sets/1/settings/staple", "staple",
       LintCheck::kUndeclaredValue},
      {"/deliver_sets/1/queried/1", "plexity", LintCheck::kUndeclaredAttribute},
  };
  // The loop indexes `expected` by the position of the warning, so a differing count has to stop
  // the test here.
  ASSERT_EQ(warnings.size(), std::size(expected));
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    SCOPED_TRACE(expected[i].pointer);
    const ValueWarning& w = warnings[i];
    EXPECT_EQ(w.deliverSet, "/deliver_sets/1");
    EXPECT_EQ(w.attribute, expected[i].attribute);
    EXPECT_EQ(w.diagnostic.pointer, expected[i].pointer);
    EXPECT_EQ(w.diagnostic.check, NameOf(expected[i].check));
    EXPECT_EQ(w.diagnostic.severity, Severity::kWarning);
    EXPECT_EQ(w.diagnostic.file, "j.json");
    EXPECT_GE(w.diagnostic.line, 4);
  }
  EXPECT_EQ(warnings[4].diagnostic.line, 7);
}

// Covers the lower bound, 52, and shows that declared attributes the job leaves unset cause no
// warning.
TEST(CheckJobValuesTest, AJobTheRulesProvideForHasNoWarning) {
  const RuleSetFile rules = ReadRuleSet(kRules, "r.json");
  const JobFile job = ReadJob(
      R"({"deliver_sets": [{"name": "a", "settings": {"media_weight": 52}}]})",
      "j.json");
  EXPECT_THAT(CheckJobValues(rules.rules, job), IsEmpty());
}

}  // namespace
}  // namespace kelv::workbench
