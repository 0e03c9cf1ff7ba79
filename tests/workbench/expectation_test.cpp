/*
 * Exercises the path a stated expectation takes through the workbench: JSON text is read into an
 * Expectation, compared with an Observed outcome, turned into mismatch lines and printed as a
 * JUnit report. Most tests share one fixed observation, so the expected texts spell out its labels
 * and values. The remaining tests check the warnings for labels that the rule set lacks and the
 * escaping on which the report relies.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expectation.h"
#include "junit.h"
#include "reader.h"
#include "writer.h"

namespace kelv::workbench {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A resolved set: two contradictions, three values written.
Observed Resolved() {
  // The cases below quote these labels and numbers, so a change here changes their expected
  // mismatch texts.
  Observed observed;
  observed.outcome = Outcome::kResolved;
  observed.contradictions = {"heavy-staple", "staple-tray"};
  observed.written = {{"staple", std::string("NONE")},
                      {"media_width", 2100},
                      {"media_height", 2970}};
  return observed;
}

Expectation Read(const std::string& expect) {
  // The reader takes whole job files only, so the text is wrapped as the "expect" of a single set;
  // it must be a complete JSON object.
  const JobFile file =
      ReadJob(R"({"deliver_sets": [{"name": "a", "settings": {}, "expect": )" +
                  expect + "}]}",
              "f.json");
  EXPECT_TRUE(file.ok()) << Format(file.diagnostics.front());
  return file.job.deliverSets.at(0).expect.value_or(Expectation());
}

TEST(CompareTest, HoldsEachStatedPartAsItsKindOfValue) {
  struct Case {
    const char* expect;
    bool passed;
    std::vector<std::string> mismatches;
  };
  // Only what is stated is compared: "{}" passes, and so does media_width alone although two more
  // values were written. An empty contradictions list is a statement, namely that none may come,
  // and so fails here. Labels compare as a set, since the reversed pair passes. Value mismatches
  // come in name order, fold before media_width, whatever the order in the text.
  const Case cases[] = {
      {"{}", true, {}},
      {R"({"outcome": "resolved"})", true, {}},
      {R"({"outcome": "left"})",
       false,
       {"outcome: expected left, came resolved"}},
      {R"({"contradictions": ["staple-tray", "heavy-staple"]})", true, {}},
      {R"({"contradictions": ["heavy-staple", "staple-lef"]})",
       false,
       {"contradictions: expected heavy-staple, staple-lef; came "
        "heavy-staple, staple-tray (missing staple-lef; unexpected "
        "staple-tray)"}},
      {R"({"contradictions": []})",
       false,
       {"contradictions: expected none; came heavy-staple, staple-tray "
        "(unexpected heavy-staple, staple-tray)"}},
      {R"({"values": {"media_width": 2100}})", true, {}},
      {R"({"values": {"media_width": 2970, "staple": "NONE", "fold": "NONE"}})",
       false,
       {"value of fold: expected NONE, the resolution does not write it",
        "value of media_width: expected 2970, came 2100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    const Json comparison = Compare(Read(c.expect), Resolved());
    EXPECT_EQ(comparison["passed"].get<bool>(), c.passed);
    EXPECT_EQ(Mismatches(comparison), c.mismatches);
  }
}

TEST(CompareTest, WhatCameIsAcceptedWholeAndReadsBack) {
  const Expectation accepted = Accepted(Resolved());
  EXPECT_TRUE(Compare(accepted, Resolved())["passed"].get<bool>());
  Expectation read = Read(ToJson(accepted).dump());
  // Reading records where the expectation stood in its file; an accepted one comes from no file,
  // so the place is dropped before comparing.
  read.pointer.clear();
  EXPECT_EQ(read, accepted);
  Observed other = Resolved();
  // Accepting must state the written values too, or losing one of them would still pass.
  other.written.erase("staple");
  EXPECT_FALSE(Compare(accepted, other)["passed"].get<bool>());
}

TEST(ExpectationWarningsTest, NamesEachLabelNoRuleHasAtItsPlace) {
  const RuleSetFile rules = ReadRuleSet(
      R"({"attributes": [{"name": "staple", "symbols": ["NONE", "ONE"]}],
          "contradictions": [{"label": "heavy-staple", "predicates": [
            {"attribute": "staple", "symbols": ["ONE"]}]}]})",
      "r.json");
  ASSERT_TRUE(rules.ok());
  const JobFile job = ReadJob(R"({"deliver_sets": [
    {"name": "a", "settings": {}, "expect": {"contradictions": ["heavy-staple"]}},
    {"name": "b", "settings": {},
     "expect": {"contradictions": ["heavy-stapel", "other"]}}]})",
                              "j.json");
  ASSERT_TRUE(job.ok());
  const std::vector<Diagnostic> warnings =
      ExpectationWarnings(rules.rules, job);
  ASSERT_EQ(warnings.size(), 2U);
  EXPECT_EQ(warnings[0].severity, Severity::kWarning);
  EXPECT_EQ(warnings[0].pointer, "/deliver_sets/1/expect/contradictions/0");
  // The raw string's line breaks count: the "expect" of set b stands on the fourth line.
  EXPECT_EQ(warnings[0].line, 4);
  EXPECT_THAT(warnings[0].message, HasSubstr("did you mean \"heavy-staple\""));
  EXPECT_EQ(warnings[1].pointer, "/deliver_sets/1/expect/contradictions/1");
}

TEST(XmlEscapedTest, KeepsMarkupAndWhatXmlCannotCarryAsVisibleText) {
  const struct {
    // A std::string with an explicit length, because a C string would end at the NUL in the third
    // case.
    std::string text;
    std::string escaped;
  } cases[] = {
      {"plain-label", "plain-label"},
      {"<a href=\"x\">&'", "&lt;a href=&quot;x&quot;&gt;&amp;&#39;"},
      {std::string("nul\0bell\a\n\x1b[31m\x7f", 16),
       "nul\\x00bell\\x07\\x0a\\x1b[31m\\x7f"},
      {"A4 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xa8",
       "A4 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xa8"},
      {"\xef\xbf\xbe\xef\xbf\xbf", "\\ufffe\\uffff"},
      {"\xff \xc0\xaf \xed\xa0\x80 \xe2\x82",
       "\\xff \\xc0\\xaf \\xed\\xa0\\x80 \\xe2\\x82"},
  };
  // U+FFFE and U+FFFF are well-formed UTF-8 but not XML characters, so they appear as code points,
  // while ill-formed sequences appear byte by byte.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XmlEscaped(c.text), c.escaped);
  }
}

TEST(JUnitReportTest, OneTestcasePerExpectationAFailureForEachThatFails) {
  Json result = Json::parse(R"({
    "rules": {"file": "r.json"}, "job": {"file": "j&.json"},
    "deliver_sets": [{"name": "ok", "passed": true, "parts": []}]})");
  // Expecting "clean" against a resolved observation gives exactly one mismatch, hence one failure
  // among two testcases.
  Json failing = Compare(Read(R"({"outcome": "clean"})"), Resolved());
  failing["name"] = "x<y";
  result["deliver_sets"].push_back(failing);
  const std::string xml = JUnitReport(result);
  EXPECT_THAT(xml, HasSubstr("<testsuite name=\"j&amp;.json\" tests=\"2\" "
                             "failures=\"1\""));
  EXPECT_THAT(xml, HasSubstr("<testcase classname=\"j&amp;.json\" "
                             "name=\"ok\"/>"));
  EXPECT_THAT(xml,
              HasSubstr("name=\"x&lt;y\">\n    <failure message=\"outcome: "
                        "expected clean, came resolved\" "
                        "type=\"expectation\">outcome: expected clean, "
                        "came resolved</failure>"));
}

}  // namespace
}  // namespace kelv::workbench
