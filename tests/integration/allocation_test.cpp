// Detection allocates per call, never per rule or per read: the view's reads
// allocate nothing, and a contradiction listing over a deliver set without
// contradictions allocates as much over 300 rules as over 30.
//
// The allocations are counted by allocation_counter.h; under the thread
// sanitizer they are not, and the tests are skipped.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "brel_settings.h"
#include "end_to_end.h"

namespace kelv::dorvani::brel {
namespace {

class AllocationTest : public EndToEndTest {
 protected:
  void SetUp() override {
    if (!::kelv::testing::kCountsAllocations) {
      GTEST_SKIP() << "operator new belongs to the thread sanitizer here";
    }
  }

  // `rules` contradictions of a staple, a fold, a tray and a weight that
  // the clean deliver set never meets all at once.
  void configureRules(int rules) {
    configure([rules](cfg::IBuilder& b) {
      b.createSymbolicAttribute("staple", {"NONE", "ONE", "TWO"});
      b.createSymbolicAttribute("fold", {"NONE", "Z_FOLD", "HALF_FOLD"});
      b.createSymbolicAttribute("output_location",
                                {"PRINTER_TOP", "STACKER_1_TRAY1"});
      b.createNumericAttribute("media_weight", cfg::Range(52, 450));
      for (int i = 0; i < rules; ++i) {
        b.addContradiction({Is("staple", {i % 2 ? "ONE" : "TWO"}),
                            Is("fold", {i % 3 ? "Z_FOLD" : "NONE"}),
                            Is("output_location", {"PRINTER_TOP"}),
                            In("media_weight", {cfg::Range(100 + i, 100 + i)})},
                           cfg::ContradictionType::kType0,
                           "rule " + std::to_string(i), "");
      }
    });
  }

  static ch::DeliverSet Clean() {
    ch::DeliverSet d;
    d.setStaple(ch::Staple::kOne);
    d.setFold(ch::Fold::kZFold);
    d.setOutputLocation("PRINTER_TOP");
    d.setMediaWeight(80);
    return d;
  }

  // The allocations of one listing of `deliverSet`'s contradictions, after a
  // first one that warmed up whatever the catalog caches.
  std::size_t listingAllocations(const ch::DeliverSet& deliverSet,
                                 const ch::DeliverSetAttributes& attributes) {
    EXPECT_TRUE(session->getContradictions(deliverSet, attributes).empty());
    ::kelv::testing::AllocationCount count;
    const bool none =
        session->getContradictions(deliverSet, attributes).empty();
    const std::size_t allocated = count.stop();
    EXPECT_TRUE(none);
    return allocated;
  }
};

TEST_F(AllocationTest, CounterSeesAnAllocation) {
  volatile std::size_t length = 100;  // keeps the compiler from eliding it
  ::kelv::testing::AllocationCount count;
  const std::string text(length, 'x');
  EXPECT_EQ(count.stop(), 1u);
}

TEST_F(AllocationTest, ViewReadsAllocateNothing) {
  const ch::DeliverSet deliverSet = Clean();
  ch::DeliverSetAttributes attributes;
  attributes.setFold(true);
  const std::string names[] = {"staple", "fold", "output_location", "trimming"};
  const std::string weight = "media_weight";
  ASettings view;
  view.setDeliverSet(&deliverSet);
  view.setAttributes(&attributes);
  std::int32_t states = 0;
  ::kelv::testing::AllocationCount count;
  for (const std::string& name : names) {
    const std::string* symbol = nullptr;
    states += view.getSymbolicValue(name, symbol);
  }
  std::int32_t value = 0;
  states += view.getNumericValue(weight, value);
  const std::size_t allocated = count.stop();
  EXPECT_EQ(allocated, 0u);
  EXPECT_EQ(states, 1 + 2 + 1 + 0 + 1);
}

TEST_F(AllocationTest, ListingAllocatesPerCallNotPerRule) {
  ch::DeliverSetAttributes none;
  ch::DeliverSetAttributes queried;
  queried.setStaple(true);
  queried.setMediaWeight(true);
  const ch::DeliverSet clean = Clean();
  ch::DeliverSet unmet = Clean();
  unmet.setOutputLocation("STACKER_1_TRAY1");  // no rule holds, queried or not

  configureRules(30);
  const std::size_t few = listingAllocations(clean, none);
  const std::size_t fewQueried = listingAllocations(unmet, queried);
  configureRules(300);
  const std::size_t many = listingAllocations(clean, none);
  const std::size_t manyQueried = listingAllocations(unmet, queried);
  EXPECT_EQ(few, many);
  EXPECT_EQ(fewQueried, manyQueried);
  // The call's own view and collector, in one allocation: the result stays
  // empty.
  EXPECT_LE(many, 1U);
  EXPECT_LE(manyQueried, 1U);
}

// A listing that finds contradictions allocates what its records need (a
// copy of the result allocates as much) and, beyond that, the same few
// allocations whatever the number of rules and of contradictions found.
TEST_F(AllocationTest, ListingAllocatesBeyondItsRecordsPerCallOnly) {
  auto beyondRecords = [&](const ch::DeliverSet& deliverSet,
                           std::size_t contradictions) {
    EXPECT_EQ(session->getContradictions(deliverSet).size(), contradictions);
    ::kelv::testing::AllocationCount listing;
    const std::vector<ch::Contradiction> result =
        session->getContradictions(deliverSet);
    const std::size_t listed = listing.stop();
    ::kelv::testing::AllocationCount copying;
    const std::vector<ch::Contradiction> copy(result.begin(), result.end());
    const std::size_t copied = copying.stop();
    EXPECT_EQ(copy.size(), contradictions);
    return listed - copied;
  };
  // Rule i holds where the weight is 100 + i; the first three are
  // duplicated, so that weights 100 to 102 meet one, two and three rules.
  std::vector<std::size_t> beyond;
  for (const int rules : {30, 300}) {
    configure([rules](cfg::IBuilder& b) {
      b.createSymbolicAttribute("staple", {"NONE", "ONE", "TWO"});
      b.createSymbolicAttribute("fold", {"NONE", "Z_FOLD", "HALF_FOLD"});
      b.createNumericAttribute("media_weight", cfg::Range(52, 450));
      for (int i = 0; i < rules; ++i) {
        const int copies = i < 3 ? i + 1 : 1;
        for (int copy = 0; copy < copies; ++copy) {
          b.addContradiction(
              {Is("staple", {"ONE"}), Is("fold", {"Z_FOLD", "HALF_FOLD"}),
               In("media_weight", {cfg::Range(100 + i, 100 + i)})},
              cfg::ContradictionType::kType1,
              "a label longer than the short-string buffer " +
                  std::to_string(i),
              "");
        }
      }
    });
    for (std::size_t found = 1; found <= 3; ++found) {
      SCOPED_TRACE(found);
      ch::DeliverSet deliverSet = Clean();
      deliverSet.setMediaWeight(100 + static_cast<int>(found) - 1);
      beyond.push_back(beyondRecords(deliverSet, found));
    }
  }
  for (const std::size_t count : beyond) {
    EXPECT_EQ(count, beyond.front());
  }
  EXPECT_LE(beyond.front(), 4U);
}

}  // namespace
}  // namespace kelv::dorvani::brel
