// The resolve set with doubles for the settings, detector and resolver: the
// attribute list and its weights, the pricing of candidate predicates, the
// values written in finished mode, the media size, and the reports.

#include "brel_resolveset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brel_deliverset.h"
#include "brel_mocks.h"
#include "brel_resolve_defaults.h"
#include "brel_settings.h"
#include "brel_symbols.h"
#include "iface/ch/records.h"
#include "iface/ch/trays.h"
#include "iface/log/log_capture.h"
#include "resolution_doubles.h"

namespace kelv::testing {
namespace {

namespace ch = ::kelv::iface::ch;
using ::kelv::dorvani::brel::AResolveSet;
using ::kelv::dorvani::brel::ASettings;
using ::kelv::dorvani::brel::DeliverSetMap;
using ::kelv::dorvani::brel::RankTable;
using ::kelv::dorvani::brel::ResolveDefaults;
using ::kelv::dorvani::brel::Symbols;
using ::kelv::iface::log::ScopedLogCapture;
using ::testing::_;
using ::testing::DoAll;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Return;
using ::testing::ReturnRef;
using ::testing::SetArgReferee;
using namespace std::string_literals;

// The attributes a resolution may change, in the order they are read;
// media_size stands for media_width and media_height.
const char* const kListed[] = {"resolution",
                               "output_location",
                               "header_direction",
                               "feed_direction",
                               "stack_method",
                               "face_direction",
                               "sheet_order",
                               "saddle_press",
                               "trimming",
                               "trim_amount_width",
                               "trim_amount_height",
                               "staple",
                               "staple_location",
                               "perfect_bound",
                               "bind_location",
                               "fold",
                               "punch",
                               "punch_location",
                               "crease",
                               "surface",
                               "shape",
                               "mirror",
                               "media_weight",
                               "plexity"};

// One expected trace entry. Attributes that resolve together, such as staple and staple_location,
// carry the same weight, so equal neighbours in a list are intended.
struct Listed {
  std::string name;
  bool queried;
  std::int32_t weight;
};

// Builds the trace texts for a list. The tests compare whole vectors, so wording, order and the
// number of entries must all match what the resolve set traces.
std::vector<std::string> Traces(const std::vector<Listed>& list) {
  std::vector<std::string> traces;
  for (const Listed& entry : list) {
    traces.push_back("Added attribute to resolver [name=" + entry.name +
                     ", queried=" + (entry.queried ? "yes" : "no") +
                     ", weight=" + std::to_string(entry.weight) + "].");
  }
  return traces;
}

// Fixture with a mocked settings object, detector and resolver around a real AResolveSet. A test
// first programs the settings through state(), set(), query() or setNumber(), then calls
// prepare(), and only then adds predicates, because the weights that price them come from the
// preparation.
class ResolveSetTest : public ::testing::Test {
 protected:
  // Starts with settings in which nothing is set or queried. gMock tries the newest matching
  // ON_CALL first, so a test can override these defaults, and its own earlier calls, for single
  // names.
  ResolveSetTest() {
    catalog_.everyAttribute();
    ON_CALL(*catalog_.detector(), createResolver())
        .WillByDefault(Return(resolver_));
    // Keeps the defaults in the order they are handed over, which is how the tests see the list
    // order from the resolver's side.
    ON_CALL(*resolver_, addDefault(_))
        .WillByDefault([this](std::shared_ptr<brel::IPredicate> predicate) {
          handed_.push_back(std::move(predicate));
        });
    // The return value is the state of an attribute: 0 is absent, 1 is set and 2 is queried. The
    // out-parameter is left as the caller passed it.
    ON_CALL(*settings_, getSymbolicValue(_, _)).WillByDefault(Return(0));
    ON_CALL(*settings_, getNumericValue(_, _)).WillByDefault(Return(0));
  }

  // The settings answer `state` for `name`, whichever kind is asked.
  void state(const std::string& name, std::int32_t state) {
    // Both kinds of query are programmed because the helper does not know which one the resolve
    // set uses for the name. Neither action writes a symbol or number, only the state is returned.
    ON_CALL(*settings_, getSymbolicValue(name, _)).WillByDefault(Return(state));
    ON_CALL(*settings_, getNumericValue(name, _)).WillByDefault(Return(state));
  }
  void set(const std::string& name) { state(name, 1); }
  void query(const std::string& name) { state(name, 2); }
  // Unlike state(), this also writes the number through the second argument. It matters for the
  // media size, where the current width and height decide whether a predicate keeps the size.
  void setNumber(const std::string& name, std::int32_t value) {
    ON_CALL(*settings_, getNumericValue(name, _))
        .WillByDefault(DoAll(SetArgReferee<1>(value), Return(1)));
  }
  // The two dimensions are not in kListed, so they are set separately, here to A4 in tenths of a
  // millimetre.
  void setAll() {
    for (const char* name : kListed) set(name);
    setNumber("media_width", 2100);
    setNumber("media_height", 2970);
  }

  // prepareResolver(), keeping its level-3 traces and its reports.
  std::shared_ptr<brel::IResolver> prepare() {
    // Kept in a member so that a test can compare the predicates handed over with those of the
    // same defaults object.
    defaults_ = std::make_shared<ResolveDefaults>(catalog_.detector());
    // The capture has to be open before the call, and its contents are copied out because it ends
    // with this function.
    ScopedLogCapture capture(3);
    auto resolver = set_->prepareResolver(settings_, defaults_);
    traces_ = capture.traces();
    reports_ = capture.reports();
    return resolver;
  }

  // Reads the total cost of the predicates held. A refused getWeight() leaves its argument alone,
  // so a refusal fails the expectation and returns the -1 set here.
  std::int32_t weight() {
    std::int32_t weight = -1;
    EXPECT_TRUE(set_->getWeight(weight));
    return weight;
  }
  // The cost of `predicate` alone; the set holds nothing afterwards.
  std::int32_t costOf(const std::shared_ptr<brel::IPredicate>& predicate) {
    // Gives the cost of one predicate only if the set is empty beforehand, since getWeight()
    // returns the total of everything held.
    set_->addPredicate(predicate);
    const std::int32_t cost = weight();
    set_->removePredicate(predicate);
    return cost;
  }

  // Names of the captured defaults, oldest first. handed_ grows with each preparation, so a test
  // that prepares twice clears it in between.
  std::vector<std::string> handedNames() const {
    std::vector<std::string> names;
    for (const auto& predicate : handed_) {
      names.push_back(predicate->getAttributeName());
    }
    return names;
  }

  DetectorDouble catalog_;
  std::shared_ptr<::testing::NiceMock<MockResolver>> resolver_ =
      MakeNice<MockResolver>();
  std::shared_ptr<::testing::NiceMock<MockSettings>> settings_ =
      MakeNice<MockSettings>();
  std::shared_ptr<ResolveDefaults> defaults_;
  ch::DeliverSet result_;
  // The set writes its resolution through this pointer, so result_ must be declared before set_:
  // it is then constructed first and destroyed last.
  std::shared_ptr<AResolveSet> set_ = std::make_shared<AResolveSet>(&result_);
  std::vector<std::shared_ptr<brel::IPredicate>> handed_;
  std::vector<std::string> traces_;
  std::vector<std::string> reports_;
};

// ---------------------------------------------------------------------------
// The attribute list

TEST_F(ResolveSetTest, WeighsEveryAttributeSetAsAMixedRadixNumber) {
  setAll();
  EXPECT_EQ(prepare(), resolver_);
  EXPECT_THAT(reports_, IsEmpty());
  // A weight is the product of the radices before it: 17 for output_location, 3 for feed_direction
  // and face_direction, 2 for the others. So feed_direction weighs 68 and stack_method 68 * 3 =
  // 204. Related attributes share the integer average of their single weights: the trimming group
  // starts at 4896, and (4896 + 9792 + 19584) / 3 = 11424. The group still uses up all its
  // radices, so the next one starts at 4896 * 8 = 39168, and staple and staple_location average
  // (39168 + 78336) / 2 = 58752.
  EXPECT_EQ(traces_, Traces({{"resolution", false, 1},
                             {"output_location", false, 1},
                             {"header_direction", false, 34},
                             {"feed_direction", false, 68},
                             {"stack_method", false, 204},
                             {"face_direction", false, 408},
                             {"sheet_order", false, 1224},
                             {"saddle_press", false, 2448},
                             {"trimming", false, 11424},
                             {"trim_amount_width", false, 11424},
                             {"trim_amount_height", false, 11424},
                             {"staple", false, 58752},
                             {"staple_location", false, 58752},
                             {"perfect_bound", false, 235008},
                             {"bind_location", false, 235008},
                             {"fold", false, 626688},
                             {"punch", false, 1880064},
                             {"punch_location", false, 1880064},
                             {"crease", false, 5013504},
                             {"surface", false, 37601280},
                             {"shape", false, 37601280},
                             {"mirror", false, 37601280},
                             {"media_weight", false, 37601280},
                             {"plexity", false, 160432128},
                             {"media_size", false, 320864256}}));
}

// The later query() and state() calls override what setAll() programmed. Queried attributes come
// first and so get the smallest weights, which makes them the cheapest to change.
TEST_F(ResolveSetTest, ListsQueriedAttributesFirstAndLeavesAbsentOnesOut) {
  setAll();
  query("output_location");
  query("plexity");
  state("staple", 0);
  state("staple_location", 0);
  prepare();
  // output_location weighs 1 and has radix 17, so plexity weighs 17 and resolution 17 * 2 = 34.
  // With output_location in the queried part, resolution no longer shares a weight with it. The
  // absent staple pair uses up no radix: perfect_bound starts at 9792 * 8 = 78336 and averages
  // with bind_location to 117504.
  EXPECT_EQ(traces_, Traces({{"output_location", true, 1},
                             {"plexity", true, 17},
                             {"resolution", false, 34},
                             {"header_direction", false, 68},
                             {"feed_direction", false, 136},
                             {"stack_method", false, 408},
                             {"face_direction", false, 816},
                             {"sheet_order", false, 2448},
                             {"saddle_press", false, 4896},
                             {"trimming", false, 22848},
                             {"trim_amount_width", false, 22848},
                             {"trim_amount_height", false, 22848},
                             {"perfect_bound", false, 117504},
                             {"bind_location", false, 117504},
                             {"fold", false, 313344},
                             {"punch", false, 940032},
                             {"punch_location", false, 940032},
                             {"crease", false, 2506752},
                             {"surface", false, 18800640},
                             {"shape", false, 18800640},
                             {"mirror", false, 18800640},
                             {"media_weight", false, 18800640},
                             {"media_size", false, 80216064}}));
  // The defaults go to the resolver in list order; media_size as its width
  // and height predicates.
  EXPECT_THAT(
      handedNames(),
      ElementsAre("output_location", "plexity", "resolution",
                  "header_direction", "feed_direction", "stack_method",
                  "face_direction", "sheet_order", "saddle_press", "trimming",
                  "trim_amount_width", "trim_amount_height", "perfect_bound",
                  "bind_location", "fold", "punch", "punch_location", "crease",
                  "surface", "shape", "mirror", "media_weight", "media_width",
                  "media_height"));
  // Compares pointers: the resolver gets the very predicate that the defaults hold.
  EXPECT_EQ(handed_[0], defaults_->getOutputLocation());
}

// Weighing first, as the session does before its lock, reads the settings
// and nothing else: no catalog call, no trace, no report. The preparation
// after it reads them no more and hands over and traces what it does when
// it weighs itself.
TEST_F(ResolveSetTest, WeighingFirstReadsOnlyTheSettingsAndChangesNothing) {
  // The first part records what a preparation without prior weighing traces and hands over, as the
  // yardstick for the second set below.
  setAll();
  query("fold");
  setNumber("media_width", 2970);
  prepare();
  const std::vector<std::string> alone = traces_;
  const std::vector<std::string> handedAlone = handedNames();
  ASSERT_FALSE(alone.empty());
  // Drops the defaults of the first preparation, so that handedNames() at the end shows only those
  // of the second.
  handed_.clear();

  ch::DeliverSet result;
  const auto set = std::make_shared<AResolveSet>(&result);
  const auto detector = catalog_.detector();
  // These two bans hold for weigh() alone. They are verified and cleared before prepareResolver(),
  // which does need the detector; clearing expectations keeps the ON_CALL behaviour in place.
  EXPECT_CALL(*detector, getAttribute(_)).Times(0);
  EXPECT_CALL(*detector, createResolver()).Times(0);
  {
    ScopedLogCapture capture(3);
    set->weigh(*settings_);
    EXPECT_THAT(capture.traces(), IsEmpty());
    EXPECT_THAT(capture.reports(), IsEmpty());
  }
  ::testing::Mock::VerifyAndClearExpectations(detector.get());
  // Settings that would weigh otherwise: a second reading would show.
  for (const char* name : kListed) state(name, 0);
  // kListed does not cover the two dimensions, so they are made absent separately. A preparation
  // that read the settings again would now list nothing.
  state("media_width", 0);
  state("media_height", 0);
  ScopedLogCapture capture(3);
  // defaults_ is the object of the first preparation, so both runs hand over defaults from the
  // same source.
  EXPECT_EQ(set->prepareResolver(settings_, defaults_), resolver_);
  EXPECT_EQ(capture.traces(), alone);
  EXPECT_THAT(capture.reports(), IsEmpty());
  EXPECT_EQ(handedNames(), handedAlone);
}

// The strict mock fails on a call that no expectation covers, and WillOnce fails on a second one.
// Together they require one read per attribute, through the right one of the two methods.
TEST_F(ResolveSetTest, ReadsEachAttributeThroughItsKindOfQuery) {
  auto settings = MakeStrict<MockSettings>();
  for (const char* name : kListed) {
    // Mirrors which listed attributes hold numbers. A new numeric attribute in kListed has to be
    // added here, or the test expects a symbolic read for it.
    const bool numeric = std::string(name).starts_with("trim_amount") ||
                         std::string(name) == "media_weight";
    if (numeric) {
      EXPECT_CALL(*settings, getNumericValue(std::string(name), _))
          .WillOnce(Return(0));
    } else {
      EXPECT_CALL(*settings, getSymbolicValue(std::string(name), _))
          .WillOnce(Return(0));
    }
  }
  EXPECT_CALL(*settings, getNumericValue(std::string("media_width"), _))
      .WillOnce(Return(0));
  EXPECT_CALL(*settings, getNumericValue(std::string("media_height"), _))
      .WillOnce(Return(0));
  set_->prepareResolver(settings,
                        std::make_shared<ResolveDefaults>(catalog_.detector()));
}

// Passes every read on by name, so that the resolve set reads the module's
// view as it reads any other settings.
class ByName final : public brel::ISettings {
 public:
  // Shares ownership of the view, so the wrapper can outlive the caller's pointer to it.
  explicit ByName(std::shared_ptr<brel::ISettings> view)
      : view_(std::move(view)) {}
  std::int32_t getSymbolicValue(const std::string& name,
                                const std::string*& symbol) override {
    // The symbol pointer comes straight from the view, so it is valid only as long as the view's
    // own result would be.
    return view_->getSymbolicValue(name, symbol);
  }
  std::int32_t getNumericValue(const std::string& name,
                               std::int32_t& value) override {
    return view_->getNumericValue(name, value);
  }

 private:
  std::shared_ptr<brel::ISettings> view_;
};

// The resolve set reads the module's own view without looking names up; it
// lists, weighs, hands over and reports exactly what the same view read by
// name gives.
TEST_F(ResolveSetTest, TheModulesViewIsListedAsItsReadsByNameAre) {
  // A symbol for each symbolic name in kListed. The lookup below uses at(), which throws if a name
  // is added to the list but not here.
  const std::map<std::string, std::string> symbols = {
      {"resolution", "600x600"},  {"output_location", "STACKER_1_TRAY1"},
      {"header_direction", "UP"}, {"feed_direction", "SEF"},
      {"stack_method", "OFFSET"}, {"face_direction", "UP"},
      {"sheet_order", "REVERSE"}, {"saddle_press", "TRUE"},
      {"trimming", "ONE_SIDE"},   {"staple", "ONE"},
      {"staple_location", "TOP"}, {"perfect_bound", "BOUND"},
      {"bind_location", "LEFT"},  {"fold", "Z_FOLD"},
      {"punch", "TWO"},           {"punch_location", "LEFT"},
      {"crease", "CREASE_ON"},    {"surface", "MATTE"},
      {"shape", "ENVELOPE"},      {"mirror", "TRUE"},
      {"plexity", "DUPLEX"},
  };
  ch::DeliverSet all;
  for (const char* name : kListed) {
    if (DeliverSetMap::IsNumericAttribute(name)) {
      DeliverSetMap::SetNumericValue(all, name, 80);
    } else {
      DeliverSetMap::SetSymbolicValue(all, name, symbols.at(name));
    }
  }
  // Only the width is set; the height stays absent in this deliver set, so media_size is listed
  // from one dimension.
  all.setMediaWidth(2970);
  // 15 is a staple location without a symbol. Reading it has to produce a report, and the report
  // has to be the same on both ways of reading.
  ch::DeliverSet unknownValue;
  unknownValue.setStapleLocation(static_cast<ch::StapleLocation>(15));
  unknownValue.setMediaHeight(4200);
  ch::DeliverSetAttributes marks;
  marks.setOutputLocation(true);
  marks.setPlexity(false);
  marks.setMediaWidth(true);
  marks.setTrim(true);
  // Both pointers are borrowed from the locals above. A null pointer stands for a view without
  // that half, so values and marks are also tried alone.
  struct Case {
    const char* label;
    const ch::DeliverSet* deliverSet;
    const ch::DeliverSetAttributes* attributes;
  };
  const Case cases[] = {
      {"values", &all, nullptr},
      {"values and marks", &all, &marks},
      {"marks alone", nullptr, &marks},
      {"a value without a symbol", &unknownValue, &marks},
  };
  // Everything observable about one preparation, gathered so that two runs can be compared field
  // by field.
  struct Prepared {
    std::vector<std::string> traces;
    std::vector<std::string> reports;
    std::vector<std::string> handed;
    std::vector<Ranges> ranges;  // of each default handed over
  };
  // Each run gets its own result, resolve set and defaults, and an emptied handed_, so nothing
  // carries over from the run before.
  auto prepareWith = [&](std::shared_ptr<brel::ISettings> settings) {
    handed_.clear();
    ch::DeliverSet result;
    const auto set = std::make_shared<AResolveSet>(&result);
    ScopedLogCapture capture(3);
    set->prepareResolver(std::move(settings), std::make_shared<ResolveDefaults>(
                                                  catalog_.detector()));
    Prepared prepared{capture.traces(), capture.reports(), handedNames(), {}};
    // The two runs use different ResolveDefaults objects, so their predicates are compared by
    // content here and not by address.
    for (const auto& predicate : handed_) {
      prepared.ranges.push_back(RangesOf(predicate));
    }
    return prepared;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto view = std::make_shared<ASettings>();
    view->setDeliverSet(c.deliverSet);
    view->setAttributes(c.attributes);
    // Both runs read the same view object; only the type that the resolve set sees differs.
    const Prepared direct = prepareWith(view);
    const Prepared byName = prepareWith(std::make_shared<ByName>(view));
    // Guards the comparisons below, which two empty runs would also pass.
    EXPECT_FALSE(direct.traces.empty());
    EXPECT_EQ(direct.traces, byName.traces);
    EXPECT_EQ(direct.reports, byName.reports);
    EXPECT_EQ(direct.handed, byName.handed);
    EXPECT_EQ(direct.ranges, byName.ranges);
    // Reports must appear for the value without a symbol and for no other case, so equal reports
    // cannot hide an unexpected one.
    EXPECT_EQ(direct.reports.empty(), c.deliverSet != &unknownValue);
  }
}

TEST_F(ResolveSetTest, NothingSetOrQueriedListsNothingAndPricesNothing) {
  EXPECT_CALL(*resolver_, addDefault(_)).Times(0);
  prepare();
  EXPECT_THAT(traces_, IsEmpty());
  ScopedLogCapture capture;
  // Without a weight the predicate is reported and adds 0 to the total, so an unlisted attribute
  // does not stop the search.
  set_->addPredicate(Sym("fold", {"NONE"}));
  // A media predicate is only stored when it is added. Its weight is looked up when the total is
  // asked for, which is why the media_size report comes last below.
  set_->addPredicate(Num("media_width", {{2100, 2100}}));  // no weight asked
  set_->addPredicate(Sym("fold\0tail"s, {"NONE"}));        // named in whole
  EXPECT_EQ(weight(), 0);  // the media size change costs nothing either
  EXPECT_THAT(capture.reports(),
              ElementsAre("No weight for attribute [name=fold].",
                          "No weight for attribute [name=fold\0tail]."s,
                          "No weight for attribute [name=media_size]."));
  EXPECT_EQ(capture.entries()[0].function,
            "kelv::dorvani::brel::AResolveSet::getAttributeWeight");
}

TEST_F(ResolveSetTest, AnAttributeWithoutADefaultIsTracedButNotHanded) {
  // The setting is still present, so the attribute keeps its place and radix in the weighing: fold
  // weighs 1 and punch 2. Only the handover to the resolver is skipped.
  catalog_.remove("fold");
  set("fold");
  set("punch");
  prepare();
  EXPECT_EQ(traces_, Traces({{"fold", false, 1}, {"punch", false, 2}}));
  EXPECT_THAT(handedNames(), ElementsAre("punch"));
}

// One set dimension is enough to list media_size as set; it counts as queried when no dimension is
// set. The defaults always allow A4 in these cases, and a set dimension adds its own value after
// it.
TEST_F(ResolveSetTest, MediaSizeIsListedFromEitherDimension) {
  struct Case {
    const char* label;
    std::int32_t widthState, width, heightState, height;
    Strings traces;
    Ranges widthDefault, heightDefault;  // empty: no media defaults
  };
  // With only the width set to 2970, the width default allows 2100 and then 2970, while the height
  // default allows just 2970. Values are not merged: a height set to 2970 gives the same range
  // twice.
  const Case cases[] = {
      {"width only",
       1,
       2970,
       0,
       0,
       Traces({{"media_size", false, 1}}),
       {{2100, 2100}, {2970, 2970}},
       {{2970, 2970}}},
      {"height only",
       0,
       0,
       1,
       4200,
       Traces({{"media_size", false, 1}}),
       {{2100, 2100}},
       {{2970, 2970}, {4200, 4200}}},
      {"both queried",
       2,
       0,
       2,
       0,
       Traces({{"media_size", true, 1}}),
       {{2100, 2100}},
       {{2970, 2970}}},
      {"width queried, height set",
       2,
       0,
       1,
       2970,
       Traces({{"media_size", false, 1}}),
       {{2100, 2100}},
       {{2970, 2970}, {2970, 2970}}},
      {"neither", 0, 0, 0, 0, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    handed_.clear();
    // A new set for each row, so that it weighs the settings of this row.
    set_ = std::make_shared<AResolveSet>(&result_);
    // The value is written whatever the state is, which also shows that a number delivered with
    // state 0 or 2 is not taken into the default.
    ON_CALL(*settings_, getNumericValue(std::string("media_width"), _))
        .WillByDefault(DoAll(SetArgReferee<1>(c.width), Return(c.widthState)));
    ON_CALL(*settings_, getNumericValue(std::string("media_height"), _))
        .WillByDefault(
            DoAll(SetArgReferee<1>(c.height), Return(c.heightState)));
    prepare();
    EXPECT_EQ(traces_, c.traces);
    // Stops here for the row without a media size, since the checks below index into handed_.
    if (c.widthDefault.empty()) {
      EXPECT_THAT(handed_, IsEmpty());
      continue;
    }
    ASSERT_EQ(handed_.size(), 2u);
    EXPECT_EQ(handed_[0]->getAttributeName(), "media_width");
    EXPECT_EQ(RangesOf(handed_[0]), c.widthDefault);
    EXPECT_EQ(RangesOf(handed_[1]), c.heightDefault);
  }
}

// Width and height are handed over as a pair or not at all. With one missing from the catalog the
// gap is reported, but media_size is still listed and weighed.
TEST_F(ResolveSetTest, MediaDefaultsNeedBothDimensionsInTheCatalog) {
  catalog_.remove("media_height");
  setNumber("media_width", 2970);
  prepare();
  EXPECT_THAT(reports_,
              ElementsAre("Attribute media width exists, but not media "
                          "height."));
  EXPECT_EQ(traces_, Traces({{"media_size", false, 1}}));
  EXPECT_THAT(handed_, IsEmpty());
}

TEST_F(ResolveSetTest, AnExpiredDetectorGivesNoResolver) {
  set("fold");
  auto detector = MakeNice<MockDetector>();
  auto defaults = std::make_shared<ResolveDefaults>(detector);
  // Drops the test's pointer to the detector. The defaults do not keep it alive, so
  // prepareResolver() finds no detector and returns null, which a caller has to expect.
  detector.reset();
  EXPECT_EQ(set_->prepareResolver(settings_, defaults), nullptr);
}

// ---------------------------------------------------------------------------
// Pricing the search

TEST_F(ResolveSetTest, RankedAttributesCostTheirWeightTimesTheBestRank) {
  // A ranked attribute costs its weight times the best rank among the symbols allowed, but at most
  // radix - 1. An unranked symbol or an empty list costs that maximum.
  setAll();
  prepare();
  struct Case {
    std::shared_ptr<brel::IPredicate> predicate;
    std::int32_t cost;
  };
  // SORTER_BIN3 and STAPLER_1_TRAY have ranks 14 and 3, so allowing both costs 3 * 1. The cap of
  // 16 keeps this group below the next weight: resolution and output_location together cost at
  // most 1 + 16 = 17, and header_direction weighs 34.
  const Case cases[] = {
      {Sym("feed_direction", {"SEF"}), 2 * 68},
      {Sym("feed_direction", {"SEF", "LEF"}), 1 * 68},
      {Sym("feed_direction", {"MIXED"}), 2 * 68},  // unranked: radix - 1
      {Sym("face_direction", {"DOWN"}), 1 * 408},
      {Sym("face_direction", {"UP"}), 2 * 408},
      {Sym("output_location", {"STACKER_1_TRAY1"}), 1},
      {Sym("output_location", {"SORTER_BIN3", "STAPLER_1_TRAY"}), 3},
      {Sym("output_location", {"SORTER_BIN3"}), 14},
      {Sym("output_location", {"BYPASS_TRAY", "INSERTER_TRAY1"}), 16},
      {Sym("output_location", {"PRINTER_PURGE"}), 16},  // rank 17, capped
      {Sym("output_location", {}), 16},
      {Sym("plexity", {"DUPLEX"}), 160432128},  // no rank: its weight
      {Num("media_weight", {{80, 80}}), 37601280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(SymbolsOf(c.predicate)) +
                 c.predicate->getAttributeName());
    EXPECT_EQ(costOf(c.predicate), c.cost);
    EXPECT_EQ(weight(), 0);  // the removal took it back out
  }
}

// For a ranked attribute the set remembers the last contribution and subtracts that, whatever
// symbols the removed predicate has. An attribute without ranks simply gives back its weight.
TEST_F(ResolveSetTest, ARemovalTakesBackTheLastRankedContributionOnly) {
  setAll();
  prepare();
  set_->addPredicate(Sym("fold", {"NONE"}));
  set_->addPredicate(Sym("feed_direction", {"SEF"}));
  set_->addPredicate(Sym("output_location", {"SORTER_BIN1"}));
  EXPECT_EQ(weight(), 626688 + 136 + 14);
  // A second output_location without a removal: both count, the second is
  // the one remembered.
  set_->addPredicate(Sym("output_location", {"STAPLER_1_TRAY"}));
  EXPECT_EQ(weight(), 626688 + 136 + 14 + 3);
  // Names SORTER_BIN1, whose price is 14, yet 3 is subtracted, because the remembered contribution
  // is that of STAPLER_1_TRAY.
  set_->removePredicate(Sym("output_location", {"SORTER_BIN1"}));
  EXPECT_EQ(weight(), 626688 + 136 + 14);
  set_->removePredicate(Sym("output_location", {}));  // nothing remembered
  EXPECT_EQ(weight(), 626688 + 136 + 14);
  // Takes back the 136 that SEF added, although LEF by itself would cost 68.
  set_->removePredicate(Sym("feed_direction", {"LEF"}));
  set_->removePredicate(Sym("fold", {"NONE"}));
  // What stays is the first output_location, whose contribution was overwritten in memory by the
  // second and can no longer be removed.
  EXPECT_EQ(weight(), 14);
}

TEST_F(ResolveSetTest, ANegativeTotalIsReportedAndStands) {
  setAll();
  prepare();
  set_->addPredicate(Sym("header_direction", {"UP"}));
  ScopedLogCapture capture;
  // A ranked attribute with nothing remembered subtracts 0, so this call alone leaves the total at
  // 34 and reports nothing.
  set_->removePredicate(Sym("feed_direction", {"LEF"}));  // never added: 0
  // An attribute without ranks subtracts its weight even if it was never added: 34 - 1224 = -1190.
  // The total is not clamped to 0.
  set_->removePredicate(Sym("sheet_order", {"NORMAL"}));  // never added
  EXPECT_THAT(capture.reports(),
              ElementsAre("Unbalanced weight [weight=-1190]"));
  EXPECT_EQ(capture.entries()[0].function,
            "kelv::dorvani::brel::AResolveSet::removePredicate");
  EXPECT_EQ(weight(), -1190);
}

TEST_F(ResolveSetTest, APredicateWithoutSymbolsViewCostsTheHighestPenalty) {
  setAll();
  prepare();
  auto predicate = MakeNice<MockPredicate>();
  // ReturnRef hands out a reference, so the string has to outlive every call on the mock; static
  // storage ensures that.
  static const std::string name = "output_location";
  ON_CALL(*predicate, getAttributeName()).WillByDefault(ReturnRef(name));
  ScopedLogCapture capture;
  set_->addPredicate(predicate);
  EXPECT_THAT(capture.reports(), ElementsAre("The predicate is not symbolic "
                                             "[attr=output_location]."));
  EXPECT_EQ(capture.entries()[0].function,
            "kelv::dorvani::brel::AResolveSet::getPenalty");
  // The predicate cannot show its symbols, so it is priced like an empty list: 16 times the weight
  // 1.
  EXPECT_EQ(weight(), 16);
}

// ---------------------------------------------------------------------------
// The media size

class ResolveSetMediaTest : public ResolveSetTest {
 protected:
  // plexity weighs 1 and media_size 2; the deliver set is A3 portrait.
  ResolveSetMediaTest() {
    set("plexity");
    // Only programs the settings. Each test still calls prepare() itself, after any further change
    // to them.
    setNumber("media_width", 2970);
    setNumber("media_height", 4200);
  }
};

// The size is met if the held predicates accept the current 2970 x 4200. If not, the change to A4
// is priced, and if A4 is rejected too, getWeight() returns false. The plexity predicate stays
// held and adds 1 in every allowed row.
TEST_F(ResolveSetMediaTest, AChangeCostsTheMediaSizeWeightWhenA4IsAllowed) {
  prepare();
  set_->addPredicate(Sym("plexity", {"SIMPLEX"}));
  struct Case {
    Ranges width, height;  // empty: no predicate of that dimension
    bool allowed;
    std::int32_t cost;
  };
  // In the fourth row the width accepts 2970 but the height rejects 4200, so the size must change.
  // A4 fits both predicates, and the cost is 1 + 2. In the last row the height rejects 4200 and
  // 2970 alike, so nothing is left to choose.
  const Case cases[] = {
      {{}, {}, true, 1},                          // nothing held: met
      {{{2970, 2970}}, {{4200, 4200}}, true, 1},  // keeps the size
      {{{2100, 2100}}, {}, true, 1 + 2},          // width must change
      {{{2970, 2970}, {2100, 2100}}, {{2970, 2970}}, true, 1 + 2},
      {{{3000, 3300}}, {}, false, 0},  // A4 not allowed
      {{{2100, 2100}}, {{4000, 4100}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.width) +
                 ::testing::PrintToString(c.height));
    if (!c.width.empty()) set_->addPredicate(Num("media_width", c.width));
    if (!c.height.empty()) set_->addPredicate(Num("media_height", c.height));
    // An unlikely start value that shows whether getWeight() wrote to it.
    std::int32_t cost = -7;
    EXPECT_EQ(set_->getWeight(cost), c.allowed);
    EXPECT_EQ(cost, c.allowed ? c.cost : -7);  // untouched when refused
    // Media predicates are removed by attribute name, so empty ranges are enough. Removing one
    // that was not held is harmless here.
    set_->removePredicate(Num("media_width", {}));
    set_->removePredicate(Num("media_height", {}));
  }
}

TEST_F(ResolveSetMediaTest, AnUnknownWidthIsNeverMet) {
  ON_CALL(*settings_, getNumericValue(std::string("media_width"), _))
      .WillByDefault(Return(0));
  prepare();
  set_->addPredicate(Num("media_width", {{2100, 2100}}));
  EXPECT_EQ(weight(), 2);
  // Takes the place of the first width predicate. It would keep a width of 2970, but the width is
  // not known here, and it rejects the 2100 of A4, so no size is possible.
  set_->addPredicate(Num("media_width", {{2970, 2970}}));
  std::int32_t cost = 0;
  EXPECT_FALSE(set_->getWeight(cost));
}

TEST_F(ResolveSetMediaTest, TheResolutionWritesA4WhenTheChosenSizeRejectsIt) {
  prepare();
  set_->setFinished(true);
  // In finished mode a media predicate is still only held. The write waits for getResolution(),
  // when both dimensions can be judged together.
  set_->addPredicate(Num("media_width", {{2100, 2100}}));  // rejects 2970
  ScopedLogCapture capture;
  set_->getResolution();
  EXPECT_THAT(capture.reports(), IsEmpty());
  ch::DeliverSet expected;
  expected.setMediaWidth(2100);
  expected.setMediaHeight(2970);  // both, although only the width failed
  EXPECT_EQ(result_, expected);
}

TEST_F(ResolveSetMediaTest, TheResolutionWritesNothingWhenTheSizeIsKept) {
  prepare();
  // Would force a change to A4 if it survived the switch to finished mode.
  set_->addPredicate(Num("media_width", {{2100, 2100}}));
  set_->setFinished(true);  // drops the search's media predicates
  set_->addPredicate(Num("media_width", {{2970, 2970}}));
  set_->addPredicate(Num("media_height", {{4200, 4200}}));
  set_->getResolution();
  // The size chosen after finishing accepts 2970 x 4200, so neither dimension appears in the
  // result.
  EXPECT_EQ(result_, ch::DeliverSet());
}

TEST_F(ResolveSetMediaTest, AResolutionBeforeFinishedModeIsReportedAndRuns) {
  prepare();
  // Rejects the current height of 4200 and accepts that of A4, so there is something to write
  // although the search was not finished.
  set_->addPredicate(Num("media_height", {{2970, 2970}}));
  ScopedLogCapture capture;
  set_->getResolution();
  EXPECT_THAT(capture.reports(),
              ElementsAre("Settings could not be resolved."));
  EXPECT_EQ(capture.entries()[0].function,
            "kelv::dorvani::brel::AResolveSet::getResolution");
  EXPECT_TRUE(result_.hasMediaWidth());
  EXPECT_EQ(result_.getMediaHeight(), 2970);
}

TEST_F(ResolveSetMediaTest, AMediaPredicateOfTheWrongKindIsReportedAndEmpty) {
  prepare();
  static const std::string width = "media_width";
  static const std::string height = "media_height";
  auto notNumeric = MakeNice<MockPredicate>();
  ON_CALL(*notNumeric, getAttributeName()).WillByDefault(ReturnRef(width));
  auto alsoNot = MakeNice<MockPredicate>();
  ON_CALL(*alsoNot, getAttributeName()).WillByDefault(ReturnRef(height));
  set_->addPredicate(Num("media_width", {{2100, 2100}}));
  ScopedLogCapture capture;
  // The predicate that cannot show its ranges clears the width slot. Had the earlier 2100 stayed,
  // the cost below would be 2.
  set_->addPredicate(notNumeric);  // replaces the width predicate
  set_->addPredicate(alsoNot);
  EXPECT_THAT(capture.reports(),
              ElementsAre("The predicate is not numeric [attr=media_width].",
                          "The predicate is not numeric [attr=media_height]."));
  EXPECT_EQ(weight(), 0);  // no media predicate held: the size is met
}

// ---------------------------------------------------------------------------
// Finished mode

TEST_F(ResolveSetTest, FinishedModeWritesEachChosenPredicateAsAValue) {
  setAll();
  prepare();
  // Added during the search, so it is priced but not written. fold is therefore missing from the
  // expected result.
  set_->addPredicate(Sym("fold", {"NONE"}));
  set_->setFinished(true);
  ScopedLogCapture capture;
  // A ranked attribute takes its best-ranked symbol and, on a tie, the first: STACKER_1_TRAY2
  // precedes STACKER_1_TRAY1. LEF wins over SEF although it comes second. An attribute without
  // ranks takes its first option, so plexity becomes DUPLEX.
  for (const auto& predicate :
       {Sym("output_location", {"BYPASS_TRAY", "STACKER_1_TOP",
                                "STACKER_1_TRAY2", "STACKER_1_TRAY1"}),
        Sym("feed_direction", {"SEF", "LEF"}), Sym("face_direction", {"UP"}),
        Num("media_weight", {{200, 300}}), Num("trim_amount_width", {{5, 9}}),
        Num("trim_amount_height", {{3, 3}}),
        Sym("plexity", {"DUPLEX", "SIMPLEX"}),
        Sym("staple_location", {"TOP_LEFT"}), Sym("mirror", {"TRUE"}),
        Sym("surface", {"NORMAL"}), Num("media_width", {{2100, 2100}})}) {
    set_->addPredicate(predicate);
  }
  EXPECT_THAT(capture.reports(), IsEmpty());
  // The media width is not among the expected values, since a media predicate is held until
  // getResolution(). The trim amounts are written as 0 even where the predicate allows only other
  // numbers.
  ch::DeliverSet expected;
  expected.setOutputLocation("STACKER_1_TRAY2");
  expected.setFeedDirection(ch::FeedDirection::kLef);
  expected.setFaceDirection(ch::FaceDirection::kUp);
  expected.setMediaWeight(80);  // whatever the predicate allows
  expected.setTrimAmountWidth(0);
  expected.setTrimAmountHeight(0);
  expected.setPlexity(ch::Plexity::kDuplex);
  expected.setStapleLocation(ch::StapleLocation::kTopLeft);
  expected.setMirror(true);
  expected.setSurface(ch::Surface::kNormal);
  EXPECT_EQ(result_, expected);
}

TEST_F(ResolveSetTest, FinishedModeWritesThePreferredTray) {
  setAll();
  prepare();
  set_->setFinished(true);
  struct Case {
    Strings trays;
    const char* written;
  };
  // Any ranked tray beats an unranked one, even at the lowest rank, as PRINTER_PURGE shows. If no
  // tray is ranked, the first in the list is written.
  const Case cases[] = {
      {{"SORTER_BIN2", "STAPLER_1_TRAY", "HOLEPUNCHER_TRAY"}, "STAPLER_1_TRAY"},
      {{"INSERTER_TRAY2", "BYPASS_TRAY"}, "INSERTER_TRAY2"},  // none ranked
      {{"BYPASS_TRAY", "PRINTER_PURGE"}, "PRINTER_PURGE"},    // ranked wins
      {{"PRINTER_FACEUP", "TANDEM_FACEDOWN", "PRINTER_FACEDOWN"},
       "TANDEM_FACEDOWN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // The set is not renewed between rows; each chosen tray overwrites the one written before.
    set_->addPredicate(Sym("output_location", c.trays));
    EXPECT_EQ(result_.getOutputLocation(), c.written);
  }
}

TEST_F(ResolveSetTest, FinishedModeWritesNothingForAPredicateWithoutAValue) {
  setAll();
  prepare();
  set_->setFinished(true);
  static const std::string tray = "output_location";
  auto notSymbolic = MakeNice<MockPredicate>();
  ON_CALL(*notSymbolic, getAttributeName()).WillByDefault(ReturnRef(tray));
  struct Case {
    std::shared_ptr<brel::IPredicate> predicate;
    Strings reports;
  };
  // An empty list is passed over silently for a ranked attribute but reported for one without
  // ranks. In each row the result stays as it was.
  const Case errors[] = {
      {Sym("feed_direction", {}), {}},
      {Sym("output_location", {}), {}},
      {notSymbolic, {"The predicate is not symbolic [attr=output_location]."}},
      {Num("fold", {{1, 1}}), {"The attribute is not symbolic [attr=fold]."}},
      {Sym("staple", {}), {"No options [attr=staple]."}},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.predicate->getAttributeName());
    ScopedLogCapture capture;
    set_->addPredicate(c.predicate);
    EXPECT_EQ(capture.reports(), c.reports);
  }
  ScopedLogCapture capture;
  // The symbol is chosen as usual, and the failure comes when it is turned into a value: it is
  // reported and nothing is written.
  set_->addPredicate(Sym("face_direction", {"NONE"}));  // no FaceDirection
  EXPECT_THAT(capture.reports(), ElementsAre(HasSubstr("name=NONE")));
  // Checked once at the end, so it covers all the predicates above.
  EXPECT_EQ(result_, ch::DeliverSet());
}

TEST_F(ResolveSetTest, AfterFinishingRemovalsAndPricingAreReportedAndRun) {
  setAll();
  prepare();
  set_->addPredicate(Sym("output_location", {"STACKER_1_TRAY1"}));
  // Rejects the current width and A4 alike. If it were still held after finishing, getWeight()
  // below would return false.
  set_->addPredicate(Num("media_width", {{3000, 3000}}));
  set_->setFinished(true);  // the totals and media predicates start afresh
  ScopedLogCapture capture;
  std::int32_t cost = -1;
  EXPECT_TRUE(set_->getWeight(cost));
  EXPECT_EQ(cost, 0);
  // Nothing is remembered for output_location after the switch, so this subtracts 0 and gives only
  // the report about finishing.
  set_->removePredicate(Sym("output_location", {"STACKER_1_TRAY1"}));
  // Gives two reports: the one about finishing, and then the unbalanced total, because the weight
  // 34 is taken from 0.
  set_->removePredicate(Sym("header_direction", {"UP"}));
  EXPECT_THAT(capture.reports(), ElementsAre("Resolve is already finished.",
                                             "Resolve is already finished.",
                                             "Resolve is already finished.",
                                             "Unbalanced weight [weight=-34]"));
  set_->setFinished(false);  // searching again
  capture.clear();
  // The total of -34 is gone after switching back. Otherwise the cost would come out as 0.
  EXPECT_EQ(costOf(Sym("header_direction", {"UP"})), 34);
  EXPECT_THAT(capture.reports(), IsEmpty());
}

// ---------------------------------------------------------------------------
// Rank tables

TEST(RankTablesTest, EveryOutputTrayHasOneOfSeventeenRanks) {
  const RankTable& ranks = AResolveSet::outputLocationRanks();
  const Symbols& symbols = Symbols::Instance();
  EXPECT_EQ(ranks.size(), 65u);
  // One counter per rank, with index 0 unused, so its expected count is 0.
  std::vector<int> perRank(18, 0);
  Strings unranked;
  for (std::size_t row = 0; row < ch::kTrayCount; ++row) {
    const auto found = ranks.find(&symbols.tray(row));
    if (found == ranks.end()) {
      unranked.push_back(symbols.tray(row));
      continue;
    }
    // The keys are addresses, and lookup goes by text. This makes sure that the key is the string
    // inside Symbols, which lives as long as the table needs it.
    EXPECT_EQ(found->first, &symbols.tray(row));  // keyed by the field
    // The range is asserted, not just expected, because the rank is used as an index into perRank
    // next.
    ASSERT_GE(found->second, 1);
    ASSERT_LE(found->second, 17);
    ++perRank[static_cast<std::size_t>(found->second)];
  }
  // The counts add up to 65, the size of the table, so every key belongs to a tray and none is
  // left over.
  EXPECT_THAT(perRank, ElementsAre(0, 12, 9, 5, 2, 3, 2, 3, 2, 2, 2, 2, 2, 2, 8,
                                   1, 7, 1));
  EXPECT_THAT(unranked,
              ElementsAre("BYPASS_TRAY", "INSERTER_TRAY1", "INSERTER_TRAY2"));

  // Found by text, from any string; an operator takes output from the main
  // stacker first, its top tray next, a sorter bin much later.
  const auto rank = [&](const std::string& tray) { return ranks.at(&tray); };
  // at() throws for a tray without a rank, so a missing entry fails the test at once.
  EXPECT_EQ(rank("STACKER_1_TRAY1"), 1);
  EXPECT_LT(rank("STACKER_1_TOP"), rank("STAPLER_1_BOOKLET"));
  EXPECT_LT(rank("STAPLER_1_BOOKLET"), rank("SORTER_BIN1"));
}

TEST(RankTablesTest, DirectionsPreferLongEdgeFeedAndFaceDown) {
  // With the weight 68 from the pricing test, these ranks make LEF cost 68 and SEF 136, which is
  // why a search prefers long edge feed where both are possible.
  EXPECT_EQ(AResolveSet::feedDirectionRanks(),
            (RankTable{{&Symbols::Instance().kLef, 1},
                       {&Symbols::Instance().kSef, 2}}));
  EXPECT_EQ(AResolveSet::faceDirectionRanks(),
            (RankTable{{&Symbols::Instance().kDown, 1},
                       {&Symbols::Instance().kUp, 2}}));
}

}  // namespace
}  // namespace kelv::testing
