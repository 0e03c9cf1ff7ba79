/*
 * Checks the translation between enumeration values and symbol strings against a hand-written
 * table of pairs, in both directions and for everything outside that table. Each enumeration is
 * reduced to a record of four function pointers over plain integers, so that one loop can serve
 * types the compiler keeps apart. Symbols are mostly compared by address, since a translation must
 * return the shared string of the singleton and not merely an equal text. A log capture around the
 * calls tells the silent lookups from the operations that report a failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "brel_deliverset.h"
#include "brel_symbols.h"
#include "iface/ch/enums.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;
using ::kelv::iface::log::Entry;
using ::kelv::iface::log::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::string_literals;

// Returns the one shared instance, so the address of a field taken here can be compared with a
// pointer or reference that a translation returns.
const Symbols& S() { return Symbols::Instance(); }

// Start-up code of another unit may translate before or after the module's
// own start-up code has run: the tables must be complete either way.
const bool kTranslatedAtStartUp =
    &SymbolMap<ch::Fold>::GetName(ch::Fold::kZFold) == &S().kZFold &&
    SymbolMap<ch::Surface>::GetValue("VELLUM") == ch::Surface::kVellum &&
    DeliverSetMap::IsSymbolicAttribute("trimming");

TEST(SymbolMapTest, TablesAreCompleteDuringStartUp) {
  // The value was computed before main() ran, so this only reads the outcome. It is false if any
  // one of the three translations failed then, even if the same call would succeed by now.
  EXPECT_TRUE(kTranslatedAtStartUp);
}

// The operations of SymbolMap<E> over the integer of a value, so that one
// table can hold the pairs of every enumeration.
struct Enumeration {
  // The qualified name as it appears in the reports, used here to label failures.
  const char* type;
  // Null when the value has no symbol; writes nothing to the log.
  const std::string* (*lookupName)(std::int32_t);
  // Empty when the text has no value; writes nothing to the log.
  std::optional<std::int32_t> (*lookupValue)(const std::string&);
  // Must return a reference even on failure: it then reports and gives noSymbol().
  const std::string& (*getName)(std::int32_t);
  // On failure it reports and gives -1, the integer of kNoValue.
  std::int32_t (*getValue)(const std::string&);
};

// The lambdas capture nothing, so they convert to plain function pointers and the record can be a
// compile-time constant. E(v) is a bare cast that checks nothing, which lets the tests pass
// integers without an enumerator, such as 15 for StapleLocation.
template <typename E>
constexpr Enumeration Of(const char* type) {
  return {
      type,
      [](std::int32_t v) { return SymbolMap<E>::LookupName(E(v)); },
      [](const std::string& name) -> std::optional<std::int32_t> {
        // An optional of E does not turn into an optional of an integer by itself, so the empty
        // case and the value are carried over separately.
        const std::optional<E> value = SymbolMap<E>::LookupValue(name);
        if (!value) return std::nullopt;
        return static_cast<std::int32_t>(*value);
      },
      [](std::int32_t v) -> const std::string& {
        return SymbolMap<E>::GetName(E(v));
      },
      [](const std::string& name) {
        return static_cast<std::int32_t>(SymbolMap<E>::GetValue(name));
      },
  };
}

// LIST is ignored; only the type name counts. Fold, for example, gives the constant kFold with the
// type text "kelv::iface::ch::Fold". A type added to the shared list enters kEnumerations by
// itself but not Pairs(), and NothingOutsideTheTables fails once one of its values or symbols is
// found without a pair here.
#define BREL_ENUMERATION(Type, LIST) \
  constexpr Enumeration k##Type = Of<ch::Type>("kelv::iface::ch::" #Type);
BREL_SYMBOL_MAP_ENUMERATIONS(BREL_ENUMERATION)
#undef BREL_ENUMERATION

const Enumeration* const kEnumerations[] = {
#define BREL_ENUMERATION(Type, LIST) &k##Type,
    BREL_SYMBOL_MAP_ENUMERATIONS(BREL_ENUMERATION)
#undef BREL_ENUMERATION
};

// One expected translation. Both references must outlive the table: they name a constant of this
// file and a field of the singleton, and their addresses serve as identity in the tests.
struct Pair {
  const Enumeration& enumeration;
  std::int32_t value;
  const std::string& symbol;
};

// Every pair of every enumeration.
const std::vector<Pair>& Pairs() {
  const Symbols& s = S();
  // Built on the first call; the language makes that safe even when several threads arrive at
  // once, as in TranslationsRunConcurrently. The values are written as integers, not enumerators,
  // so renumbering an enumeration makes a test fail instead of passing unnoticed.
  static const std::vector<Pair> pairs{
      {kPerfectBound, 0, s.kNone},
      {kPerfectBound, 1, s.kBound},
      {kPerfectBound, 2, s.kMixed},
      {kBindLocation, 0, s.kNone},
      {kBindLocation, 1, s.kLeft},
      {kBindLocation, 2, s.kRight},
      {kBindLocation, 3, s.kTop},
      {kBindLocation, 4, s.kBottom},
      {kBindLocation, 5, s.kMixed},
      {kStackMethod, 0, s.kNone},
      {kStackMethod, 1, s.kOffset},
      {kStackMethod, 2, s.kMixed},
      {kStaple, 0, s.kNone},
      {kStaple, 1, s.kOne},
      {kStaple, 2, s.kTwo},
      {kStaple, 3, s.kMixed},
      {kStapleLocation, 0, s.kNone},
      {kStapleLocation, 1, s.kTop},
      {kStapleLocation, 2, s.kLeft},
      {kStapleLocation, 3, s.kRight},
      {kStapleLocation, 4, s.kBottom},
      {kStapleLocation, 5, s.kCenter},
      {kStapleLocation, 6, s.kTopLeft},
      {kStapleLocation, 7, s.kTopRight},
      {kStapleLocation, 8, s.kLeftTop},
      {kStapleLocation, 9, s.kLeftBottom},
      {kStapleLocation, 10, s.kRightTop},
      {kStapleLocation, 11, s.kRightBottom},
      {kStapleLocation, 12, s.kBottomLeft},
      {kStapleLocation, 13, s.kBottomRight},
      {kStapleLocation, 14, s.kMixed},
      {kPunch, 0, s.kNone},
      {kPunch, 1, s.kTwo},
      {kPunch, 2, s.kThree},
      {kPunch, 3, s.kFour},
      {kPunch, 4, s.kCustom},
      {kPunch, 5, s.kMixed},
      {kCrease, 0, s.kCreaseOff},
      {kCrease, 1, s.kCreaseOn},
      {kFold, 0, s.kNone},
      {kFold, 1, s.kZFold},
      {kFold, 2, s.kHalfFold},
      {kFold, 3, s.kGateFold},
      {kFold, 4, s.kParallelFold},
      {kFold, 5, s.kTriFoldIn},
      {kFold, 6, s.kTriFoldOut},
      {kFold, 7, s.kSimpleGateFold},
      {kFold, 8, s.kMultiHalfFold},
      {kFold, 9, s.kMultiTriFoldIn},
      {kFold, 10, s.kMixed},
      {kPunchLocation, 0, s.kNone},
      {kPunchLocation, 1, s.kTop},
      {kPunchLocation, 2, s.kLeft},
      {kPunchLocation, 3, s.kRight},
      {kPunchLocation, 4, s.kBottom},
      {kPunchLocation, 5, s.kMixed},
      {kPlexity, 0, s.kSimplex},
      {kPlexity, 1, s.kDuplex},
      {kPlexity, 2, s.kMixed},
      {kFeedDirection, 0, s.kLef},
      {kFeedDirection, 1, s.kSef},
      {kFeedDirection, 2, s.kMixed},
      {kFaceDirection, 0, s.kUp},
      {kFaceDirection, 1, s.kDown},
      {kFaceDirection, 2, s.kMixed},
      {kHeaderDirection, 0, s.kUp},
      {kHeaderDirection, 1, s.kDown},
      {kHeaderDirection, 2, s.kMixed},
      {kSheetOrder, 0, s.kNormal},
      {kSheetOrder, 1, s.kReverse},
      {kZDirection, 0, s.kNone},
      {kZDirection, 1, s.kLef},
      {kZDirection, 2, s.kSef},
      {kZDirection, 3, s.kBoth},
      {kPrintSide, 0, s.kInside},
      {kPrintSide, 1, s.kOutside},
      {kPrintSide, 2, s.kMixed},
      {kInfoOrientation, 0, s.kPortrait},
      {kInfoOrientation, 1, s.kLandscape},
      {kInfoOrientation, 2, s.kMixed},
      {kTrimming, 0, s.kNone},
      {kTrimming, 1, s.kOneSide},
      {kTrimming, 2, s.kThreeSides},
      {kTrimming, 3, s.kMixed},
      {kSurface, 0, s.kSurfaceNormal},
      {kSurface, 1, s.kCoated1Sided},
      {kSurface, 2, s.kCoated2Sided},
      {kSurface, 3, s.kRecycled},
      {kSurface, 4, s.kEmbossed},
      {kSurface, 5, s.kFilmTransparency},
      {kSurface, 6, s.kLabel},
      {kSurface, 7, s.kPostcard},
      {kSurface, 8, s.kVellum},
      {kSurface, 9, s.kCotton},
      {kSurface, 10, s.kMatte},
      {kSurface, 11, s.kTransparentFilm},
      {kSurface, 12, s.kTranslucentFilm},
      {kShape, 0, s.kShapeNormal},
      {kShape, 1, s.kEnvelope},
      {kShape, 2, s.kLetterHead},
      {kResolution, 0, s.k600x600},
      {kResolution, 1, s.k1200x1200},
      {kResolution, 2, s.k600x2400},
      {kResolution, 3, s.k600x1200},
  };
  return pairs;
}

TEST(SymbolMapTest, EveryPairTranslatesBothWays) {
  // Opened before the loop, so a report from any of the translations below is still there for the
  // final check.
  ScopedLogCapture capture;
  for (const Pair& pair : Pairs()) {
    SCOPED_TRACE(std::string(pair.enumeration.type) + " " +
                 std::to_string(pair.value) + " " + pair.symbol);
    // Compares addresses: a copy with the same text would fail.
    EXPECT_EQ(&pair.enumeration.getName(pair.value), &pair.symbol);
    EXPECT_EQ(pair.enumeration.lookupName(pair.value), &pair.symbol);
    // By text, whichever string carries it.
    EXPECT_EQ(pair.enumeration.getValue(pair.symbol), pair.value);
    // The temporary has an address of its own, so a translation that recognised only the
    // singleton's strings would pass the check before and fail here.
    EXPECT_EQ(pair.enumeration.getValue(std::string(pair.symbol)), pair.value);
    EXPECT_EQ(pair.enumeration.lookupValue(pair.symbol), pair.value);
  }
  EXPECT_THAT(capture.reports(), IsEmpty());
}

// Each enumeration has exactly its pairs: no other value has a symbol, and
// no other symbol, also none another enumeration owns, has a value.
TEST(SymbolMapTest, NothingOutsideTheTables) {
  // Keyed by address, which works because the pairs and kEnumerations refer to the same constants.
  // An enumeration without pairs gets an empty set on first access, so nothing is expected to be
  // found for it.
  std::map<const Enumeration*, std::set<std::int32_t>> values;
  // Holds texts, not addresses, since several fields carry the same text: kSurfaceNormal must also
  // be found for SheetOrder, whose own pair uses kNormal.
  std::map<const Enumeration*, std::set<std::string>> names;
  for (const Pair& pair : Pairs()) {
    values[&pair.enumeration].insert(pair.value);
    names[&pair.enumeration].insert(pair.symbol);
  }
  ScopedLogCapture capture;
  for (const Enumeration* enumeration : kEnumerations) {
    SCOPED_TRACE(enumeration->type);
    // The range reaches past both ends of the table, whose largest value is 14, and includes -1,
    // the integer of kNoValue.
    for (std::int32_t value = -2; value <= 20; ++value) {
      EXPECT_EQ(enumeration->lookupName(value) != nullptr,
                values[enumeration].count(value) == 1)
          << value;
    }
    for (const std::string* field : S().fields()) {
      EXPECT_EQ(enumeration->lookupValue(*field).has_value(),
                names[enumeration].count(*field) == 1)
          << *field;
    }
    EXPECT_EQ(enumeration->lookupValue(""), std::nullopt);
    // Matching is case-sensitive.
    EXPECT_EQ(enumeration->lookupValue("none"), std::nullopt);
  }
  EXPECT_THAT(capture.entries(), IsEmpty());  // lookups never report
}

TEST(SymbolMapTest, SameTextDifferentEnumerations) {
  EXPECT_EQ(SymbolMap<ch::FeedDirection>::GetValue("LEF"),
            ch::FeedDirection::kLef);
  EXPECT_EQ(SymbolMap<ch::ZDirection>::GetValue("LEF"), ch::ZDirection::kLef);
  // The same text has a different integer in each enumeration: LEF is 0 as a feed direction but 1
  // here, where 0 is NONE.
  EXPECT_EQ(static_cast<int>(SymbolMap<ch::ZDirection>::GetValue("LEF")), 1);
  // "NORMAL" is 0 of all three owners, given any of the three fields.
  for (const std::string* normal :
       {&S().kNormal, &S().kSurfaceNormal, &S().kShapeNormal}) {
    EXPECT_EQ(SymbolMap<ch::SheetOrder>::GetValue(*normal),
              ch::SheetOrder::kNormal);
    EXPECT_EQ(SymbolMap<ch::Surface>::GetValue(*normal), ch::Surface::kNormal);
    EXPECT_EQ(SymbolMap<ch::Shape>::GetValue(*normal), ch::Shape::kNormal);
  }
}

// Expects exactly one entry of any kind in the capture, so a caller needs a fresh capture for each
// failing call.
void ExpectReport(const ScopedLogCapture& capture, const std::string& text,
                  const std::string& function) {
  const std::vector<Entry> entries = capture.entries();
  // Stops this function before entries[0] is read from an empty list; the calling test goes on.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, Entry::Kind::kReport);
  EXPECT_EQ(entries[0].text, text);
  EXPECT_EQ(entries[0].function, function);
  EXPECT_EQ(entries[0].file, "brel_symbols.cpp");
  EXPECT_EQ(entries[0].component, "BREL");
}

// The cases lie just outside the tables: 15 follows the last staple location, 14; 13 follows the
// last surface, 12; and -1 lies below the first crease value.
TEST(SymbolMapTest, ValueWithoutSymbolIsReported) {
  const struct {
    const Enumeration& enumeration;
    std::int32_t value;
    std::string message;
  } errors[] = {
      {kStapleLocation, 15,
       "The chi interface does not support this value "
       "[type=kelv::iface::ch::StapleLocation, value=15]"},
      {kSurface, 13,
       "The chi interface does not support this value "
       "[type=kelv::iface::ch::Surface, value=13]"},
      {kCrease, -1,
       "The chi interface does not support this value "
       "[type=kelv::iface::ch::Crease, value=-1]"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.message);
    ScopedLogCapture capture;
    const std::string& name = e.enumeration.getName(e.value);
    // The address shows that the shared placeholder is returned, not a temporary.
    EXPECT_EQ(&name, &S().noSymbol());
    EXPECT_EQ(name, "");
    ExpectReport(capture, e.message, "kelv::dorvani::brel::SymbolMap::GetName");
  }
  ScopedLogCapture capture;
  // Returns null where GetName gives the placeholder, yet the report still names GetName as its
  // function.
  EXPECT_EQ(SymbolMap<ch::Fold>::GetNameOrReport(ch::Fold(11)), nullptr);
  ExpectReport(capture,
               "The chi interface does not support this value "
               "[type=kelv::iface::ch::Fold, value=11]",
               "kelv::dorvani::brel::SymbolMap::GetName");
}

// The cases are a symbol only other enumerations own (MIXED, NONE), a wrong case, an empty name,
// and a name with a zero inside. The last needs the s suffix to keep its 11 characters: a
// comparison that stopped at the zero would see Z_FOLD alone.
TEST(SymbolMapTest, SymbolWithoutValueIsReported) {
  const struct {
    const Enumeration& enumeration;
    std::string name;
    std::string message;
  } errors[] = {
      {kSheetOrder, "MIXED",
       "The chi interface does not support this value "
       "[type=kelv::iface::ch::SheetOrder, name=MIXED]"},
      {kCrease, "NONE",
       "The chi interface does not support this value "
       "[type=kelv::iface::ch::Crease, name=NONE]"},
      {kFold, "z_fold",
       "The chi interface does not support this value "
       "[type=kelv::iface::ch::Fold, name=z_fold]"},
      {kResolution, "",
       "The chi interface does not support this value "
       "[type=kelv::iface::ch::Resolution, name=]"},
      {kFold, "Z_FOLD\0junk"s,
       "The chi interface does not support this value "
       "[type=kelv::iface::ch::Fold, name=Z_FOLD\0junk]"s},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.message);
    ScopedLogCapture capture;
    // No pair has the value -1, so it cannot be mistaken for a translation.
    EXPECT_EQ(e.enumeration.getValue(e.name), -1);  // kNoValue
    ExpectReport(capture, e.message,
                 "kelv::dorvani::brel::SymbolMap::GetValue");
  }
  EXPECT_EQ(SymbolMap<ch::SheetOrder>::kNoValue, ch::SheetOrder(-1));
  ScopedLogCapture capture;
  EXPECT_EQ(SymbolMap<ch::SheetOrder>::GetValueOrReport("MIXED"), std::nullopt);
  EXPECT_THAT(capture.reports(),
              ElementsAre("The chi interface does not support this value "
                          "[type=kelv::iface::ch::SheetOrder, name=MIXED]"));
}

// A bool has no spare value for failure, so GetValue gives false both for "FALSE" and for an
// unknown text. Only the report, or the empty result of LookupValue and GetValueOrReport, tells
// the two apart.
TEST(SymbolMapTest, Booleans) {
  ScopedLogCapture capture;
  EXPECT_EQ(&SymbolMap<bool>::GetName(true), &S().kTrue);
  EXPECT_EQ(&SymbolMap<bool>::GetName(false), &S().kFalse);
  EXPECT_EQ(SymbolMap<bool>::GetNameOrReport(true), &S().kTrue);
  EXPECT_TRUE(SymbolMap<bool>::GetValue("TRUE"));
  EXPECT_FALSE(SymbolMap<bool>::GetValue(std::string("FALSE")));
  EXPECT_EQ(SymbolMap<bool>::LookupValue("TRUE"), true);
  EXPECT_EQ(SymbolMap<bool>::LookupValue("FALSE"), false);
  EXPECT_EQ(SymbolMap<bool>::LookupValue("true"), std::nullopt);
  EXPECT_THAT(capture.entries(), IsEmpty());

  for (const std::string& name :
       {"true"s, "TRUE "s, ""s, "1"s, "YES"s, "TRUE\0x"s}) {
    SCOPED_TRACE(name);
    ScopedLogCapture errors;
    EXPECT_FALSE(SymbolMap<bool>::GetValue(name));
    EXPECT_EQ(SymbolMap<bool>::GetValueOrReport(name), std::nullopt);
    const std::string message =
        "The chi interface does not support this value [type=boolean, name=" +
        name + "]";
    // One message from each of the two calls above, with identical text.
    EXPECT_THAT(errors.reports(), ElementsAre(message, message));
    EXPECT_EQ(errors.entries()[0].function,
              "kelv::dorvani::brel::SymbolMap::GetValue");
  }
}

// The tables are read from any number of threads at once, without a lock.
TEST(SymbolMapTest, TranslationsRunConcurrently) {
  // Filled before the threads start and only read afterwards, so sharing it needs no lock.
  ch::DeliverSet deliverSet;
  deliverSet.setFold(ch::Fold::kGateFold);
  deliverSet.setOutputLocation("SORTER_BIN7");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // Four threads of 20 rounds over 104 pairs make 8320 translations in each direction.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        for (const Pair& pair : Pairs()) {
          if (&pair.enumeration.getName(pair.value) != &pair.symbol ||
              pair.enumeration.getValue(pair.symbol) != pair.value) {
            ++wrong;
          }
        }
        const std::string* symbol = nullptr;
        // The order matters: symbol is compared only after its getter has succeeded, and the
        // second getter then overwrites it. The expected pointers are the singleton's strings, not
        // the text stored in the deliver set.
        if (!DeliverSetMap::GetSymbolicValue(deliverSet, "output_location",
                                             symbol) ||
            symbol != S().lookup("SORTER_BIN7") ||
            !DeliverSetMap::GetSymbolicValue(deliverSet, "fold", symbol) ||
            symbol != &S().kGateFold) {
          ++wrong;
        }
      }
    });
  }
  // The threads hold references to locals of this test, so they must end before it returns and
  // before the count is read.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kelv::dorvani::brel
