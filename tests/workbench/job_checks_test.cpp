#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_checks.h"
#include "lint_checks.h"
#include "reader.h"

namespace kelv::workbench {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const char kRules[] = R"({"attributes": [
    {"name": "staple", "symbols": ["NONE", "ONE"]},
    {"name": "output_location", "symbols": ["STACKER_1_TRAY1", "STACKER_2_TRAY1"],
     "disabled": ["STACKER_2_TRAY1"]},
    {"name": "media_weight", "range": [52, 450]}],
  "contradictions": [{"label": "heavy-staple", "predicates": [
    {"attribute": "staple", "symbols": ["ONE"]}]}]})";

// Each value the rule set does not provide for is a warning of its kind at
// the setting, queried entry or expected value, about its attribute, and so
// is each expected label no rule has (with the likely one meant); what it
// provides for is no warning, nor is a queried attribute it declares. The
// warnings about the expectation are marked as such, after the others.
TEST(CheckJobValuesTest, WarnsAtEachValueTheRulesDoNotProvideFor) {
  const RuleSetFile rules = ReadRuleSet(kRules, "r.json");
  ASSERT_TRUE(rules.ok());
  const JobFile job = ReadJob(R"({"deliver_sets": [
    {"name": "fine", "settings": {"staple": "ONE", "media_weight": 450,
      "output_location": "STACKER_1_TRAY1"}, "queried": ["staple"],
     "expect": {"contradictions": ["heavy-staple"],
                "values": {"staple": "NONE", "media_weight": 52}}},
    {"name": "off",
     "settings": {"staple": "TWO", "media_weight": 51,
                  "output_location": "STACKER_2_TRAY1", "fold": "NONE"},
     "queried": ["staple", "plexity"],
     "expect": {"contradictions": ["heavy-stapel", "other"],
                "values": {"staple": "TWO", "media_weight": 20,
                           "output_location": "STACKER_2_TRAY1",
                           "plexity": "DUPLEX"}}}]})",
                              "j.json");
  ASSERT_TRUE(job.ok());
  const std::vector<ValueWarning> warnings = CheckJobValues(rules.rules, job);
  struct Expected {
    const char* pointer;
    const char* attribute;
    LintCheck check;
    bool expectation;
  };
  const Expected expected[] = {
      {"/deliver_sets/1/settings/fold", "fold", LintCheck::kUndeclaredAttribute,
       false},
      {"/deliver_sets/1/settings/media_weight", "media_weight",
       LintCheck::kOutOfRange, false},
      {"/deliver_sets/1/settings/output_location", "output_location",
       LintCheck::kDisabledValue, false},
      {"/deliver_sets/1/settings/staple", "staple", LintCheck::kUndeclaredValue,
       false},
      {"/deliver_sets/1/queried/1", "plexity", LintCheck::kUndeclaredAttribute,
       false},
      {"/deliver_sets/1/expect/contradictions/0", "", LintCheck::kUnknownLabel,
       true},
      {"/deliver_sets/1/expect/contradictions/1", "", LintCheck::kUnknownLabel,
       true},
      {"/deliver_sets/1/expect/values/media_weight", "media_weight",
       LintCheck::kOutOfRange, true},
      {"/deliver_sets/1/expect/values/output_location", "output_location",
       LintCheck::kDisabledValue, true},
      {"/deliver_sets/1/expect/values/plexity", "plexity",
       LintCheck::kUndeclaredAttribute, true},
      {"/deliver_sets/1/expect/values/staple", "staple",
       LintCheck::kUndeclaredValue, true},
  };
  ASSERT_EQ(warnings.size(), std::size(expected));
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    SCOPED_TRACE(expected[i].pointer);
    const ValueWarning& w = warnings[i];
    EXPECT_EQ(w.deliverSet, "/deliver_sets/1");
    EXPECT_EQ(w.attribute, expected[i].attribute);
    EXPECT_EQ(w.expectation, expected[i].expectation);
    EXPECT_EQ(w.diagnostic.pointer, expected[i].pointer);
    EXPECT_EQ(w.diagnostic.check, NameOf(expected[i].check));
    EXPECT_EQ(w.diagnostic.severity, Severity::kWarning);
    EXPECT_EQ(w.diagnostic.file, "j.json");
  }
  EXPECT_EQ(warnings[4].diagnostic.line, 9);
  EXPECT_EQ(warnings[5].diagnostic.line, 10);
  EXPECT_THAT(warnings[5].diagnostic.message,
              HasSubstr("did you mean \"heavy-staple\""));
  EXPECT_THAT(warnings[6].diagnostic.message, Not(HasSubstr("did you mean")));
  EXPECT_THAT(warnings[7].diagnostic.message,
              HasSubstr("20, expected of the resolution, is outside"));
}

TEST(CheckJobValuesTest, AJobTheRulesProvideForHasNoWarning) {
  const RuleSetFile rules = ReadRuleSet(kRules, "r.json");
  const JobFile job = ReadJob(
      R"({"deliver_sets": [{"name": "a", "settings": {"media_weight": 52}}]})",
      "j.json");
  EXPECT_THAT(CheckJobValues(rules.rules, job), IsEmpty());
}

}  // namespace
}  // namespace kelv::workbench
