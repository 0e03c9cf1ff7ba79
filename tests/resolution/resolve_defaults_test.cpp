// The resolve defaults on a detector double: which default each attribute
// gets, what a missing or wrong-kind attribute leaves, output_location's
// trays, and the media-size predicates.

#include "brel_resolve_defaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brel_mocks.h"
#include "iface/log/log_capture.h"
#include "resolution_doubles.h"

namespace kelv::testing {
namespace {

using ::kelv::dorvani::brel::ResolveDefaults;
using ::kelv::iface::log::Entry;
using ::kelv::iface::log::ScopedLogCapture;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Return;
using ::testing::StrictMock;

using Getter = std::shared_ptr<brel::IPredicate> (ResolveDefaults::*)() const;

// One default of the table: its attribute, getter, and the symbols or
// ranges it allows.
struct DefaultCase {
  const char* attribute;
  // A pointer to member, so that one loop over the table can call each getter on any
  // ResolveDefaults.
  Getter getter;
  Strings symbols;
  // Just one of symbols and ranges is filled per row. Empty ranges therefore mark a symbolic
  // attribute, and the wrong-kind test depends on that to declare the opposite kind.
  Ranges ranges;
  // The full report, spelled out because it cannot be derived from the attribute: for shape,
  // trim_amount_width and trim_amount_height the text says custom_shape, trimming_width and
  // trimming_height.
  const char* wrongKind;
};

// Row order is part of the expectations: construction must ask for the attributes in this order
// and report in it. The symbols and ranges hold for the catalog that everyAttribute() declares.
const std::vector<DefaultCase>& Table() {
  static const std::vector<DefaultCase> table = {
      {"output_location",
       &ResolveDefaults::getOutputLocation,
       {"PRINTER_TOP", "STAPLER_1_TRAY", "STACKER_1_TRAY1"},
       {},
       "Attribute output_location is not symbolic."},
      {"feed_direction",
       &ResolveDefaults::getFeedDirection,
       {"LEF", "SEF"},
       {},
       "Attribute feed_direction is not symbolic."},
      {"header_direction",
       &ResolveDefaults::getHeaderDirection,
       {"UP", "DOWN"},
       {},
       "Attribute header_direction is not symbolic."},
      {"stack_method",
       &ResolveDefaults::getStackMethod,
       {"NONE"},
       {},
       "Attribute stack_method is not symbolic."},
      {"face_direction",
       &ResolveDefaults::getFaceDirection,
       {"DOWN", "UP"},
       {},
       "Attribute face_direction is not symbolic."},
      {"sheet_order",
       &ResolveDefaults::getSheetOrder,
       {"NORMAL", "REVERSE"},
       {},
       "Attribute sheet_order is not symbolic."},
      {"resolution",
       &ResolveDefaults::getResolution,
       {"600x600"},
       {},
       "Attribute resolution is not symbolic."},
      {"staple",
       &ResolveDefaults::getStaple,
       {"NONE"},
       {},
       "Attribute staple is not symbolic."},
      {"staple_location",
       &ResolveDefaults::getStapleLocation,
       {"NONE"},
       {},
       "Attribute staple_location is not symbolic."},
      {"perfect_bound",
       &ResolveDefaults::getPerfectBound,
       {"NONE"},
       {},
       "Attribute perfect_bound is not symbolic."},
      {"bind_location",
       &ResolveDefaults::getBindLocation,
       {"NONE"},
       {},
       "Attribute bind_location is not symbolic."},
      {"fold",
       &ResolveDefaults::getFold,
       {"NONE"},
       {},
       "Attribute fold is not symbolic."},
      {"punch",
       &ResolveDefaults::getPunch,
       {"NONE"},
       {},
       "Attribute punch is not symbolic."},
      {"punch_location",
       &ResolveDefaults::getPunchLocation,
       {"NONE"},
       {},
       "Attribute punch_location is not symbolic."},
      {"crease",
       &ResolveDefaults::getCrease,
       {"CREASE_OFF"},
       {},
       "Attribute crease is not symbolic."},
      {"media_weight",
       &ResolveDefaults::getMediaWeight,
       {},
       {{80, 80}},
       "Attribute media_weight is not numeric."},
      {"surface",
       &ResolveDefaults::getSurface,
       {"NORMAL"},
       {},
       "Attribute surface is not symbolic."},
      {"mirror",
       &ResolveDefaults::getMirror,
       {"FALSE"},
       {},
       "Attribute mirror is not symbolic."},
      {"shape",
       &ResolveDefaults::getShape,
       {"NORMAL"},
       {},
       "Attribute custom_shape is not symbolic."},
      {"trimming",
       &ResolveDefaults::getTrimming,
       {"NONE"},
       {},
       "Attribute trimming is not symbolic."},
      {"trim_amount_width",
       &ResolveDefaults::getTrimAmountWidth,
       {},
       {{0, 0}},
       "Attribute trimming_width is not numeric."},
      {"trim_amount_height",
       &ResolveDefaults::getTrimAmountHeight,
       {},
       {{0, 0}},
       "Attribute trimming_height is not numeric."},
      {"saddle_press",
       &ResolveDefaults::getSaddlePress,
       {"FALSE"},
       {},
       "Attribute saddle_press is not symbolic."},
      {"plexity",
       &ResolveDefaults::getPlexity,
       {"SIMPLEX"},
       {},
       "Attribute plexity is not symbolic."},
  };
  return table;
}

class ResolveDefaultsTest : public ::testing::Test {
 protected:
  // The constructor reads the attributes at once, so whatever a test wants in the fixed defaults
  // must be declared before this call.
  std::shared_ptr<ResolveDefaults> build() {
    return std::make_shared<ResolveDefaults>(catalog_.detector());
  }

  // getMediaSize of `defaults` for a width and height.
  struct Media {
    std::shared_ptr<brel::INumericPredicate> width;
    std::shared_ptr<brel::INumericPredicate> height;
  };
  // getMediaSize() writes through its last two parameters; a null member of the result means that
  // no predicate was built for that dimension.
  static Media mediaSize(const ResolveDefaults& defaults, std::int32_t width,
                         std::int32_t height) {
    Media media;
    defaults.getMediaSize(width, height, media.width, media.height);
    return media;
  }

  DetectorDouble catalog_;
};

TEST_F(ResolveDefaultsTest, EveryAttributeGetsItsDefaultInTheCatalogsKind) {
  catalog_.everyAttribute();
  ScopedLogCapture capture;
  const auto defaults = build();
  EXPECT_THAT(capture.reports(), IsEmpty());
  for (const DefaultCase& row : Table()) {
    SCOPED_TRACE(row.attribute);
    const std::shared_ptr<brel::IPredicate> predicate =
        ((*defaults).*row.getter)();
    ASSERT_NE(predicate, nullptr);
    EXPECT_EQ(predicate->getAttributeName(), row.attribute);
    EXPECT_EQ(SymbolsOf(predicate), row.symbols);
    EXPECT_EQ(RangesOf(predicate), row.ranges);
    // The lookup by name must return the very object the getter does, not an equal copy.
    EXPECT_EQ(defaults->getDefault(row.attribute), predicate);
  }
  // A media size has no fixed default: its predicates depend on the client's size and are made per
  // request by getMediaSize(), so the lookup has nothing to return for these names.
  EXPECT_EQ(defaults->getDefault("media_size"), nullptr);
  EXPECT_EQ(defaults->getDefault("media_width"), nullptr);
}

TEST_F(ResolveDefaultsTest, AsksTheCatalogForTheAttributesInTableOrder) {
  // A strict mock fails on a call without an expectation, so this also shows that construction
  // does not ask for media_width or media_height.
  auto detector = MakeStrict<MockDetector>();
  {
    InSequence order;
    for (const DefaultCase& row : Table()) {
      // Null for each attribute also shows that a missing one does not stop the constructor from
      // asking for the next.
      EXPECT_CALL(*detector, getAttribute(std::string(row.attribute)))
          .WillOnce(Return(nullptr));
    }
  }
  ResolveDefaults defaults(detector);
}

TEST_F(ResolveDefaultsTest, AMissingAttributeLeavesItsDefaultEmptyUnreported) {
  catalog_.everyAttribute();
  catalog_.remove("fold");
  catalog_.remove("media_weight");
  ScopedLogCapture capture;
  const auto defaults = build();
  EXPECT_THAT(capture.reports(), IsEmpty());
  EXPECT_EQ(defaults->getFold(), nullptr);
  EXPECT_EQ(defaults->getMediaWeight(), nullptr);
  EXPECT_NE(defaults->getPunch(), nullptr);

  // A nice mock without actions returns an empty pointer for each attribute, which must leave the
  // getters of the table null rather than fail.
  const ResolveDefaults none(MakeNice<MockDetector>());  // knows nothing
  for (const DefaultCase& row : Table()) {
    EXPECT_EQ(((none).*row.getter)(), nullptr) << row.attribute;
  }
}

TEST_F(ResolveDefaultsTest, AnAttributeOfTheWrongKindIsReportedAndLeftEmpty) {
  std::vector<std::string> expected;
  for (const DefaultCase& row : Table()) {
    // Each row is declared as the other kind: fold becomes numeric from 0 to 10, media_weight the
    // symbol NONE.
    if (row.ranges.empty()) {
      catalog_.numeric(row.attribute, 0, 10);
    } else {
      catalog_.symbolic(row.attribute, {"NONE"});
    }
    expected.push_back(row.wrongKind);
  }
  // Replaces the numeric plexity declared in the loop; the expected text for that row stays the
  // same.
  catalog_.neither("plexity");  // a view of neither kind reports the same
  ScopedLogCapture capture;
  const auto defaults = build();
  // One report per row, in table order, so a wrong kind in one attribute must not keep the later
  // ones from being looked at.
  EXPECT_THAT(capture.reports(), ElementsAreArray(expected));
  for (const DefaultCase& row : Table()) {
    EXPECT_EQ(((*defaults).*row.getter)(), nullptr) << row.attribute;
  }
  const std::vector<Entry> entries = capture.entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].function,
            "kelv::dorvani::brel::ResolveDefaults::ResolveDefaults");
  EXPECT_EQ(entries[0].file, "brel_resolve_defaults.cpp");
  EXPECT_EQ(entries[0].component, "BREL");
}

TEST_F(ResolveDefaultsTest, OutputLocationTakesTheValidTraysLastIndexFirst) {
  // The second list names the trays to leave out. From the last index down, 4 is STACKER_1_TRAY1,
  // 3 is excluded, 2 is PRINTER_TOP, 1 is excluded and 0 is STACKER_1_TRAY1 again; the repeated
  // tray is kept, not merged.
  catalog_.symbolic("output_location",
                    {"STACKER_1_TRAY1", "STACKER_2_TRAY1", "PRINTER_TOP",
                     "STAPLER_1_TRAY", "STACKER_1_TRAY1"},
                    {"STACKER_2_TRAY1", "STAPLER_1_TRAY"});
  EXPECT_EQ(SymbolsOf(build()->getOutputLocation()),
            Strings({"STACKER_1_TRAY1", "PRINTER_TOP", "STACKER_1_TRAY1"}));

  DetectorDouble empty;
  // With its only tray excluded the predicate exists but allows nothing, which differs from the
  // null left by a missing attribute.
  empty.symbolic("output_location", {"STACKER_1_TRAY1"}, {"STACKER_1_TRAY1"});
  const ResolveDefaults defaults(empty.detector());
  ASSERT_NE(defaults.getOutputLocation(), nullptr);
  EXPECT_THAT(SymbolsOf(defaults.getOutputLocation()), IsEmpty());
}

TEST_F(ResolveDefaultsTest, TheDetectorIsHeldWeakly) {
  auto detector = std::make_shared<::testing::NiceMock<MockDetector>>();
  const ResolveDefaults defaults(detector);
  EXPECT_EQ(defaults.getDetector(), detector);
  // Gives up the last owning reference. If the defaults owned the detector too, a cache of them
  // would keep it alive after the catalog let it go.
  detector.reset();
  EXPECT_EQ(defaults.getDetector(), nullptr);
}

TEST_F(ResolveDefaultsTest, MediaSizeAllowsTheReplacementAndTheCurrentSize) {
  catalog_.numeric("media_width", 1000, 5000)
      .numeric("media_height", 1000, 5000);
  const auto defaults = build();
  struct Case {
    std::int32_t width, height;
    Ranges widthRanges, heightRanges;
  };
  // The replacement of 2100 by 2970 comes first and the current size second. For 2100 by 4200 the
  // width range {2100, 2100} is repeated rather than merged, so position 0 in both lists is 2100
  // by 2970 and position 1 is 2100 by 4200.
  const Case cases[] = {
      {-1, -1, {{2100, 2100}}, {{2970, 2970}}},
      {2970, 2100, {{2100, 2100}, {2970, 2970}}, {{2970, 2970}, {2100, 2100}}},
      {0, 0, {{2100, 2100}}, {{2970, 2970}}},  // only sizes above 0 count
      {2100, 4200, {{2100, 2100}, {2100, 2100}}, {{2970, 2970}, {4200, 4200}}},
  };
  ScopedLogCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    const Media media = mediaSize(*defaults, c.width, c.height);
    EXPECT_EQ(RangesOf(media.width), c.widthRanges);
    EXPECT_EQ(RangesOf(media.height), c.heightRanges);
    EXPECT_EQ(media.width->getAttributeName(), "media_width");
    EXPECT_EQ(media.height->getAttributeName(), "media_height");
  }
  // Each request gets predicates of its own.
  EXPECT_NE(mediaSize(*defaults, -1, -1).width,
            mediaSize(*defaults, -1, -1).width);
  EXPECT_THAT(capture.reports(), IsEmpty());
}

TEST_F(ResolveDefaultsTest, MediaSizeReportsWhatIsMissingAndBuildsTheRest) {
  struct Case {
    const char* label;
    std::function<void(DetectorDouble&)> declare;
    bool width, height;  // which predicates are built
    Strings reports;
  };
  // A missing pair is silent, a single missing dimension is reported by way of the one that
  // exists, and a wrong kind gets its own report instead: a symbolic width beside a numeric height
  // gives one report, and the height is still built.
  const Case errors[] = {
      {"neither dimension", [](DetectorDouble&) {}, false, false, {}},
      {"width only",
       [](DetectorDouble& d) { d.numeric("media_width", 0, 5000); },
       true,
       false,
       {"Attribute media width exists, but not media height."}},
      {"height only",
       [](DetectorDouble& d) { d.numeric("media_height", 0, 5000); },
       false,
       true,
       {"Attribute media height exists, but not media width."}},
      {"symbolic width",
       [](DetectorDouble& d) {
         d.symbolic("media_width", {"A4"}).numeric("media_height", 0, 5000);
       },
       false,
       true,
       {"Attribute media width is not numeric."}},
      {"width and height of neither kind",
       [](DetectorDouble& d) {
         d.neither("media_width").neither("media_height");
       },
       false,
       false,
       {"Attribute media width is not numeric.",
        "Attribute media height is not numeric."}},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.label);
    DetectorDouble catalog;
    c.declare(catalog);
    const ResolveDefaults defaults(catalog.detector());
    // Opened after construction, so it holds only what getMediaSize() reports.
    ScopedLogCapture capture;
    const Media media = mediaSize(defaults, 2970, 2100);
    EXPECT_EQ(capture.reports(), c.reports);
    EXPECT_EQ(media.width != nullptr, c.width);
    EXPECT_EQ(media.height != nullptr, c.height);
    if (c.width) {
      EXPECT_EQ(RangesOf(media.width), Ranges({{2100, 2100}, {2970, 2970}}));
    }
    if (c.height) {
      EXPECT_EQ(RangesOf(media.height), Ranges({{2970, 2970}, {2100, 2100}}));
    }
  }
}

// The media attributes depend on the detector alone: the catalog is asked
// for them once, and every request still makes the reports they call for.
TEST_F(ResolveDefaultsTest, MediaAttributesAreAskedForOnceAndReportedEachTime) {
  // Only the width is declared, which gives each request the same complaint to repeat.
  catalog_.numeric("media_width", 1000, 5000);
  const auto defaults = build();
  // Set after build(), so the one allowed call is the one getMediaSize() makes. The three requests
  // below must share it, and the missing height must be remembered just like the width that was
  // found.
  EXPECT_CALL(*catalog_.detector(), getAttribute(std::string("media_width")))
      .Times(1);
  EXPECT_CALL(*catalog_.detector(), getAttribute(std::string("media_height")))
      .Times(1);
  // The -1 in the middle shows that the attributes are kept but not the predicates: its only range
  // is {2100, 2100}, and the last request has 2970 back.
  for (const std::int32_t width : {2970, -1, 2970}) {
    SCOPED_TRACE(width);
    ScopedLogCapture capture;
    const Media media = mediaSize(*defaults, width, -1);
    EXPECT_THAT(capture.reports(),
                ElementsAre("Attribute media width exists, but not media "
                            "height."));
    EXPECT_EQ(RangesOf(media.width), width > 0
                                         ? Ranges({{2100, 2100}, {2970, 2970}})
                                         : Ranges({{2100, 2100}}));
    EXPECT_EQ(media.height, nullptr);
  }
}

TEST_F(ResolveDefaultsTest, MediaSizeOfAnExpiredDetectorIsReportedAndEmpty) {
  auto detector = MakeStrict<MockDetector>();
  EXPECT_CALL(*detector, getAttribute(_)).WillRepeatedly(Return(nullptr));
  const ResolveDefaults defaults(detector);
  // The detector goes before the first size request, so getMediaSize() cannot fetch the media
  // attributes and returns neither predicate, not even for the replacement size.
  detector.reset();
  ScopedLogCapture capture;
  const Media media = mediaSize(defaults, 2100, 2970);
  EXPECT_THAT(capture.reports(), ElementsAre("Detector is expired."));
  EXPECT_EQ(capture.entries()[0].function,
            "kelv::dorvani::brel::ResolveDefaults::getMediaSize");
  EXPECT_EQ(media.width, nullptr);
  EXPECT_EQ(media.height, nullptr);
}

TEST_F(ResolveDefaultsTest, AcceptsAMediaChangeOnlyToTheReplacementSize) {
  // The defaults hold the detector weakly and nothing here keeps the mock, so it has expired by
  // the time the cases run: the decision does not need a detector.
  const ResolveDefaults defaults(MakeNice<MockDetector>());
  const auto a4Width = NumView("media_width", {{2100, 2100}});
  const auto a3Width = NumView("media_width", {{2970, 2970}});
  const auto a4Height = NumView("media_height", {{2970, 2970}});
  const auto a3Height = NumView("media_height", {{4200, 4200}});
  struct Case {
    std::shared_ptr<brel::INumericPredicate> width, height;
    bool accepted;
  };
  // Null stands for a dimension that does not change and is accepted. Each given dimension must
  // match by itself: a height of 4200 is refused even without a width.
  const Case cases[] = {
      {nullptr, nullptr, true},   {a4Width, nullptr, true},
      {nullptr, a4Height, true},  {a4Width, a4Height, true},
      {a3Width, a4Height, false}, {a4Width, a3Height, false},
      {nullptr, a3Height, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(defaults.acceptsMediaSizeChange(cases[i].width, cases[i].height),
              cases[i].accepted)
        << "case " << i;
  }

  // The height is not asked once the width fails.
  auto height = MakeStrict<MockNumericPredicate>();
  EXPECT_FALSE(defaults.acceptsMediaSizeChange(a3Width, height));
}

TEST_F(ResolveDefaultsTest, SelectsTheReplacementSizeWhateverItIsGiven) {
  const ResolveDefaults defaults(MakeNice<MockDetector>());
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The offered predicates and the current size of 2970 by 4200 have no influence; 2100 by 2970 is
  // written regardless.
  defaults.selectMediaSize(NumView("media_width", {{2970, 2970}}),
                           NumView("media_height", {{4200, 4200}}), 2970, 4200,
                           width, height);
  EXPECT_EQ(width, 2100);
  EXPECT_EQ(height, 2970);
  // Cleared so that the values left by the first call cannot pass the second check.
  width = height = -1;
  defaults.selectMediaSize(nullptr, nullptr, -1, -1, width, height);
  EXPECT_EQ(width, 2100);
  EXPECT_EQ(height, 2970);
}

}  // namespace
}  // namespace kelv::testing
