// Detection allocates per call, never per rule or per read: the view's reads
// allocate nothing, and a contradiction listing over a deliver set without
// contradictions allocates as much over 300 rules as over 30.
//
// This program's global operator new counts the allocations of the thread
// that asks for it. The thread sanitizer's runtime owns operator new, so
// under it the count is not available and the tests are skipped.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "brel_settings.h"
#include "end_to_end.h"

#if defined(__SANITIZE_THREAD__)
#define BREL_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BREL_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef BREL_COUNTS_ALLOCATIONS
#define BREL_COUNTS_ALLOCATIONS 1
#endif

namespace {

thread_local bool counting = false;
thread_local std::size_t allocations = 0;

}  // namespace

#if BREL_COUNTS_ALLOCATIONS
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
#endif

namespace kelv::dorvani::brel {
namespace {

// Counts the allocations of this thread from construction to stop().
class AllocationCount {
 public:
  AllocationCount() {
    allocations = 0;
    counting = true;
  }
  ~AllocationCount() { counting = false; }
  std::size_t stop() {
    counting = false;
    return allocations;
  }
};

class AllocationTest : public EndToEndTest {
 protected:
  void SetUp() override {
    if (!BREL_COUNTS_ALLOCATIONS) {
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
    AllocationCount count;
    const bool none =
        session->getContradictions(deliverSet, attributes).empty();
    const std::size_t allocated = count.stop();
    EXPECT_TRUE(none);
    return allocated;
  }
};

TEST_F(AllocationTest, CounterSeesAnAllocation) {
  volatile std::size_t length = 100;  // keeps the compiler from eliding it
  AllocationCount count;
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
  AllocationCount count;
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
  // At most the call's own view and collector: the result stays empty.
  EXPECT_LE(many, 2u);
  EXPECT_LE(manyQueried, 2u);
}

}  // namespace
}  // namespace kelv::dorvani::brel
