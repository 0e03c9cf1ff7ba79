#include "brel_symbols.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "brel_trays.h"
#include "iface/ch/trays.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;
using ::kelv::iface::log::Entry;
using ::kelv::iface::log::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Symbols& S() { return Symbols::Instance(); }

// The 1-based table position of `field`, or 0.
std::size_t PositionOf(const std::string* field) {
  const auto& fields = S().fields();
  const auto found = std::find(fields.begin(), fields.end(), field);
  return found == fields.end() ? 0 : (found - fields.begin()) + 1;
}

// The row of the tray `id` in the host's list.
std::size_t RowOf(std::string_view id) {
  for (std::size_t row = 0; row < ch::kTrayCount; ++row) {
    if (ch::kTrays[row].id == id) return row;
  }
  ADD_FAILURE() << "no tray " << id;
  return 0;
}

TEST(SymbolsTest, FindReturnsTheCanonicalField) {
  const struct {
    std::string text;
    const std::string* field;
  } cases[] = {
      {"NORMAL", &S().kNormal},  // the sheet order's, not the surface's
      {"BOTH", &S().kBoth},
      {"Z_FOLD", &S().kZFold},
      {"600x600", &S().k600x600},
      {"600x1200", &S().k600x1200},
      {"media_width", &S().kMediaWidth},
      {"media_size", &S().kMediaSize},
      {"mirror", &S().kMirror},
      {"CREASE_OFF", &S().kCreaseOff},
      {"STACKER_1_TRAY1", &S().tray(RowOf("STACKER_1_TRAY1"))},
  };
  ScopedLogCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(&S().find(c.text), c.field);
    EXPECT_EQ(&S().find(std::string(c.text)), c.field);  // a copy of the text
    EXPECT_EQ(S().lookup(c.text), c.field);
    EXPECT_EQ(S().findOrReport(c.text), c.field);
  }
  EXPECT_THAT(capture.reports(), IsEmpty());
}

TEST(SymbolsTest, UnknownTextIsReportedAndYieldsNoSymbol) {
  const std::string errors[] = {
      "both",         // case-sensitive
      "Normal",       //
      "",             // empty
      "NORMAL ",      // whole text only
      "NORM",         // no prefix match
      "MEDIA_WIDTH",  //
      "stacker_1_tray1",
      // A known tray followed by more text is unknown, and the report names
      // the whole text, not the tray before the NUL.
      std::string("STAPLER_1_TRAY\0junk", 19),
      std::string("\0BOTH", 5),
  };
  for (const std::string& text : errors) {
    SCOPED_TRACE(text);
    ScopedLogCapture capture;
    EXPECT_EQ(S().lookup(text), nullptr);
    EXPECT_THAT(capture.entries(), IsEmpty());  // lookup never reports

    EXPECT_EQ(S().findOrReport(text), nullptr);
    const std::string& found = S().find(text);
    EXPECT_EQ(&found, &S().noSymbol());
    EXPECT_EQ(found, "");
    EXPECT_EQ(PositionOf(&found), 0u);
    const std::vector<Entry> entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const Entry& entry : entries) {
      EXPECT_EQ(entry.kind, Entry::Kind::kReport);
      EXPECT_EQ(entry.text, "Unknown symbol [value=" + text + "].");
      EXPECT_EQ(entry.function, "kelv::dorvani::brel::Symbols::find");
      EXPECT_EQ(entry.file, "brel_symbols.cpp");
      EXPECT_EQ(entry.component, "BREL");
      EXPECT_EQ(entry.severity, 1);
      EXPECT_EQ(entry.code, 11504);
    }
  }
}

TEST(SymbolsTest, IndexKeepsTheFirstFieldOfEachText) {
  const auto& fields = S().fields();
  ASSERT_EQ(fields.size(), 178u);
  std::set<std::string> texts;
  for (const std::string* field : fields) {
    SCOPED_TRACE(*field);
    texts.insert(*field);
    const std::string* found = S().lookup(*field);
    if (field == &S().kSurfaceNormal || field == &S().kShapeNormal) {
      EXPECT_EQ(found, &S().kNormal);
    } else {
      EXPECT_EQ(found, field);
    }
  }
  EXPECT_EQ(texts.size(), 176u);

  // The three "NORMAL" fields are distinct objects at their own positions.
  EXPECT_EQ(PositionOf(&S().kNormal), 44u);
  EXPECT_EQ(PositionOf(&S().kSurfaceNormal), 158u);
  EXPECT_EQ(PositionOf(&S().kShapeNormal), 173u);
  EXPECT_EQ(S().kSurfaceNormal, "NORMAL");
  EXPECT_EQ(S().kShapeNormal, "NORMAL");
  EXPECT_EQ(PositionOf(&S().kFalse), 16u);
  EXPECT_EQ(PositionOf(&S().kTrue), 117u);
  EXPECT_EQ(PositionOf(&S().k600x600), 55u);
  EXPECT_EQ(PositionOf(&S().kBindLocation), 121u);
  EXPECT_EQ(PositionOf(&S().kTrimming), 157u);
  EXPECT_EQ(PositionOf(&S().kMirror), 178u);
}

// The index lands on one entry and compares it with the whole text: every
// text with one byte changed to any byte the table uses (or NUL), cut short
// or made longer is found only when it is another field's text, and then as
// that field.
TEST(SymbolsTest, NearMissesAreFoundOnlyAsTheFieldsTheyAre) {
  std::map<std::string, const std::string*> first;  // text -> its first field
  std::set<char> bytes{'\0'};
  for (const std::string* field : S().fields()) {
    first.emplace(*field, field);
    bytes.insert(field->begin(), field->end());
  }
  auto expected = [&](const std::string& text) -> const std::string* {
    const auto found = first.find(text);
    return found == first.end() ? nullptr : found->second;
  };
  for (const auto& [text, field] : first) {
    SCOPED_TRACE(text);
    EXPECT_EQ(S().positionOf(text), PositionOf(field) - 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::string changed = text;
      for (const char byte : bytes) {
        changed[i] = byte;
        ASSERT_EQ(S().lookup(changed), expected(changed)) << "byte " << i;
      }
    }
    const std::string shorter = text.substr(0, text.size() - 1);
    EXPECT_EQ(S().lookup(shorter), expected(shorter));
    EXPECT_EQ(S().lookup(text + "_"), nullptr);
    EXPECT_EQ(S().lookup(text + std::string(1, '\0')), nullptr);
  }
  EXPECT_EQ(S().lookup(std::string(40, 'A')), nullptr);  // longer than any
  EXPECT_EQ(S().positionOf("nothing"), Symbols::kNoPosition);
  // Texts that share their first and last eight bytes.
  EXPECT_EQ(S().lookup("STAPLER_2_BOOKLET"),
            &S().tray(RowOf("STAPLER_2_BOOKLET")));
  EXPECT_EQ(S().lookup("STAPLER_4_BOOKLET"), nullptr);
}

TEST(SymbolsTest, FieldsFallIntoValuesAttributeNamesAndTrays) {
  std::set<std::size_t> trayPositions;
  for (std::size_t row = 0; row < ch::kTrayCount; ++row) {
    trayPositions.insert(PositionOf(&S().tray(row)));
  }
  std::set<std::size_t> expectedTrays;
  for (const auto& [first, last] : {std::pair{6, 9},
                                    {12, 13},
                                    {18, 21},
                                    {24, 29},
                                    {39, 42},
                                    {51, 54},
                                    {66, 109}}) {
    for (int p = first; p <= last; ++p) expectedTrays.insert(p);
  }
  EXPECT_EQ(trayPositions, expectedTrays);

  std::set<std::size_t> namePositions;
  for (std::size_t p = 1; p <= 178; ++p) {
    if (std::islower(static_cast<unsigned char>((*S().fields()[p - 1])[0]))) {
      namePositions.insert(p);
    }
  }
  std::set<std::size_t> expectedNames{171, 172, 178};
  for (std::size_t p = 121; p <= 157; ++p) expectedNames.insert(p);
  EXPECT_EQ(namePositions, expectedNames);
  EXPECT_EQ(178 - expectedTrays.size() - expectedNames.size(), 70u);
}

// Where the table is in byte order (positions 1-54 and 59-120), every field
// sorts after the one before it, tray identifiers included, so that building
// the index appends at its end.
TEST(SymbolsTest, TrayIdentifiersSortIntoTheirSlots) {
  const auto& fields = S().fields();
  std::vector<const std::string*> ordered(fields.begin(), fields.begin() + 54);
  ordered.insert(ordered.end(), fields.begin() + 58, fields.begin() + 120);
  for (std::size_t i = 1; i < ordered.size(); ++i) {
    EXPECT_LT(*ordered[i - 1], *ordered[i]) << "at " << i;
  }
}

TEST(TraysTest, IdentifiersHaveTheDeviceForm) {
  const std::regex form("([A-Z0-9]+)(_[1-3])?_[A-Z]+[0-9]?");
  std::set<std::string_view> ids;
  for (std::size_t row = 0; row < ch::kTrayCount; ++row) {
    const ch::Tray& tray = ch::kTrays[row];
    SCOPED_TRACE(std::string(tray.id));
    std::match_results<std::string_view::const_iterator> match;
    ASSERT_TRUE(std::regex_match(tray.id.begin(), tray.id.end(), match, form));
    EXPECT_EQ(match[1].str(), tray.module);
    EXPECT_EQ(S().tray(row), tray.id);  // one text, one field
    EXPECT_EQ(S().lookup(tray.id), &S().tray(row));
    ids.insert(tray.id);
  }
  EXPECT_EQ(ids.size(), ch::kTrayCount);
}

// The rank of the tray `id`, 0 for an unranked one.
int RankOf(std::string_view id) {
  for (const TrayRank& ranked : kOutputRanks) {
    if (ranked.tray == id) return ranked.rank;
  }
  return 0;
}

TEST(TraysTest, OutputRanks) {
  std::map<int, int> countPerRank;
  std::vector<std::string_view> unranked;
  for (std::size_t row = 0; row < ch::kTrayCount; ++row) {
    const ch::Tray& tray = ch::kTrays[row];
    const int rank = RankOf(tray.id);
    ++countPerRank[rank];
    if (rank == 0) unranked.push_back(tray.id);
    // Every ranked key names a tray field of the table.
    const std::string* field = S().lookup(tray.id);
    ASSERT_NE(field, nullptr) << tray.id;
    EXPECT_EQ(field, &S().tray(row));
  }
  const std::map<int, int> expected{{0, 3},  {1, 12}, {2, 9},  {3, 5},  {4, 2},
                                    {5, 3},  {6, 2},  {7, 3},  {8, 2},  {9, 2},
                                    {10, 2}, {11, 2}, {12, 2}, {13, 2}, {14, 8},
                                    {15, 1}, {16, 7}, {17, 1}};
  EXPECT_EQ(countPerRank, expected);
  EXPECT_EQ(countPerRank.rbegin()->first, kHighestOutputRank);
  EXPECT_THAT(unranked,
              ElementsAre("BYPASS_TRAY", "INSERTER_TRAY1", "INSERTER_TRAY2"));
}

}  // namespace
}  // namespace kelv::dorvani::brel
