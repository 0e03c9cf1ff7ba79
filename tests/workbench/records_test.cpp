/*
 * Checks, against the module's attribute map and a live session, that settings converted by
 * ToRecords come back under the same name with the same value. The vocabulary tests walk
 * Attributes() and convert one setting at a time, so a failure's trace names the attribute at
 * fault. The last test goes the other way: it commits rules parsed from JSON, asks the session
 * about settings that break them, and compares the reported values with those computed from the
 * rule.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brel_deliverset.h"
#include "iface/ch/records.h"
#include "iface/log/log_capture.h"
#include "reader.h"
#include "session_fixture.h"
#include "vocabulary.h"

namespace kelv::workbench {
namespace {

using dorvani::brel::DeliverSetMap;
using ::testing::IsEmpty;

// A value `info` takes: its last symbol, or a number.
Value SomeValue(const AttributeInfo& info) {
  // The number need not lie in a range the attribute would have on a printer: the callers only
  // convert it and read it back.
  if (info.kind() == Kind::kNumeric) {
    return std::int32_t{1234};
  }
  // back() needs a non-empty list, so a symbolic attribute must have at least one symbol.
  return info.values.back();
}

TEST(VocabularyTest, HasTheThirtyNineAttributesOfTheAttributeMap) {
  const std::vector<AttributeInfo>& attributes = Attributes();
  ASSERT_EQ(attributes.size(), 39U);
  for (const AttributeInfo& info : attributes) {
    SCOPED_TRACE(std::string(info.name));
    // Comparing the two booleans catches a disagreement in either direction, such as a symbolic
    // attribute that the module takes for a numeric one.
    EXPECT_EQ(info.kind() == Kind::kNumeric,
              DeliverSetMap::IsNumericAttribute(info.name));
    EXPECT_EQ(info.kind() == Kind::kSymbolic,
              DeliverSetMap::IsSymbolicAttribute(info.name));
  }
  // A word can be a symbol without being an attribute, so the two lookups must differ for it.
  EXPECT_EQ(FindAttribute("media_size"), nullptr);
  EXPECT_TRUE(IsSymbol("media_size"));
  EXPECT_TRUE(IsSymbol("STAPLER_1_TRAY"));
  // Symbols match by exact case: "lef" is none, yet it leads to "LEF".
  EXPECT_FALSE(IsSymbol("lef"));
  EXPECT_EQ(SymbolInOtherCase("lef"), "LEF");
}

// Each attribute's setting lands where the module reads that attribute, and
// nowhere else: the module's attribute map reads back what was written, by
// name, and the records' other settings stay empty.
TEST(VocabularyTest, RecordsCarryEachSettingWhereTheModuleReadsIt) {
  iface::log::ScopedLogCapture capture;
  for (const AttributeInfo& info : Attributes()) {
    SCOPED_TRACE(std::string(info.name));
    // Built anew for each attribute, so the records hold a single setting and a stray one shows up
    // in the comparison of whole maps below.
    DeliverSetEntry given;
    const std::string name(info.name);
    given.settings.emplace(name, SomeValue(info));
    given.queried.insert(name);
    const Records records = ToRecords(given);

    if (info.kind() == Kind::kNumeric) {
      std::int32_t value = 0;
      ASSERT_TRUE(
          DeliverSetMap::GetNumericValue(records.deliverSet, name, value));
      EXPECT_EQ(Value(value), SomeValue(info));
    } else {
      const std::string* symbol = nullptr;
      // Must be a fatal assertion, because `symbol` is still null if the lookup fails and is
      // dereferenced next.
      ASSERT_TRUE(
          DeliverSetMap::GetSymbolicValue(records.deliverSet, name, symbol));
      EXPECT_EQ(Value(*symbol), SomeValue(info));
    }
    EXPECT_TRUE(DeliverSetMap::IsQueriedValue(records.queried, name));
    EXPECT_EQ(SettingsOf(records.deliverSet), given.settings);
    EXPECT_THAT(QueriedOf(records.queried), ::testing::ElementsAre(name));
  }
  EXPECT_THAT(capture.reports(), IsEmpty());
}

TEST(VocabularyTest, EveryValueOfEverySymbolicAttributeGoesThereAndBack) {
  iface::log::ScopedLogCapture capture;
  for (const AttributeInfo& info : Attributes()) {
    for (const std::string& symbol : info.values) {
      SCOPED_TRACE(std::string(info.name) + " " + symbol);
      DeliverSetEntry given;
      given.settings.emplace(std::string(info.name), symbol);
      EXPECT_EQ(SettingsOf(ToRecords(given).deliverSet), given.settings);
    }
  }
  EXPECT_THAT(capture.reports(), IsEmpty());
}

class ReportedValuesTest : public SessionTest {};

// The workbench finds a report's rule by its values: they must be what the
// session reports, for every kind of attribute.
TEST_F(ReportedValuesTest, ValuesOfARuleAreThoseASessionReports) {
  const RuleSetFile file = ReadRuleSet(R"({
    "attributes": [
      {"name": "staple", "symbols": ["NONE", "ONE", "TWO"]},
      {"name": "mirror", "symbols": ["FALSE", "TRUE"]},
      {"name": "output_location", "symbols": ["STAPLER_1_TRAY", "STACKER_1_TRAY1"]},
      {"name": "media_weight", "range": [52, 450]}
    ],
    "contradictions": [
      {"label": "all kinds", "type": 1, "predicates": [
        {"attribute": "staple", "symbols": ["TWO", "ONE"]},
        {"attribute": "mirror", "symbols": ["TRUE"]},
        {"attribute": "output_location", "symbols": ["STACKER_1_TRAY1"]},
        {"attribute": "media_weight", "ranges": [[301, 350], [400, 450]]}]}
    ]})",
                                       "f.json");
  ASSERT_TRUE(file.ok());
  // The session was registered by the fixture before this commit, so it must see rules that arrive
  // later.
  commit(file.rules);
  DeliverSetEntry given;
  // Every predicate is met, so one contradiction is due: ONE is the second symbol its predicate
  // lists, and 420 lies in the second range, 400 to 450.
  given.settings = {{"staple", std::string("ONE")},
                    {"mirror", std::string("TRUE")},
                    {"output_location", std::string("STACKER_1_TRAY1")},
                    {"media_weight", std::int32_t{420}}};
  const Records records = ToRecords(given);
  const std::vector<ch::Contradiction> found =
      session->getContradictions(records.deliverSet);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].getValues(), ValuesOf(file.rules.contradictions[0]));
  EXPECT_EQ(static_cast<int>(found[0].getType()), 1);
}

}  // namespace
}  // namespace kelv::workbench
