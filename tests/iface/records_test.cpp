#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iface/ch/enums.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/records.h"

namespace kelv::iface {
namespace {

using ::testing::ElementsAre;

TEST(DeliverSetTest, StartsEmptyAndHoldsWhatIsSet) {
  ch::DeliverSet set;
  EXPECT_FALSE(set.hasFold());
  EXPECT_EQ(set.getFold(), ch::Fold::kNone);  // value-initialised when absent
  EXPECT_EQ(set.getInputLocation(), "");

  set.setFold(ch::Fold::kZFold);
  set.setTrim(ch::Trimming::kOneSide);
  set.setEqualZDirection(ch::ZDirection::kSef);
  set.setOutputLocation("STACKER_1_TRAY1");
  set.setMediaWidth(2100);
  EXPECT_TRUE(set.hasFold());
  EXPECT_EQ(set.getFold(), ch::Fold::kZFold);
  EXPECT_EQ(set.getTrim(), ch::Trimming::kOneSide);
  EXPECT_EQ(set.getEqualZDirection(), ch::ZDirection::kSef);
  EXPECT_EQ(set.getOutputLocation(), "STACKER_1_TRAY1");
  EXPECT_EQ(set.getMediaWidth(), 2100);
  EXPECT_FALSE(set.hasMediaHeight());
}

TEST(DeliverSetTest, EqualityComparesPresenceAndValue) {
  ch::DeliverSet a;
  ch::DeliverSet b;
  EXPECT_EQ(a, b);
  b.setStaple(ch::Staple::kNone);  // present with the default value
  EXPECT_NE(a, b);
  a.setStaple(ch::Staple::kNone);
  EXPECT_EQ(a, b);
}

TEST(DeliverSetAttributesTest, QueriedOnlyWhenFlagPresentAndTrue) {
  ch::DeliverSetAttributes attributes;
  EXPECT_FALSE(attributes.hasMediaWidth());
  EXPECT_FALSE(attributes.getMediaWidth());
  attributes.setMediaWidth(false);
  EXPECT_TRUE(attributes.hasMediaWidth());
  EXPECT_FALSE(attributes.getMediaWidth());
  attributes.setMediaHeight(true);
  EXPECT_TRUE(attributes.getMediaHeight());
}

TEST(DeliverSetValuesTest, ListsAreMovedInAndReadBack) {
  ch::DeliverSetValues values;
  EXPECT_TRUE(values.empty());
  values.setFold(
      ch::FoldList(std::vector<ch::Fold>{ch::Fold::kNone, ch::Fold::kZFold}));
  values.setMediaWidth({ch::Range(100, 200)});
  values.setOutputLocation(ch::OutputLocationList({"A_TRAY", "B_TRAY"}));
  EXPECT_FALSE(values.empty());
  EXPECT_THAT(values.getFold().values(),
              ElementsAre(ch::Fold::kNone, ch::Fold::kZFold));
  EXPECT_THAT(values.getMediaWidth(), ElementsAre(ch::Range(100, 200)));
  EXPECT_THAT(values.getOutputLocation().values(),
              ElementsAre("A_TRAY", "B_TRAY"));
  EXPECT_FALSE(values.hasInputLocation());
}

TEST(ToStringTest, NamesEnumeratorsAndSpellsOtherValuesAsIntegers) {
  EXPECT_EQ(ch::ToString(ch::Fold::kZFold), "Z_FOLD");
  EXPECT_EQ(ch::ToString(ch::Resolution::k600x2400), "600x2400");
  EXPECT_EQ(ch::ToString(ch::Crease::kCreaseOff), "CREASE_OFF");
  EXPECT_EQ(ch::ToString(static_cast<ch::StapleLocation>(15)), "15");
  EXPECT_EQ(ch::ToString(static_cast<ch::Surface>(-1)), "-1");
}

TEST(ContradictionTest, HoldsTypeLabelAndValues) {
  ch::DeliverSetValues values;
  values.setPlexity(ch::PlexityList({ch::Plexity::kDuplex}));
  ch::Contradiction c;
  c.setType(ch::ContradictionType::kType2);
  c.setLabel("duplex on film");
  c.setValues(values);
  EXPECT_EQ(c.getType(), ch::ContradictionType::kType2);
  EXPECT_EQ(c.getLabel(), "duplex on film");
  EXPECT_EQ(c.getValues(), values);
}

TEST(ApplyResolutionTest, ResolvedSettingsReplaceOrAddAndTheRestStay) {
  ch::DeliverSet set;
  set.setStaple(ch::Staple::kOne);
  set.setMediaWeight(350);
  set.setOutputLocation("STACKER_1_TRAY1");
  ch::DeliverSet resolution;
  resolution.setStaple(ch::Staple::kNone);
  resolution.setFeedDirection(ch::FeedDirection::kLef);

  ch::ApplyResolution(resolution, set);

  ch::DeliverSet expected;
  expected.setStaple(ch::Staple::kNone);
  expected.setMediaWeight(350);
  expected.setOutputLocation("STACKER_1_TRAY1");
  expected.setFeedDirection(ch::FeedDirection::kLef);
  EXPECT_EQ(set, expected);

  ch::ApplyResolution(ch::DeliverSet(), set);  // nothing to resolve
  EXPECT_EQ(set, expected);
}

TEST(ApplyResolutionTest, CarriesEverySetting) {
  ch::DeliverSet resolution;
  ch::DeliverSetAttributes queried;
#define SET_EVERY_STEM(Stem, name, Type, List)        \
  resolution.set##Stem(ch::DeliverSet().get##Stem()); \
  queried.set##Stem(true);
  KELV_CH_DELIVER_SET_STEMS(SET_EVERY_STEM)
#undef SET_EVERY_STEM
  ch::DeliverSet set;
  ch::ApplyResolution(resolution, set, queried);
  EXPECT_EQ(set, resolution);
#define EXPECT_UNMARKED(Stem, name, Type, List) \
  EXPECT_FALSE(queried.get##Stem()) << #Stem;
  KELV_CH_DELIVER_SET_STEMS(EXPECT_UNMARKED)
#undef EXPECT_UNMARKED
}

TEST(ApplyResolutionTest, UnmarksOnlyWhatTheResolutionChose) {
  ch::DeliverSet set;
  ch::DeliverSetAttributes queried;
  queried.setOutputLocation(true);
  queried.setFeedDirection(true);
  ch::DeliverSet resolution;
  resolution.setOutputLocation("STAPLER_1_TRAY");
  resolution.setStaple(ch::Staple::kNone);  // changed, never queried

  ch::ApplyResolution(resolution, set, queried);

  EXPECT_EQ(set.getOutputLocation(), "STAPLER_1_TRAY");
  EXPECT_FALSE(queried.getOutputLocation());
  EXPECT_TRUE(queried.getFeedDirection());  // still open
  EXPECT_FALSE(queried.hasStaple());        // no mark is added
}

TEST(ConfigPredicateTest, KnowsItsKindAndSharesItsData) {
  const chconfigi::Predicate numeric(
      chconfigi::NumericPredicate("media_weight", {{60, 120}}));
  const chconfigi::Predicate symbolic(
      chconfigi::SymbolicPredicate("plexity", {"DUPLEX"}));
  const chconfigi::Predicate neither;

  EXPECT_TRUE(numeric.instanceOf<chconfigi::NumericPredicate>());
  EXPECT_FALSE(numeric.instanceOf<chconfigi::SymbolicPredicate>());
  EXPECT_EQ(numeric.getName(), "media_weight");
  EXPECT_THAT(numeric.share<chconfigi::NumericPredicate>()->getIncludedValues(),
              ElementsAre(chconfigi::Range(60, 120)));
  EXPECT_EQ(numeric.share<chconfigi::SymbolicPredicate>(), nullptr);

  EXPECT_TRUE(symbolic.instanceOf<chconfigi::SymbolicPredicate>());
  EXPECT_THAT(
      symbolic.share<chconfigi::SymbolicPredicate>()->getIncludedValues(),
      ElementsAre("DUPLEX"));

  EXPECT_FALSE(neither.instanceOf<chconfigi::NumericPredicate>());
  EXPECT_FALSE(neither.instanceOf<chconfigi::SymbolicPredicate>());
  EXPECT_EQ(neither.getName(), "");
}

}  // namespace
}  // namespace kelv::iface
