/*
 * Checks the setting records by storing values, reading them back through getters and has-queries,
 * and comparing whole records. The list record is tested across its settings: ListAccesses expands
 * the settings macro into a table of function pointers, ListFor derives a recognisable list from a
 * number, and WithLists combines the two into a record built in a chosen order. A setting's index
 * is its position in that macro, and the tests use the index both to pick the accessors and to
 * predict the stored list. The remaining tests cover merging a resolution into a deliver set,
 * which also clears query marks, and the kind checks of a configuration predicate.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "allocation_counter.h"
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
  // Width and height have separate presence: storing the width above must not make the height look
  // set.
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

// A flag has three states: absent, present and false, present and true. The getter answers false
// for the first two, so only the has-query tells an explicit false from a flag never set.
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
  // Width ranges are passed and matched as a plain container, while the fold and tray lists are
  // wrapper types read through values(). ListFor below needs its separate range branch for the
  // same reason.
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

// A list per setting that tells the settings apart: the setting's index
// in the list of settings as an enumerator, an integer or a tray name;
// booleans by the index's lowest bits, with the index as the length.
template <typename List>
List ListFor(int index) {
  // A range needs two bounds, so it cannot be made by the single-value casts below. Index 5 gives
  // the range 5 to 6.
  if constexpr (std::is_same_v<List, ch::RangeList>) {
    return {ch::Range(index, index + 1)};
  } else {
    using Value = typename List::value_type;
    std::vector<Value> values;
    if constexpr (std::is_same_v<Value, std::string>) {
      values.push_back("TRAY_" + std::to_string(index));
    } else if constexpr (std::is_same_v<Value, bool>) {
      // The length cycles through 1 to 3 and the value alternates, so the pattern repeats every
      // six indices: 0 gives one true, 1 gives two falses, 6 gives one true again. Neighbouring
      // indices always differ in value, which the shift by 1 in the comparison test relies on.
      values.assign(static_cast<std::size_t>(index % 3 + 1), index % 2 == 0);
    } else {
      // The cast may yield a value that no enumerator names. That does no harm here, as the lists
      // are only stored and compared.
      values.push_back(static_cast<Value>(index));
    }
    return List(std::move(values));
  }
}

// Every setting's list accesses, from the records' list of settings.
struct ListAccess {
  // Plain function pointers suffice because the lambdas that fill them capture nothing; the record
  // and the index arrive as arguments.
  void (*set)(ch::DeliverSetValues&, int);
  bool (*has)(const ch::DeliverSetValues&);
  bool (*holds)(const ch::DeliverSetValues&, int);  // the list of ListFor
};
std::vector<ListAccess> ListAccesses() {
  // In the macro, List is a parameter, so ch::List becomes the setting's own list type. The
  // entries follow the order of the settings macro, which makes an entry's position the index used
  // throughout these tests; reordering the settings changes which one a fixed index such as 17
  // means.
  return {
#define KELV_TEST_ACCESS(Stem, name, Type, List)                          \
  ListAccess{[](ch::DeliverSetValues& v, int i) {                         \
               v.set##Stem(ListFor<ch::List>(i));                         \
             },                                                           \
             [](const ch::DeliverSetValues& v) { return v.has##Stem(); }, \
             [](const ch::DeliverSetValues& v, int i) {                   \
               return v.get##Stem() == ListFor<ch::List>(i);              \
             }},
      KELV_CH_DELIVER_SET_STEMS(KELV_TEST_ACCESS)
#undef KELV_TEST_ACCESS
  };
}

// Stores the lists of the settings `indices` names, in that order, each
// with the list ListFor gives its index plus `shift`.
ch::DeliverSetValues WithLists(const std::vector<int>& indices, int shift) {
  const std::vector<ListAccess> access = ListAccesses();
  ch::DeliverSetValues values;
  for (const int i : indices) {
    // The shift changes the list but not the setting: index 5 with shift 1 stores ListFor(6) under
    // setting 5. The subscript is unchecked, so each index must be below the number of settings.
    access[static_cast<std::size_t>(i)].set(values, i + shift);
  }
  return values;
}

// Any number of lists, stored in any order, each read back as its own;
// records are equal exactly when they hold equal lists of the same
// settings, whatever order they were stored in.
TEST(DeliverSetValuesTest, AnyListsInAnyOrderReadBackAndCompare) {
  const std::vector<ListAccess> access = ListAccesses();
  const int all = static_cast<int>(access.size());
  std::vector<int> every(access.size());
  for (int i = 0; i < all; ++i) {
    every[static_cast<std::size_t>(i)] = i;
  }
  std::vector<int> reversed(every.rbegin(), every.rend());
  std::vector<int> interleaved;  // odd indices up, then even ones down
  for (int i = 1; i < all; i += 2) {
    interleaved.push_back(i);
  }
  // Rounds down to the highest even index: both 39 and 40 settings start at 38. The descent ends
  // by including 0, so together with the odd indices each setting appears once.
  for (int i = (all - 1) / 2 * 2; i >= 0; i -= 2) {
    interleaved.push_back(i);
  }
  // Fixed indices reach 38, so the table needs at least 39 entries. The three full orderings must
  // stay last, at positions 7 to 9, because the pairwise comparison below recognises them by
  // position.
  const std::vector<std::vector<int>> cases = {{},
                                               {5},
                                               {38, 0},
                                               {7, 3, 21},
                                               {0, 1, 2, 3},
                                               {4, 3, 2, 1, 0},
                                               {20, 10, 30, 5, 25, 15},
                                               every,
                                               reversed,
                                               interleaved};
  std::vector<ch::DeliverSetValues> built;
  for (const std::vector<int>& indices : cases) {
    SCOPED_TRACE(::testing::PrintToString(indices));
    const ch::DeliverSetValues values = WithLists(indices, 0);
    EXPECT_EQ(values.empty(), indices.empty());
    for (int i = 0; i < all; ++i) {
      const bool stored =
          std::find(indices.begin(), indices.end(), i) != indices.end();
      EXPECT_EQ(access[static_cast<std::size_t>(i)].has(values), stored) << i;
      // An unstored setting must not match either: ListFor never returns an empty list, so a match
      // would mean that another setting's list was read.
      EXPECT_EQ(access[static_cast<std::size_t>(i)].holds(values, i), stored)
          << i;
    }
    std::vector<int> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    // Rebuilding in ascending order gives a reference that differs from the record only in the
    // order of storing, so equality must not depend on that order.
    EXPECT_EQ(WithLists(sorted, 0), values);
    // Without any indices the shift has nothing to change, and both records would be empty and
    // equal.
    if (!indices.empty()) {
      EXPECT_NE(WithLists(sorted, 1),
                values);  // the same settings, other lists
    }
    built.push_back(values);
  }
  // Each case's record against every other case's: equal only to itself
  // (every, reversed and interleaved hold the same lists).
  for (std::size_t a = 0; a < cases.size(); ++a) {
    // Visits each pair in both directions, so an equality that holds only one way round is caught
    // as well.
    for (std::size_t b = 0; b < cases.size(); ++b) {
      const bool same = a == b || (a >= 7 && b >= 7);
      EXPECT_EQ(built[a] == built[b], same) << a << " against " << b;
    }
  }
}

// A stored list is replaced in its place; copies are equal and apart from
// the original; a moved-from record is empty and takes new lists.
TEST(DeliverSetValuesTest, ReplacingCopyingAndMovingKeepEveryOtherList) {
  const std::vector<ListAccess> access = ListAccesses();
  // Deliberately unsorted, with 17 neither first nor last, so that replacing its list could
  // disturb entries stored on either side.
  const std::vector<int> indices = {30, 2, 17, 9, 38, 0};
  ch::DeliverSetValues values = WithLists(indices, 0);
  const ch::DeliverSetValues copy = values;
  // 100 is used only as a seed for a different list, not as a setting index. Even for a boolean
  // setting it differs: 17 gives three falses, 100 gives two trues.
  access[17].set(values, 100);
  EXPECT_TRUE(access[17].holds(values, 100));
  EXPECT_TRUE(access[17].holds(copy, 17));
  EXPECT_NE(values, copy);
  for (const int i : {30, 2, 9, 38, 0}) {
    EXPECT_TRUE(access[static_cast<std::size_t>(i)].holds(values, i)) << i;
  }
  ch::DeliverSetValues moved = std::move(values);
  EXPECT_TRUE(access[17].holds(moved, 100));
  EXPECT_TRUE(values.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(values, ch::DeliverSetValues());
  // Storing into the moved-from record shows that it is usable again and brings back none of its
  // former lists.
  access[5].set(values, 5);
  EXPECT_EQ(values, WithLists({5}, 0));
  // Both assignments go to a record that already holds lists, so the old content has to be
  // replaced, not merged: first the single list of setting 5, then the copied six.
  values = copy;
  EXPECT_EQ(values, copy);
  values = std::move(moved);
  EXPECT_TRUE(access[17].holds(values, 100));
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
}

// A list that finds no room (no memory) leaves the record as it was.
TEST(DeliverSetValuesTest, ASetterThatCannotGetRoomChangesNothing) {
  const std::vector<ListAccess> access = ListAccesses();
  ch::DeliverSetValues values;
  ch::DeliverSetValues before;
  const std::size_t failed = ::kelv::testing::ForEachAllocationFailure(
      ::kelv::testing::AllocationFailure::Mode::kNthOnly,
      [&] {
        values = WithLists({1, 3, 5, 7, 9, 11}, 0);
        before = values;
      },
      [&] { access[4].set(values, 4); },
      [&](std::size_t n, bool didFail) {
        // The failing allocation may be one made while ListFor builds the argument or one made by
        // the setter. In both cases the record must equal the copy taken beforehand. Setting 4 is
        // not among those stored, so the call has to add an entry instead of replacing one.
        SCOPED_TRACE(n);
        if (didFail) {
          EXPECT_EQ(values, before);
        } else {
          EXPECT_TRUE(access[4].holds(values, 4));
        }
      });
  // Guards against a run in which the failure branch was never taken, which would pass without
  // testing anything.
  if (::kelv::testing::kCountsAllocations) {
    EXPECT_GT(failed, 0U);
  }
}

TEST(ToStringTest, NamesEnumeratorsAndSpellsOtherValuesAsIntegers) {
  EXPECT_EQ(ch::ToString(ch::Fold::kZFold), "Z_FOLD");
  EXPECT_EQ(ch::ToString(ch::Resolution::k600x2400), "600x2400");
  EXPECT_EQ(ch::ToString(ch::Crease::kCreaseOff), "CREASE_OFF");
  // Neither 15 nor -1 names an enumerator here, so the number itself is spelled, with its sign
  // kept.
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

// Staple is in both records and takes the resolution's value, feed direction is only in the
// resolution and gets added, and weight and tray are only in the set and stay.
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
// Reading from a fresh DeliverSet yields the setting's default value in the right type. Storing it
// still makes the setting present, and since equality compares presence, a setting that is not
// carried over makes the records differ.
#define SET_EVERY_STEM(Stem, name, Type, List)        \
  resolution.set##Stem(ch::DeliverSet().get##Stem()); \
  queried.set##Stem(true);
  KELV_CH_DELIVER_SET_STEMS(SET_EVERY_STEM)
#undef SET_EVERY_STEM
  ch::DeliverSet set;
  // This overload also updates the query marks in place, so queried is checked after the call.
  ch::ApplyResolution(resolution, set, queried);
  EXPECT_EQ(set, resolution);
// Checks the getter, not presence, so a mark may be either removed or set to false.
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
  // A default-constructed predicate holds neither kind; the checks at the end show that asking for
  // its name is still allowed and gives an empty string.
  const chconfigi::Predicate neither;

  EXPECT_TRUE(numeric.instanceOf<chconfigi::NumericPredicate>());
  EXPECT_FALSE(numeric.instanceOf<chconfigi::SymbolicPredicate>());
  EXPECT_EQ(numeric.getName(), "media_weight");
  EXPECT_THAT(numeric.share<chconfigi::NumericPredicate>()->getIncludedValues(),
              ElementsAre(chconfigi::Range(60, 120)));
  // Asking for the wrong kind gives null instead of failing, so a caller must check the kind or
  // the pointer before dereferencing.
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
