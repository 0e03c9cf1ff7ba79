/*
 * Checks that DeliverSetMap, which reaches the fields of the delivery records by attribute name,
 * agrees with the records' own typed setters. A table of rows pairs an attribute name with a
 * sample value and with lambdas that call those setters; most tests write a record by name, write
 * a second one through the row, and compare the two whole. The catalog is played by GoogleMock
 * doubles that small builders fill with symbols or ranges. Reports are part of the contract, so a
 * ScopedLogCapture has to be alive before the call it is to observe, and it must see exactly the
 * expected entries or none. Symbols are often compared by address, because the map hands out
 * strings of the shared symbol table and not copies.
 */
#include "brel_deliverset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "brel_mocks.h"
#include "brel_symbols.h"
#include "iface/ch/records.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;
namespace catalog = ::kelv::iface::brel;
using ::kelv::iface::log::Entry;
using ::kelv::iface::log::ScopedLogCapture;
using ::kelv::testing::MakeNice;
using ::kelv::testing::MakeStrict;
using ::kelv::testing::MockAttribute;
using ::kelv::testing::MockNumericAttribute;
using ::kelv::testing::MockNumericPredicate;
using ::kelv::testing::MockPredicate;
using ::kelv::testing::MockSymbolicAttribute;
using ::kelv::testing::MockSymbolicPredicate;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Return;
using ::testing::ReturnRefOfCopy;

// Address comparisons in the tests rely on this being the same instance that the map takes its
// strings from.
const Symbols& S() { return Symbols::Instance(); }

// Compares addresses, not texts: a string with the same characters that lives anywhere else, such
// as in a record, is not a field.
bool IsField(const std::string* symbol) {
  const auto& fields = S().fields();
  return std::find(fields.begin(), fields.end(), symbol) != fields.end();
}

// Catalog objects that hold the given content, on the GoogleMock doubles.

std::shared_ptr<catalog::ISymbolicAttribute> SymbolicAttribute(
    const std::string& name,
    std::vector<std::pair<std::string, bool>> symbols) {
  // The ON_CALL defaults describe content without demanding any call, so the same double serves
  // tests that read all of it and tests that expect the map to stop at the name.
  auto attribute = MakeNice<MockSymbolicAttribute>();
  // The vector is shared with the getSymbol action below, which returns references into it; it has
  // to live as long as the mock does, beyond this function. After the move the parameter must no
  // longer be read, hence content->size() further down.
  auto content = std::make_shared<decltype(symbols)>(std::move(symbols));
  ON_CALL(*attribute, getName()).WillByDefault(ReturnRefOfCopy(name));
  ON_CALL(*attribute, isSymbolic()).WillByDefault(Return(true));
  // The mock's action captures a weak pointer to the mock itself. A shared one would make the
  // object own itself, so it would never be destroyed. lock() yields the object as long as the
  // caller still holds the attribute.
  ON_CALL(*attribute, asSymbolic())
      .WillByDefault([self = std::weak_ptr<MockSymbolicAttribute>(attribute)] {
        return std::shared_ptr<catalog::ISymbolicAttribute>(self.lock());
      });
  ON_CALL(*attribute, getSymbolCount())
      .WillByDefault(Return(static_cast<std::int32_t>(content->size())));
  // The explicit reference return type matters: without it the lambda would return a copy of the
  // string, and the caller would be left with a reference to a temporary. The index is not
  // checked, so callers must stay within 0 to getSymbolCount() - 1.
  ON_CALL(*attribute, getSymbol(_, _))
      .WillByDefault([content](std::int32_t i, bool& valid) -> const auto& {
        valid = (*content)[i].second;
        return (*content)[i].first;
      });
  return attribute;
}

// Unlike the attribute, which is read by index and has a flag per symbol, a predicate is walked
// with a cursor that points at the current string, and its symbols have no disabled state.
std::shared_ptr<catalog::ISymbolicPredicate> SymbolicPredicate(
    const std::string& name, std::vector<std::string> symbols) {
  auto predicate = MakeNice<MockSymbolicPredicate>();
  auto content = std::make_shared<std::vector<std::string>>(std::move(symbols));
  ON_CALL(*predicate, getAttributeName()).WillByDefault(ReturnRefOfCopy(name));
  ON_CALL(*predicate, isSymbolic()).WillByDefault(Return(true));
  ON_CALL(*predicate, asSymbolic())
      .WillByDefault([self = std::weak_ptr<MockSymbolicPredicate>(predicate)] {
        return std::shared_ptr<catalog::ISymbolicPredicate>(self.lock());
      });
  ON_CALL(*predicate, getSymbolCount())
      .WillByDefault(Return(static_cast<std::int32_t>(content->size())));
  // With no symbols the cursor is left as the caller had it, and only the result says that there
  // is nothing to read.
  ON_CALL(*predicate, getFirst(_))
      .WillByDefault([content](const std::string*& cursor) {
        if (content->empty()) return false;
        cursor = &content->front();
        return true;
      });
  // Advances by pointer arithmetic inside the vector, so the cursor must be one that getFirst or
  // getNext set. Position and not text decides what comes next, which is why duplicates are walked
  // correctly. With three symbols and the cursor at index 2, the next address equals data() + 3:
  // the result is false and the cursor stays on the last symbol.
  ON_CALL(*predicate, getNext(_))
      .WillByDefault([content](const std::string*& cursor) {
        const std::string* next = cursor + 1;
        if (next == content->data() + content->size()) return false;
        cursor = next;
        return true;
      });
  return predicate;
}

// isSymbolic() keeps the nice mock's default of false, and that is what leads SetList to the
// numeric setter.
std::shared_ptr<catalog::INumericAttribute> NumericAttribute(
    const std::string& name, std::int32_t lower, std::int32_t upper) {
  // The bounds are returned as given, with no check that lower is at most upper; the row with the
  // sample -3 relies on this, as its bounds are 1 and -3.
  auto attribute = MakeNice<MockNumericAttribute>();
  ON_CALL(*attribute, getName()).WillByDefault(ReturnRefOfCopy(name));
  ON_CALL(*attribute, isNumeric()).WillByDefault(Return(true));
  ON_CALL(*attribute, asNumeric())
      .WillByDefault([self = std::weak_ptr<MockNumericAttribute>(attribute)] {
        return std::shared_ptr<catalog::INumericAttribute>(self.lock());
      });
  ON_CALL(*attribute, getLowerBound()).WillByDefault(Return(lower));
  ON_CALL(*attribute, getUpperBound()).WillByDefault(Return(upper));
  return attribute;
}

std::shared_ptr<catalog::INumericPredicate> NumericPredicate(
    const std::string& name, std::vector<ch::Range> ranges) {
  auto predicate = MakeNice<MockNumericPredicate>();
  ON_CALL(*predicate, getAttributeName()).WillByDefault(ReturnRefOfCopy(name));
  ON_CALL(*predicate, isNumeric()).WillByDefault(Return(true));
  ON_CALL(*predicate, asNumeric())
      .WillByDefault([self = std::weak_ptr<MockNumericPredicate>(predicate)] {
        return std::shared_ptr<catalog::INumericPredicate>(self.lock());
      });
  ON_CALL(*predicate, getRangeCount())
      .WillByDefault(Return(static_cast<std::int32_t>(ranges.size())));
  // The action owns a copy of the ranges, so the double stays usable after this function returns.
  // Bounds come back through the two reference parameters, and the index is not checked.
  ON_CALL(*predicate, getRange(_, _, _))
      .WillByDefault(
          [ranges](std::int32_t i, std::int32_t& lower, std::int32_t& upper) {
            lower = ranges[i].getLowerBound();
            upper = ranges[i].getUpperBound();
          });
  return predicate;
}

// One row of the attribute table, with a sample value and the record
// operations of its stem, to check the map against.
enum class Kind { kSymbolic, kNumeric };
// The members are plain function pointers, so the lambdas that fill them cannot capture; the
// macros below therefore paste the sample value into each lambda body. The name and the record's
// method stem are kept apart because they need not match: "trimming" goes with setTrim.
struct Row {
  std::string name;
  Kind kind;
  std::string symbol;   // symbolic: the sample value's symbol
  std::int32_t number;  // numeric: the sample value
  void (*setRecord)(ch::DeliverSet&);
  void (*setFlag)(ch::DeliverSetAttributes&, bool);
  // The list the map should store: symbolic, the sample once (from an
  // attribute) or twice (from a predicate); numeric, [1, number] (from an
  // attribute) or [1, 2] and [number, number] (from a predicate).
  void (*setRecordList)(ch::DeliverSetValues&, bool fromPredicate);
};

// The list type is taken from the return type of the stem's getter, so one macro covers
// enumerations, booleans and tray texts alike. T(value) turns a tray's literal into the element
// type. For a predicate the list has the sample twice, for an attribute once, which mirrors what
// the test feeds the map.
#define SYMBOLIC(name, Stem, value, text)                                     \
  Row {                                                                       \
    name, Kind::kSymbolic, text, 0,                                           \
        [](ch::DeliverSet& d) { d.set##Stem(value); },                        \
        [](ch::DeliverSetAttributes& a, bool f) { a.set##Stem(f); },          \
        [](ch::DeliverSetValues& v, bool fromPredicate) {                     \
          using List = std::remove_cvref_t<decltype(v.get##Stem())>;          \
          using T = typename List::value_type;                                \
          v.set##Stem(List(std::vector<T>(fromPredicate ? 2 : 1, T(value)))); \
        }                                                                     \
  }
// For the sample 350 the lambda stores {1, 350} when asked for the attribute's list and {1, 2},
// {350, 350} for the predicate's. The test has to build its catalog doubles with the same bounds,
// or the comparison fails.
#define NUMERIC(name, Stem, value)                                          \
  Row {                                                                     \
    name, Kind::kNumeric, "", value,                                        \
        [](ch::DeliverSet& d) { d.set##Stem(value); },                      \
        [](ch::DeliverSetAttributes& a, bool f) { a.set##Stem(f); },        \
        [](ch::DeliverSetValues& v, bool fromPredicate) {                   \
          v.set##Stem(fromPredicate ? ch::RangeList{{1, 2}, {value, value}} \
                                    : ch::RangeList{{1, value}});           \
        }                                                                   \
  }

// The table is built once, on first use, and shared by the tests. The using directive is confined
// to this function, and the two row macros are undefined right after it.
const std::vector<Row>& Rows() {
  using namespace ch;  // NOLINT: the enumerators read as the table does
  // Rows must stay in ascending order of name, because the walk test compares them with the order
  // in which the map visits attributes. A new row also changes the count of 39 that the first test
  // asserts.
  static const std::vector<Row> rows{
      SYMBOLIC("bind_location", BindLocation, BindLocation::kTop, "TOP"),
      SYMBOLIC("crease", Crease, Crease::kCreaseOn, "CREASE_ON"),
      SYMBOLIC("equal_set_size_after_folding", EqualSetSizeAfterFolding, true,
               "TRUE"),
      SYMBOLIC("equal_z_direction", EqualZDirection, ZDirection::kSef, "SEF"),
      SYMBOLIC("face_direction", FaceDirection, FaceDirection::kDown, "DOWN"),
      SYMBOLIC("feed_direction", FeedDirection, FeedDirection::kLef, "LEF"),
      SYMBOLIC("fold", Fold, Fold::kMultiTriFoldIn, "MULTI_TRI_FOLD_IN"),
      SYMBOLIC("has_coated_media", HasCoatedMedia, false, "FALSE"),
      SYMBOLIC("has_tabs", HasTabs, true, "TRUE"),
      SYMBOLIC("header_direction", HeaderDirection, HeaderDirection::kMixed,
               "MIXED"),
      NUMERIC("highest_media_weight_of_body", HighestMediaWeightOfBody, 350),
      SYMBOLIC("info_orientation", InfoOrientation, InfoOrientation::kLandscape,
               "LANDSCAPE"),
      SYMBOLIC("input_location", InputLocation, "INSERTER_TRAY2",
               "INSERTER_TRAY2"),
      SYMBOLIC("is_book_cover", IsBookCover, true, "TRUE"),
      SYMBOLIC("is_tab", IsTab, false, "FALSE"),
      NUMERIC("media_height", MediaHeight, 2970),
      NUMERIC("media_weight", MediaWeight, 80),
      NUMERIC("media_width", MediaWidth, 2100),
      SYMBOLIC("mirror", Mirror, true, "TRUE"),
      SYMBOLIC("mixed_size", MixedSize, false, "FALSE"),
      NUMERIC("number_of_sheets", NumberOfSheets, 500),
      SYMBOLIC("output_location", OutputLocation, "STACKER_2_TRAY3",
               "STACKER_2_TRAY3"),
      SYMBOLIC("perfect_bound", PerfectBound, PerfectBound::kBound, "BOUND"),
      SYMBOLIC("plexity", Plexity, Plexity::kDuplex, "DUPLEX"),
      SYMBOLIC("print_side", PrintSide, PrintSide::kOutside, "OUTSIDE"),
      SYMBOLIC("punch", Punch, Punch::kCustom, "CUSTOM"),
      SYMBOLIC("punch_location", PunchLocation, PunchLocation::kBottom,
               "BOTTOM"),
      SYMBOLIC("resolution", Resolution, Resolution::k600x2400, "600x2400"),
      SYMBOLIC("saddle_press", SaddlePress, true, "TRUE"),
      NUMERIC("saddle_press_adjustment", SaddlePressAdjustment, -3),
      SYMBOLIC("shape", Shape, Shape::kNormal, "NORMAL"),
      SYMBOLIC("sheet_order", SheetOrder, SheetOrder::kReverse, "REVERSE"),
      SYMBOLIC("stack_method", StackMethod, StackMethod::kOffset, "OFFSET"),
      SYMBOLIC("staple", Staple, Staple::kTwo, "TWO"),
      SYMBOLIC("staple_location", StapleLocation, StapleLocation::kLeftBottom,
               "LEFT_BOTTOM"),
      SYMBOLIC("surface", Surface, Surface::kTranslucentFilm,
               "TRANSLUCENT_FILM"),
      NUMERIC("trim_amount_height", TrimAmountHeight, 5),
      NUMERIC("trim_amount_width", TrimAmountWidth, 7),
      SYMBOLIC("trimming", Trim, Trimming::kThreeSides, "THREE_SIDES"),
  };
  return rows;
}

#undef NUMERIC
#undef SYMBOLIC

class DeliverSetMapTest : public ::testing::Test {
 protected:
  // The only report captured so far, checked for its origin.
  static void ExpectReport(const ScopedLogCapture& capture,
                           const std::string& function,
                           const std::string& text) {
    // A copy of the entries at this moment; reports made later are not seen.
    const std::vector<Entry> entries = capture.entries();
    // Must be fatal, as the lines below read entries[0]. It only leaves this helper, though: the
    // calling test goes on with its next statement.
    ASSERT_EQ(entries.size(), 1u) << text;
    EXPECT_EQ(entries[0].kind, Entry::Kind::kReport);
    EXPECT_EQ(entries[0].function, function);
    EXPECT_EQ(entries[0].text, text);
    EXPECT_EQ(entries[0].component, "BREL");
    // The expected source file follows from the function's prefix: a failure in the map itself is
    // reported from one file, a failed translation by Symbols or SymbolMap from the other.
    if (function.starts_with("kelv::dorvani::brel::DeliverSetMap::")) {
      EXPECT_EQ(entries[0].file, "brel_deliverset.cpp");
    } else {
      EXPECT_EQ(entries[0].file, "brel_symbols.cpp");
    }
  }

  // Its address serves as the starting value of symbol pointers: if a failed get leaves the
  // pointer equal to &sentinel_, nothing was written to it.
  const std::string sentinel_ = "untouched";
  ch::DeliverSet empty_;
};

// Takes each row through the success paths: reading, writing by name, storing lists from an
// attribute and from a predicate, and the queried flags. An empty record is read too, since a
// field that is not set is a plain false and not an error.
TEST_F(DeliverSetMapTest, EveryAttributeGetsSetsListsAndQueries) {
  ASSERT_EQ(Rows().size(), 39u);
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    // Opened before the first call of the iteration, so that the check for no entries at the end
    // covers all the operations of the row.
    ScopedLogCapture capture;
    ch::DeliverSet expected;
    // The reference record is made through the typed setter, independently of the map; written is
    // later filled by name and has to equal it.
    row.setRecord(expected);
    ch::DeliverSet written;
    ch::DeliverSetValues fromAttribute;
    ch::DeliverSetValues fromPredicate;
    ch::DeliverSetValues viaSetList;
    if (row.kind == Kind::kSymbolic) {
      const std::string* symbol = &sentinel_;
      EXPECT_FALSE(DeliverSetMap::GetSymbolicValue(empty_, row.name, symbol));
      EXPECT_EQ(symbol, &sentinel_);
      // The pointer still holds the sentinel here, so the text check below also proves that the
      // getter replaced it.
      ASSERT_TRUE(DeliverSetMap::GetSymbolicValue(expected, row.name, symbol));
      EXPECT_EQ(*symbol, row.symbol);
      // Any field will do here, as several fields share a text. For the "shape" row the map
      // answers with kShapeNormal, so comparing with a lookup of "NORMAL" could name a different
      // field and fail.
      EXPECT_TRUE(IsField(symbol));  // the table's own string

      DeliverSetMap::SetSymbolicValue(written, row.name, row.symbol);
      // A disabled symbol is skipped before it is translated.
      auto attribute = SymbolicAttribute(
          row.name, {{"NOT_A_VALUE", false}, {row.symbol, true}});
      // The same attribute is stored once directly and once through SetList, so the choice of
      // setter by kind is checked along with the setter itself.
      DeliverSetMap::SetSymbolicList(fromAttribute, attribute);
      DeliverSetMap::SetList(viaSetList,
                             std::shared_ptr<catalog::IAttribute>(attribute));
      // The symbol is given twice to show that duplicates survive; a map that dropped them would
      // store one element where the row expects two.
      DeliverSetMap::SetSymbolicList(
          fromPredicate, SymbolicPredicate(row.name, {row.symbol, row.symbol}));
    } else {
      // No row uses this number as its sample, so finding it unchanged proves that the failed get
      // did not write.
      std::int32_t value = -12345;
      EXPECT_FALSE(DeliverSetMap::GetNumericValue(empty_, row.name, value));
      EXPECT_EQ(value, -12345);
      ASSERT_TRUE(DeliverSetMap::GetNumericValue(expected, row.name, value));
      EXPECT_EQ(value, row.number);

      DeliverSetMap::SetNumericValue(written, row.name, row.number);
      auto attribute = NumericAttribute(row.name, 1, row.number);
      DeliverSetMap::SetNumericList(fromAttribute, attribute);
      DeliverSetMap::SetList(viaSetList,
                             std::shared_ptr<catalog::IAttribute>(attribute));
      // Here the numeric predicate takes the route through SetList, which covers the choice of
      // setter for predicates as well.
      DeliverSetMap::SetList(
          fromPredicate, std::shared_ptr<catalog::IPredicate>(NumericPredicate(
                             row.name, {{1, 2}, {row.number, row.number}})));
    }
    // Comparing whole records, and not just the one field, also catches a value that landed in a
    // neighbouring attribute.
    EXPECT_EQ(written, expected);
    ch::DeliverSetValues expectedList;
    row.setRecordList(expectedList, false);
    EXPECT_EQ(fromAttribute, expectedList);
    EXPECT_EQ(viaSetList, expectedList);
    // Reuses the same object: the setter replaces the list stored three lines above, so the
    // expectation is the predicate's list alone and not both together.
    row.setRecordList(expectedList, true);
    EXPECT_EQ(fromPredicate, expectedList);

    ch::DeliverSetAttributes attributes;
    EXPECT_FALSE(DeliverSetMap::IsQueriedValue(attributes, row.name));
    // The result is an optional, so comparing it with false tells two cases apart: a known
    // attribute that is not queried gives false, while an unknown name gives nullopt, which would
    // not equal false.
    EXPECT_EQ(DeliverSetMap::LookupQueried(attributes, row.name), false);
    row.setFlag(attributes, false);  // present but not set
    EXPECT_FALSE(DeliverSetMap::IsQueriedValue(attributes, row.name));
    row.setFlag(attributes, true);
    EXPECT_TRUE(DeliverSetMap::IsQueriedValue(attributes, row.name));
    EXPECT_EQ(DeliverSetMap::LookupQueried(attributes, row.name), true);

    // Both sides are pointers, so this requires the very string of the symbol table and not just
    // an equal text.
    EXPECT_EQ(DeliverSetMap::LookupAttribute(row.name), S().lookup(row.name));
    EXPECT_EQ(DeliverSetMap::IsSymbolicAttribute(row.name),
              row.kind == Kind::kSymbolic);
    EXPECT_EQ(DeliverSetMap::IsNumericAttribute(row.name),
              row.kind == Kind::kNumeric);
    EXPECT_THAT(capture.entries(), IsEmpty());
  }
}

// An access of the other kind is reported and reads and writes nothing.
TEST_F(DeliverSetMapTest, WrongKindIsReported) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    ch::DeliverSet deliverSet;
    // The record holds a value for the attribute, so a get that fails below fails because of the
    // kind and not because the field is empty.
    row.setRecord(deliverSet);
    const ch::DeliverSet before = deliverSet;
    ch::DeliverSetValues values;
    const std::string& n = row.name;
    if (row.kind == Kind::kSymbolic) {
      const std::string prefix =
          "The chi interface does not support this numeric ";
      const std::string function = "kelv::dorvani::brel::DeliverSetMap::";
      {
        // Each call gets a capture of its own in its own block, because ExpectReport insists on
        // exactly one entry.
        ScopedLogCapture capture;
        std::int32_t value = -1;
        EXPECT_FALSE(DeliverSetMap::GetNumericValue(deliverSet, n, value));
        EXPECT_EQ(value, -1);
        ExpectReport(capture, function + "GetNumericValue",
                     prefix + "attribute [access=Get, name=" + n + "]");
      }
      {
        ScopedLogCapture capture;
        // The value has to show up in the report, which is the only trace this call leaves: the
        // record is compared with its earlier copy at the end of the loop.
        DeliverSetMap::SetNumericValue(deliverSet, n, 7);
        ExpectReport(
            capture, function + "SetNumericValue",
            prefix + "attribute [access=Set, name=" + n + ", value=7]");
      }
      {
        ScopedLogCapture capture;
        DeliverSetMap::SetNumericList(values, NumericAttribute(n, 1, 2));
        ExpectReport(capture, function + "SetNumericList",
                     prefix + "attribute [access=SetList, name=" + n + "]");
      }
      {
        ScopedLogCapture capture;
        DeliverSetMap::SetNumericList(values, NumericPredicate(n, {{1, 2}}));
        ExpectReport(capture, function + "SetNumericList",
                     prefix + "predicate [access=SetList, name=" + n + "]");
      }
    } else {
      // The prefix ends in a space and the call sites add the rest. For "media_width" the get
      // below expects "The chi interface does not support this symbolic attribute [access=Get,
      // name=media_width]".
      const std::string prefix =
          "The chi interface does not support this symbolic ";
      const std::string function = "kelv::dorvani::brel::DeliverSetMap::";
      {
        ScopedLogCapture capture;
        const std::string* symbol = &sentinel_;
        EXPECT_FALSE(DeliverSetMap::GetSymbolicValue(deliverSet, n, symbol));
        EXPECT_EQ(symbol, &sentinel_);
        ExpectReport(capture, function + "GetSymbolicValue",
                     prefix + "attribute [access=Get, name=" + n + "]");
      }
      {
        ScopedLogCapture capture;
        // The report is expected to blame the attribute and not the symbol: the kind is rejected
        // before any translation of "NONE", which would have produced a SymbolMap report instead.
        DeliverSetMap::SetSymbolicValue(deliverSet, n, "NONE");
        ExpectReport(
            capture, function + "SetSymbolicValue",
            prefix + "attribute [access=Set, name=" + n + ", value=NONE]");
      }
      {
        ScopedLogCapture capture;
        DeliverSetMap::SetSymbolicList(values,
                                       SymbolicAttribute(n, {{"NONE", true}}));
        ExpectReport(capture, function + "SetSymbolicList",
                     prefix + "attribute [access=SetList, name=" + n + "]");
      }
      {
        ScopedLogCapture capture;
        DeliverSetMap::SetSymbolicList(values, SymbolicPredicate(n, {"NONE"}));
        ExpectReport(capture, function + "SetSymbolicList",
                     prefix + "predicate [access=SetList, name=" + n + "]");
      }
    }
    EXPECT_EQ(deliverSet, before);
    EXPECT_TRUE(values.empty());
  }
}

// Names that are no attribute, from a client or from the catalog.
TEST_F(DeliverSetMapTest, UnknownNamesAreReportedByEveryOperation) {
  // One entry per operation and kind of catalog object. The list setters occur twice under the
  // same function name, as their messages differ in "predicate" and "attribute".
  const struct {
    std::string function;
    std::string message;  // "%s" stands for the name
    void (*call)(const std::string& name, ch::DeliverSet&,
                 ch::DeliverSetValues&);
  } operations[] = {
      {"GetSymbolicValue",
       "The chi interface does not support this symbolic attribute "
       "[access=Get, name=%s]",
       [](const std::string& name, ch::DeliverSet& d, ch::DeliverSetValues&) {
         // Starts as null and must stay null, so a caller that ignores the result has no stale
         // symbol to read.
         const std::string* symbol = nullptr;
         EXPECT_FALSE(DeliverSetMap::GetSymbolicValue(d, name, symbol));
         EXPECT_EQ(symbol, nullptr);
       }},
      {"SetSymbolicValue",
       "The chi interface does not support this symbolic attribute "
       "[access=Set, name=%s, value=DUPLEX]",
       [](const std::string& name, ch::DeliverSet& d, ch::DeliverSetValues&) {
         DeliverSetMap::SetSymbolicValue(d, name, "DUPLEX");
       }},
      {"SetSymbolicList",
       "The chi interface does not support this symbolic predicate "
       "[access=SetList, name=%s]",
       [](const std::string& name, ch::DeliverSet&, ch::DeliverSetValues& v) {
         DeliverSetMap::SetList(v, std::shared_ptr<catalog::IPredicate>(
                                       SymbolicPredicate(name, {"DUPLEX"})));
       }},
      {"SetSymbolicList",
       "The chi interface does not support this symbolic attribute "
       "[access=SetList, name=%s]",
       [](const std::string& name, ch::DeliverSet&, ch::DeliverSetValues& v) {
         // The attribute has no symbols at all, which shows that the name is checked even when
         // there would be nothing to translate.
         DeliverSetMap::SetList(v, std::shared_ptr<catalog::IAttribute>(
                                       SymbolicAttribute(name, {})));
       }},
      {"GetNumericValue",
       "The chi interface does not support this numeric attribute "
       "[access=Get, name=%s]",
       [](const std::string& name, ch::DeliverSet& d, ch::DeliverSetValues&) {
         std::int32_t value = 4;
         EXPECT_FALSE(DeliverSetMap::GetNumericValue(d, name, value));
         EXPECT_EQ(value, 4);
       }},
      {"SetNumericValue",
       "The chi interface does not support this numeric attribute "
       "[access=Set, name=%s, value=-42]",
       [](const std::string& name, ch::DeliverSet& d, ch::DeliverSetValues&) {
         DeliverSetMap::SetNumericValue(d, name, -42);
       }},
      {"SetNumericList",
       "The chi interface does not support this numeric predicate "
       "[access=SetList, name=%s]",
       [](const std::string& name, ch::DeliverSet&, ch::DeliverSetValues& v) {
         DeliverSetMap::SetList(v, std::shared_ptr<catalog::IPredicate>(
                                       NumericPredicate(name, {})));
       }},
      {"SetNumericList",
       "The chi interface does not support this numeric attribute "
       "[access=SetList, name=%s]",
       [](const std::string& name, ch::DeliverSet&, ch::DeliverSetValues& v) {
         DeliverSetMap::SetList(v, std::shared_ptr<catalog::IAttribute>(
                                       NumericAttribute(name, 0, 1)));
       }},
      {"IsQueriedValue",
       "The chi interface does not support this attribute "
       "[access=Query, name=%s]",
       [](const std::string& name, ch::DeliverSet&, ch::DeliverSetValues&) {
         ch::DeliverSetAttributes attributes;
         // Another attribute is queried, so the false below comes from the unknown name and not
         // from an empty set of flags.
         attributes.setMediaWidth(true);
         EXPECT_FALSE(DeliverSetMap::IsQueriedValue(attributes, name));
       }},
  };
  // A known name and more text after a NUL is unknown, and reported whole.
  const std::string names[] = {
      "media_size", "PLEXITY", "Media_Width", "",
      "fold ",      "%s%n",    "media",       std::string("fold\0junk", 9)};
  // The names are near misses: other case, a trailing space, a mere prefix, nothing at all, and
  // format characters that must come out literally. The last one is built with its length, 4 + 1 +
  // 4 = 9 characters; without the length it would end at the NUL and be the known name "fold".
  for (const std::string& name : names) {
    EXPECT_EQ(DeliverSetMap::LookupAttribute(name), nullptr) << name;
    EXPECT_EQ(DeliverSetMap::LookupQueried(ch::DeliverSetAttributes(), name),
              std::nullopt)
        << name;
    for (const auto& operation : operations) {
      SCOPED_TRACE(operation.function + " of '" + name + "'");
      ch::DeliverSet deliverSet;
      ch::DeliverSetValues values;
      ScopedLogCapture capture;
      operation.call(name, deliverSet, values);
      // Works on a copy, since the template is needed again for the next name. The placeholder is
      // searched for before the name goes in, so the name "%s%n" is inserted as it is and not
      // expanded again.
      std::string message = operation.message;
      message.replace(message.find("%s"), 2, name);
      ExpectReport(capture,
                   "kelv::dorvani::brel::DeliverSetMap::" + operation.function,
                   message);
      EXPECT_EQ(deliverSet, ch::DeliverSet());
      EXPECT_TRUE(values.empty());
    }
  }
}

// Failures of the translations end the access without a result.
TEST_F(DeliverSetMapTest, TranslationFailuresProduceNothing) {
  {
    // A tray is free text in the record, so nothing stops this value from being stored. Reading is
    // where it must resolve to a field of the symbol table, and the failure is therefore reported
    // by Symbols::find.
    ch::DeliverSet deliverSet;
    deliverSet.setInputLocation("NOWHERE_TRAY");
    const std::string* symbol = &sentinel_;
    ScopedLogCapture capture;
    EXPECT_FALSE(
        DeliverSetMap::GetSymbolicValue(deliverSet, "input_location", symbol));
    EXPECT_EQ(symbol, &sentinel_);
    ExpectReport(capture, "kelv::dorvani::brel::Symbols::find",
                 "Unknown symbol [value=NOWHERE_TRAY].");
  }
  {
    ch::DeliverSet deliverSet;
    // A number outside the named values, made by a cast. The map has no name for it, so the report
    // shows the number itself.
    deliverSet.setStapleLocation(ch::StapleLocation(15));
    const std::string* symbol = &sentinel_;
    ScopedLogCapture capture;
    EXPECT_FALSE(
        DeliverSetMap::GetSymbolicValue(deliverSet, "staple_location", symbol));
    EXPECT_EQ(symbol, &sentinel_);
    ExpectReport(capture, "kelv::dorvani::brel::SymbolMap::GetName",
                 "The chi interface does not support this value "
                 "[type=kelv::iface::ch::StapleLocation, value=15]");
  }
  // The first two symbols are valid for other attributes, MIXED for "header_direction" and TWO for
  // "staple", which shows that translation depends on the attribute's type. The third differs from
  // TRUE only in case.
  const struct {
    std::string name;
    std::string symbol;
    std::string message;
  } errors[] = {
      {"sheet_order", "MIXED",
       "The chi interface does not support this value "
       "[type=kelv::iface::ch::SheetOrder, name=MIXED]"},
      {"trimming", "TWO",
       "The chi interface does not support this value "
       "[type=kelv::iface::ch::Trimming, name=TWO]"},
      {"mirror", "true",
       "The chi interface does not support this value "
       "[type=boolean, name=true]"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.name);
    ch::DeliverSet deliverSet;
    ScopedLogCapture capture;
    DeliverSetMap::SetSymbolicValue(deliverSet, e.name, e.symbol);
    EXPECT_EQ(deliverSet, ch::DeliverSet());  // writes nothing
    ExpectReport(capture, "kelv::dorvani::brel::SymbolMap::GetValue",
                 e.message);
  }
  // A list leaves out what it cannot translate and keeps the rest in order.
  ch::DeliverSetValues values;
  // Spans the whole list call, so the check below also proves that one bad symbol out of three
  // gives one report and the other two give none.
  ScopedLogCapture capture;
  DeliverSetMap::SetSymbolicList(
      values, SymbolicPredicate("sheet_order", {"NORMAL", "MIXED", "REVERSE"}));
  ExpectReport(capture, "kelv::dorvani::brel::SymbolMap::GetValue",
               "The chi interface does not support this value "
               "[type=kelv::iface::ch::SheetOrder, name=MIXED]");
  EXPECT_THAT(values.getSheetOrder(),
              ElementsAre(ch::SheetOrder::kNormal, ch::SheetOrder::kReverse));
}

// Trays are translated only when read, while booleans are translated both ways between true and
// false and the fields kTrue and kFalse. None of these accesses may report anything.
TEST_F(DeliverSetMapTest, TraysAndBooleans) {
  ScopedLogCapture capture;
  ch::DeliverSet deliverSet;
  // A tray is stored as given, also a text the line does not know.
  DeliverSetMap::SetSymbolicValue(deliverSet, "input_location", "ANY_TEXT");
  // The write made no report, although reading this text back would need a symbol of that name.
  EXPECT_EQ(deliverSet.getInputLocation(), "ANY_TEXT");
  // Reading yields the symbol table's field, never the record's text.
  deliverSet.setOutputLocation(std::string("PRINTER_TOP"));
  const std::string* symbol = nullptr;
  ASSERT_TRUE(
      DeliverSetMap::GetSymbolicValue(deliverSet, "output_location", symbol));
  // A pointer into the symbol table stays valid whatever happens to the record; the next check
  // rules out a pointer to the record's own string.
  EXPECT_EQ(symbol, S().lookup("PRINTER_TOP"));
  EXPECT_NE(symbol, &deliverSet.getOutputLocation());

  DeliverSetMap::SetSymbolicValue(deliverSet, "mirror", "TRUE");
  EXPECT_TRUE(deliverSet.getMirror());
  ASSERT_TRUE(DeliverSetMap::GetSymbolicValue(deliverSet, "mirror", symbol));
  EXPECT_EQ(symbol, &S().kTrue);
  DeliverSetMap::SetSymbolicValue(deliverSet, "mirror", S().kFalse);
  ASSERT_TRUE(DeliverSetMap::GetSymbolicValue(deliverSet, "mirror", symbol));
  EXPECT_EQ(symbol, &S().kFalse);

  // Each "NORMAL" attribute hands out its own field.
  deliverSet.setSheetOrder(ch::SheetOrder::kNormal);
  // Three attributes have the same text for this value, so only the addresses checked below can
  // tell whether each type uses its own field.
  deliverSet.setSurface(ch::Surface::kNormal);
  deliverSet.setShape(ch::Shape::kNormal);
  ASSERT_TRUE(
      DeliverSetMap::GetSymbolicValue(deliverSet, "sheet_order", symbol));
  EXPECT_EQ(symbol, &S().kNormal);
  ASSERT_TRUE(DeliverSetMap::GetSymbolicValue(deliverSet, "surface", symbol));
  EXPECT_EQ(symbol, &S().kSurfaceNormal);
  ASSERT_TRUE(DeliverSetMap::GetSymbolicValue(deliverSet, "shape", symbol));
  EXPECT_EQ(symbol, &S().kShapeNormal);
  EXPECT_THAT(capture.entries(), IsEmpty());
}

TEST_F(DeliverSetMapTest, ListsOfTheCatalogsShape) {
  ScopedLogCapture capture;
  ch::DeliverSetValues values;
  // No symbol enabled: an empty list is still stored.
  DeliverSetMap::SetSymbolicList(
      values, SymbolicAttribute("fold", {{"Z_FOLD", false}, {"NONE", false}}));
  // A stored empty list and a list that was never stored both read as having no elements;
  // hasFold() is what tells them apart.
  EXPECT_TRUE(values.hasFold());
  EXPECT_THAT(values.getFold(), IsEmpty());
  DeliverSetMap::SetSymbolicList(values, SymbolicPredicate("plexity", {}));
  EXPECT_TRUE(values.hasPlexity());
  EXPECT_THAT(values.getPlexity(), IsEmpty());
  // Symbols in the catalog's order, duplicates kept.
  DeliverSetMap::SetSymbolicList(
      values, SymbolicPredicate("output_location",
                                {"SORTER_BIN2", "PRINTER_TOP", "SORTER_BIN2"}));
  EXPECT_THAT(values.getOutputLocation(),
              ElementsAre("SORTER_BIN2", "PRINTER_TOP", "SORTER_BIN2"));
  // Ranges in index order; none is an empty list.
  DeliverSetMap::SetNumericList(
      values,
      NumericPredicate("media_weight", {{64, 90}, {200, 300}, {91, 120}}));
  // The ranges are neither sorted nor merged: {91, 120} directly continues {64, 90}, yet it stays
  // a separate range in third place.
  EXPECT_EQ(values.getMediaWeight(),
            (ch::RangeList{{64, 90}, {200, 300}, {91, 120}}));
  DeliverSetMap::SetNumericList(values, NumericPredicate("media_height", {}));
  EXPECT_TRUE(values.hasMediaHeight());
  EXPECT_THAT(values.getMediaHeight(), IsEmpty());
  // A numeric attribute gives exactly one range, its bounds.
  DeliverSetMap::SetNumericList(values,
                                NumericAttribute("media_width", 100, 4880));
  EXPECT_EQ(values.getMediaWidth(), (ch::RangeList{{100, 4880}}));
  EXPECT_THAT(capture.entries(), IsEmpty());
}

// How the list setters call the catalog.
TEST_F(DeliverSetMapTest, SymbolicAttributeIsReadSymbolBySymbol) {
  // A strict mock fails the test on any call without an expectation, so this also proves that the
  // setter does not ask for the kind or the view again when it is given the symbolic type.
  auto attribute = MakeStrict<MockSymbolicAttribute>();
  const std::string name = "staple";
  const std::string one = "ONE";
  const std::string two = "TWO";
  {
    // While this object lives, the expectations created are chained: first the name, then the
    // count, then the symbols 0, 1 and 2.
    InSequence order;
    // The mock returns a reference to the local string, which is why the texts are named variables
    // that outlast the call and not temporaries.
    EXPECT_CALL(*attribute, getName()).WillOnce(::testing::ReturnRef(name));
    EXPECT_CALL(*attribute, getSymbolCount()).WillOnce(Return(3));
    // The flag is cleared before every call.
    EXPECT_CALL(*attribute, getSymbol(0, _))
        .WillOnce([&](std::int32_t, bool& valid) -> const std::string& {
          EXPECT_FALSE(valid);
          valid = true;
          return two;
        });
    EXPECT_CALL(*attribute, getSymbol(1, _))
        .WillOnce([&](std::int32_t, bool& valid) -> const std::string& {
          // Symbol 0 has just set its flag to true. If the setter did not clear it, this symbol
          // would inherit that true and be taken, and the list would come out as two, one, one
          // instead of two, one.
          EXPECT_FALSE(valid);
          return one;  // left invalid: skipped
        });
    EXPECT_CALL(*attribute, getSymbol(2, _))
        .WillOnce([&](std::int32_t, bool& valid) -> const std::string& {
          EXPECT_FALSE(valid);
          valid = true;
          return one;
        });
  }
  ch::DeliverSetValues values;
  DeliverSetMap::SetSymbolicList(values, attribute);
  EXPECT_THAT(values.getStaple(),
              ElementsAre(ch::Staple::kTwo, ch::Staple::kOne));
}

TEST_F(DeliverSetMapTest, CatalogCountsAndBoundsAreTakenAsGiven) {
  // A negative count reads no symbol and stores an empty list.
  auto attribute = MakeStrict<MockSymbolicAttribute>();
  const std::string fold = "fold";
  EXPECT_CALL(*attribute, getName()).WillOnce(::testing::ReturnRef(fold));
  // As the mock is strict and expects no getSymbol call, a loop that ran even once on this count
  // would fail the test.
  EXPECT_CALL(*attribute, getSymbolCount()).WillOnce(Return(-1));
  ch::DeliverSetValues values;
  DeliverSetMap::SetSymbolicList(values, attribute);
  EXPECT_TRUE(values.hasFold());
  EXPECT_THAT(values.getFold(), IsEmpty());

  // The bounds start at zero for a range the catalog does not write.
  auto predicate = MakeStrict<MockNumericPredicate>();
  const std::string width = "media_width";
  EXPECT_CALL(*predicate, getAttributeName())
      .WillOnce(::testing::ReturnRef(width));
  EXPECT_CALL(*predicate, getRangeCount()).WillOnce(Return(2));
  EXPECT_CALL(*predicate, getRange(0, _, _))
      .WillOnce([](std::int32_t, std::int32_t& lower, std::int32_t& upper) {
        lower = 10;
        upper = 20;
      });
  // Without an action the mock leaves both references alone. The expected {0, 0} proves that the
  // setter resets its bounds for each range; otherwise the second range would repeat {10, 20}.
  EXPECT_CALL(*predicate, getRange(1, _, _));  // writes nothing
  DeliverSetMap::SetNumericList(values, predicate);
  EXPECT_EQ(values.getMediaWidth(), (ch::RangeList{{10, 20}, {0, 0}}));
}

// Attributes and predicates without the view of their kind, and missing
// objects, are reported and write nothing; the catalog is not asked for
// more.
TEST_F(DeliverSetMapTest, MissingViewsAreReported) {
  const std::string function = "kelv::dorvani::brel::DeliverSetMap::";
  ch::DeliverSetValues values;
  {
    // The nice mock answers false to isSymbolic() and gives an empty pointer for the numeric view.
    // SetList treats whatever is not symbolic as numeric, so the report comes from SetNumericList.
    auto attribute = MakeNice<MockAttribute>();  // neither kind
    ON_CALL(*attribute, getName())
        .WillByDefault(ReturnRefOfCopy(std::string("fold")));
    ScopedLogCapture capture;
    DeliverSetMap::SetList(values, attribute);
    ExpectReport(capture, function + "SetNumericList",
                 "The chi interface does not support this numeric attribute "
                 "[access=SetList, name=fold]");
  }
  {
    auto attribute = MakeNice<MockAttribute>();
    ON_CALL(*attribute, getName())
        .WillByDefault(ReturnRefOfCopy(std::string("fold")));
    // Claims to be symbolic while asSymbolic() still gives an empty pointer, so the answer to the
    // one is not enough without the other. The name in the report is taken from the plain
    // attribute.
    ON_CALL(*attribute, isSymbolic()).WillByDefault(Return(true));
    ScopedLogCapture capture;
    DeliverSetMap::SetList(values, attribute);
    ExpectReport(capture, function + "SetSymbolicList",
                 "The chi interface does not support this symbolic attribute "
                 "[access=SetList, name=fold]");
  }
  {
    auto predicate = MakeNice<MockPredicate>();
    ON_CALL(*predicate, getAttributeName())
        .WillByDefault(ReturnRefOfCopy(std::string("media_width")));
    ScopedLogCapture capture;
    DeliverSetMap::SetList(values, predicate);
    ExpectReport(capture, function + "SetNumericList",
                 "The chi interface does not support this numeric predicate "
                 "[access=SetList, name=media_width]");
  }
  // Empty pointers have no name to ask for, so the messages end in an empty name.
  const struct {
    std::string function;
    std::string message;
    void (*call)(ch::DeliverSetValues&);
  } missing[] = {
      {"SetNumericList",
       "The chi interface does not support this numeric attribute "
       "[access=SetList, name=]",
       [](ch::DeliverSetValues& v) {
         DeliverSetMap::SetList(v, std::shared_ptr<catalog::IAttribute>());
       }},
      {"SetNumericList",
       "The chi interface does not support this numeric predicate "
       "[access=SetList, name=]",
       [](ch::DeliverSetValues& v) {
         DeliverSetMap::SetList(v, std::shared_ptr<catalog::IPredicate>());
       }},
      {"SetSymbolicList",
       "The chi interface does not support this symbolic attribute "
       "[access=SetList, name=]",
       [](ch::DeliverSetValues& v) {
         // Called directly, because SetList turns an empty pointer into a numeric report, as the
         // first two entries show, and would not reach this message.
         DeliverSetMap::SetSymbolicList(
             v, std::shared_ptr<catalog::ISymbolicAttribute>());
       }},
      {"SetSymbolicList",
       "The chi interface does not support this symbolic predicate "
       "[access=SetList, name=]",
       [](ch::DeliverSetValues& v) {
         DeliverSetMap::SetSymbolicList(
             v, std::shared_ptr<catalog::ISymbolicPredicate>());
       }},
  };
  for (const auto& m : missing) {
    SCOPED_TRACE(m.message);
    ScopedLogCapture capture;
    m.call(values);
    ExpectReport(capture, function + m.function, m.message);
  }
  // One object is passed to all the cases above, so this single check covers them all; a write by
  // any of them would still be there.
  EXPECT_TRUE(values.empty());
}

class QueriedWalkTest : public ::testing::Test {
 protected:
  // The names the walk visits, from the first on.
  std::vector<std::string> Walk() const {
    std::vector<std::string> names;
    const std::string* name = nullptr;
    // The pointer is result and position at once: GetNextQueried continues from the name it points
    // to and overwrites it. The loop ends on the first false, so a name visited twice would show
    // up in the returned list.
    for (bool found = DeliverSetMap::GetFirstQueried(attributes_, name); found;
         found = DeliverSetMap::GetNextQueried(attributes_, name)) {
      EXPECT_EQ(name, S().lookup(*name)) << "not a symbol field";
      names.push_back(*name);
    }
    return names;
  }

  ch::DeliverSetAttributes attributes_;
};

TEST_F(QueriedWalkTest, NothingQueried) {
  // Starts on a valid field, so the unchanged address after each failed call shows that the
  // pointer was neither moved nor set to null.
  const std::string* name = &S().kBoth;
  EXPECT_FALSE(DeliverSetMap::GetFirstQueried(attributes_, name));
  EXPECT_EQ(name, &S().kBoth);
  attributes_.setFold(false);  // a flag that is there but not set
  EXPECT_FALSE(DeliverSetMap::GetFirstQueried(attributes_, name));
  EXPECT_EQ(name, &S().kBoth);
}

TEST_F(QueriedWalkTest, VisitsEveryAttributeInNameOrder) {
  std::vector<std::string> all;
  for (const Row& row : Rows()) {
    row.setFlag(attributes_, true);
    all.push_back(row.name);
  }
  // Checked first, so that a misplaced row is reported as such and not as a fault in the walk. The
  // order is plain string comparison, in which a name comes before its extensions: "punch", then
  // "punch_location".
  ASSERT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(Walk(), all);

  // At the end of the walk the pointer stays on the last name, so asking again gives the same
  // answer.
  const std::string* name = &S().kTrimming;  // the last name
  EXPECT_FALSE(DeliverSetMap::GetNextQueried(attributes_, name));
  EXPECT_EQ(name, &S().kTrimming);
}

TEST_F(QueriedWalkTest, SkipsWhatIsNotQueried) {
  attributes_.setFold(true);
  attributes_.setMediaHeight(true);
  attributes_.setMediaWeight(false);
  attributes_.setMixedSize(true);
  attributes_.setTrim(true);
  EXPECT_THAT(Walk(),
              ElementsAre("fold", "media_height", "mixed_size", "trimming"));

  // Three attributes lie between the two names: media_weight has a flag that is false, media_width
  // and mirror have none. All are passed over in one step.
  const std::string* name = &S().kMediaHeight;
  ASSERT_TRUE(DeliverSetMap::GetNextQueried(attributes_, name));
  EXPECT_EQ(name, &S().kMixedSize);
  // From any text, not only an attribute's.
  const std::string from = "m";
  // The next name is found by comparing texts, not by a position in the table. "m" is no
  // attribute, but it sorts before "media_height", the first queried name after it; "fold" sorts
  // lower and is not visited again.
  name = &from;
  ASSERT_TRUE(DeliverSetMap::GetNextQueried(attributes_, name));
  EXPECT_EQ(name, &S().kMediaHeight);
}

}  // namespace
}  // namespace kelv::dorvani::brel
