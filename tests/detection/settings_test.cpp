/*
 * Checks how ASettings answers a named attribute from up to two attached records: a deliver set
 * that holds values and an attribute record that holds queried flags. The lookups return a state,
 * which these tests expect to be 2 when the name is flagged as queried, 1 when the deliver set has
 * a value and 0 otherwise. Symbolic and Numeric fold the state and the out-parameter into one
 * Answer, so one table can mix both kinds of read. Log captures placed around the lookups show
 * which names are reported and by which step.
 */
#include "brel_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "brel_symbols.h"
#include "iface/ch/records.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;
using iface::log::ScopedLogCapture;
using ::testing::IsEmpty;

// No record here holds -7, so finding it after a call means the out-parameter was not written. A
// test value of -7 would be mistaken for that.
constexpr std::int32_t kUntouchedNumber = -7;
const std::string kUntouchedText = "<untouched>";

// A state and what the out-parameter holds afterwards, as text.
struct Answer {
  std::int32_t state;
  // Holds kUntouchedText when the call left its out-parameter alone, whichever kind of read it
  // was.
  std::string out;
  friend bool operator==(const Answer&, const Answer&) = default;
  // Lets a failed EXPECT_EQ print both parts in readable form.
  friend std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "{" << a.state << ", " << a.out << "}";
  }
};

// The pointer starts at the sentinel rather than at null, so it can be dereferenced even when the
// call answers 0 or 2 and sets nothing.
Answer Symbolic(ASettings& view, const std::string& name) {
  const std::string* symbol = &kUntouchedText;
  const std::int32_t state = view.getSymbolicValue(name, symbol);
  return {state, *symbol};
}

// Turns the number into decimal text, so 2100 compares as "2100", and maps an unwritten value to
// the same sentinel text that Symbolic uses.
Answer Numeric(ASettings& view, const std::string& name) {
  std::int32_t value = kUntouchedNumber;
  const std::int32_t state = view.getNumericValue(name, value);
  return {state,
          value == kUntouchedNumber ? kUntouchedText : std::to_string(value)};
}

// GoogleTest builds a new fixture for each test, so a change to the records in one test does not
// reach another.
class ASettingsTest : public ::testing::Test {
 protected:
  // The records overlap on purpose. Fold has a value and a flag, staple and media height have only
  // a flag, mirror has only a value, and media width has a value with a flag set to false.
  ASettingsTest() {
    deliverSet.setFold(ch::Fold::kZFold);
    deliverSet.setMirror(true);
    deliverSet.setOutputLocation("PRINTER_TOP");
    deliverSet.setMediaWidth(2100);
    deliverSet.setTrim(ch::Trimming::kOneSide);
    queried.setFold(true);         // has a value too: queried beats it
    queried.setStaple(true);       // no value
    queried.setMediaWidth(false);  // a flag that is there but not set
    queried.setMediaHeight(true);
  }

  ch::DeliverSet deliverSet;
  ch::DeliverSetAttributes queried;
};

// The interesting row is "fold" with both records: the flag gives state 2 and Z_FOLD must not be
// handed out, so the text stays at the sentinel.
TEST_F(ASettingsTest, AnswersQueriedBeforeValueAndNothingWithoutRecords) {
  struct Case {
    const char* title;
    bool withDeliverSet;
    bool withAttributes;
    bool numeric;
    const char* name;
    Answer expected;
  };
  const Case cases[] = {
      {"enumeration value", true, false, false, "fold", {1, "Z_FOLD"}},
      {"boolean value", true, false, false, "mirror", {1, "TRUE"}},
      {"tray value", true, false, false, "output_location", {1, "PRINTER_TOP"}},
      {"stem Trim", true, false, false, "trimming", {1, "ONE_SIDE"}},
      {"no value", true, false, false, "staple", {0, kUntouchedText}},
      {"numeric value", true, false, true, "media_width", {1, "2100"}},
      {"numeric without value",
       true,
       false,
       true,
       "media_height",
       {0, kUntouchedText}},
      {"queried beats a value", true, true, false, "fold", {2, kUntouchedText}},
      {"queried without value",
       true,
       true,
       false,
       "staple",
       {2, kUntouchedText}},
      {"numeric queried",
       true,
       true,
       true,
       "media_height",
       {2, kUntouchedText}},
      {"flag there but false", true, true, true, "media_width", {1, "2100"}},
      {"not flagged", true, true, false, "mirror", {1, "TRUE"}},
      {"no deliver set, queried",
       false,
       true,
       false,
       "fold",
       {2, kUntouchedText}},
      {"no deliver set, not queried",
       false,
       true,
       false,
       "mirror",
       {0, kUntouchedText}},
      {"no deliver set, numeric",
       false,
       true,
       true,
       "media_width",
       {0, kUntouchedText}},
      {"no records at all", false, false, false, "fold", {0, kUntouchedText}},
  };
  // One capture spans the whole table, so the check after the loop also proves that a known
  // attribute without a value is not reported.
  ScopedLogCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A new view for each row keeps a record attached by the row before from affecting this one.
    ASettings view;
    if (c.withDeliverSet) view.setDeliverSet(&deliverSet);
    if (c.withAttributes) view.setAttributes(&queried);
    EXPECT_EQ(c.numeric ? Numeric(view, c.name) : Symbolic(view, c.name),
              c.expected);
  }
  EXPECT_THAT(capture.entries(), IsEmpty());
}

TEST_F(ASettingsTest, LaterRecordsReplaceEarlierOnes) {
  ASettings view;
  view.setDeliverSet(&deliverSet);
  view.setAttributes(&queried);
  EXPECT_EQ(Symbolic(view, "fold").state, 2);

  ch::DeliverSetAttributes other;
  // Only mirror is flagged here. If flags were merged rather than replaced, fold would still
  // answer 2 below; instead it falls back to its value, while mirror changes to 2.
  other.setMirror(true);
  view.setAttributes(&other);
  EXPECT_EQ(Symbolic(view, "fold"), (Answer{1, "Z_FOLD"}));
  EXPECT_EQ(Symbolic(view, "mirror").state, 2);

  // Null detaches the flags, so mirror goes back from 2 to the value in the deliver set.
  view.setAttributes(nullptr);
  EXPECT_EQ(Symbolic(view, "mirror"), (Answer{1, "TRUE"}));

  ch::DeliverSet second;
  second.setFold(ch::Fold::kHalfFold);
  view.setDeliverSet(&second);
  EXPECT_EQ(Symbolic(view, "fold"), (Answer{1, "HALF_FOLD"}));
  // Neither record is attached now, so even a name that had a value a moment ago answers 0.
  view.setDeliverSet(nullptr);
  EXPECT_EQ(Symbolic(view, "fold").state, 0);
}

TEST_F(ASettingsTest, SymbolsAreTheSymbolTablesOwnStrings) {
  ch::DeliverSet copy = deliverSet;  // the same values in another record
  ASettings first;
  ASettings second;
  first.setDeliverSet(&deliverSet);
  second.setDeliverSet(&copy);
  const Symbols& symbols = Symbols::Instance();
  // These cover an enumeration, a text set by the caller and a boolean.
  for (const char* name : {"fold", "output_location", "mirror"}) {
    SCOPED_TRACE(name);
    const std::string* a = nullptr;
    const std::string* b = nullptr;
    // Asserts rather than expects, because the pointer is dereferenced further down and would
    // still be null after a failed lookup.
    ASSERT_EQ(first.getSymbolicValue(name, a), 1);
    ASSERT_EQ(second.getSymbolicValue(name, b), 1);
    // Compares addresses, not contents: two records with equal values must lead to the same string
    // object.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, symbols.lookup(*a));
  }
  copy.setOutputLocation("changed");  // the answer never points into a record
  const std::string* tray = nullptr;
  first.getSymbolicValue("output_location", tray);
  EXPECT_EQ(*tray, "PRINTER_TOP");
}

// A name the attribute map does not know is reported once: by the queried
// test when a record is attached, else by the value access.
TEST_F(ASettingsTest, UnknownNamesAreReportedOnceAndAnswerNothing) {
  struct Error {
    const char* title;
    bool withDeliverSet;
    bool withAttributes;
    bool numeric;
    const char* name;
    // Left empty in rows where the lookup must stay silent.
    std::vector<std::string> reports;
    std::int32_t state;
  };
  // The access tag in the text shows which step rejected the name: Query for the queried test, Get
  // for the value access. "plexity" is a known name without a flag, so it passes the first step
  // and fails the second as not numeric. "Fold" is unknown although "fold" is known, so case
  // matters.
  const Error errors[] = {
      {"not an attribute, value access",
       true,
       false,
       false,
       "media_size",
       {"The chi interface does not support this symbolic attribute "
        "[access=Get, name=media_size]"},
       0},
      {"not an attribute, queried test",
       true,
       true,
       false,
       "media_size",
       {"The chi interface does not support this attribute [access=Query, "
        "name=media_size]"},
       0},
      {"not an attribute, numeric, queried test",
       true,
       true,
       true,
       "Fold",
       {"The chi interface does not support this attribute [access=Query, "
        "name=Fold]"},
       0},
      {"not an attribute, no deliver set",
       false,
       true,
       false,
       "",
       {"The chi interface does not support this attribute [access=Query, "
        "name=]"},
       0},
      {"symbolic read as numeric",
       true,
       true,
       true,
       "plexity",
       {"The chi interface does not support this numeric attribute "
        "[access=Get, name=plexity]"},
       0},
      {"numeric read as symbolic",
       true,
       false,
       false,
       "media_width",
       {"The chi interface does not support this symbolic attribute "
        "[access=Get, name=media_width]"},
       0},
      {"queried before its kind is looked at",
       true,
       true,
       true,
       "staple",
       {},
       2},
      {"no deliver set: the value access is not reached",
       false,
       false,
       true,
       "plexity",
       {},
       0},
  };
  for (const Error& e : errors) {
    SCOPED_TRACE(e.title);
    ASettings view;
    if (e.withDeliverSet) view.setDeliverSet(&deliverSet);
    if (e.withAttributes) view.setAttributes(&queried);
    // Created per row and after the records are attached, so it holds just the reports of this one
    // lookup.
    ScopedLogCapture capture;
    const Answer answer =
        e.numeric ? Numeric(view, e.name) : Symbolic(view, e.name);
    // The out-parameter must stay unwritten in every row, including the one that answers 2.
    EXPECT_EQ(answer, (Answer{e.state, kUntouchedText}));
    EXPECT_EQ(capture.reports(), e.reports);
  }
}

TEST_F(ASettingsTest, ReportsNameTheAttributeMap) {
  ASettings view;
  // With flags attached the queried test sees the unknown name first, which is why the entry below
  // names that function and not the value access.
  view.setAttributes(&queried);
  ScopedLogCapture capture;
  Symbolic(view, "media_size");
  const auto entries = capture.entries();
  // Stops the test here if nothing was logged, since entries[0] would then be out of range.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].function,
            "kelv::dorvani::brel::DeliverSetMap::IsQueriedValue");
  EXPECT_EQ(entries[0].component, "BREL");
}

}  // namespace
}  // namespace kelv::dorvani::brel
