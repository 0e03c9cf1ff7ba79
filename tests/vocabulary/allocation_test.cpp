// The lookups of the vocabulary allocate nothing on their success paths.
//
// This program's global operator new counts the allocations of the thread
// that asks for it. The thread sanitizer's runtime owns operator new, so
// under it the count is not available and the test is skipped; the plain
// and address-sanitizer builds run it.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "brel_deliverset.h"
#include "brel_symbols.h"
#include "iface/ch/records.h"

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

namespace ch = ::kelv::iface::ch;

// Counts the allocations of this thread for the lifetime of the object.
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

class AllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!BREL_COUNTS_ALLOCATIONS) {
      GTEST_SKIP() << "operator new belongs to the thread sanitizer here";
    }
  }
};

TEST_F(AllocationTest, CounterSeesAnAllocation) {
  volatile std::size_t length = 100;  // keeps the compiler from eliding it
  AllocationCount count;
  const std::string text(length, 'x');
  EXPECT_EQ(count.stop(), 1u);
}

TEST_F(AllocationTest, LookupsAllocateNothing) {
  const Symbols& symbols = Symbols::Instance();
  // Texts and records made before counting starts.
  const std::string tray = "STAPLER_2_BOOKLET";
  const std::string value = "TRI_FOLD_OUT";
  const std::string names[] = {"fold", "mirror", "output_location",
                               "media_width", "trimming"};
  ch::DeliverSet deliverSet;
  deliverSet.setFold(ch::Fold::kTriFoldOut);
  deliverSet.setMirror(true);
  deliverSet.setOutputLocation(tray);
  deliverSet.setMediaWidth(2100);
  deliverSet.setTrim(ch::Trimming::kOneSide);
  ch::DeliverSetAttributes attributes;
  attributes.setFold(true);
  attributes.setMediaWidth(true);
  attributes.setTrim(true);

  std::size_t found = 0;
  AllocationCount count;
  found += &symbols.find(tray) != &symbols.noSymbol();
  found += symbols.lookup(value) != nullptr;
  found += symbols.findOrReport(symbols.kMediaWidth) != nullptr;
  found += SymbolMap<ch::Fold>::GetName(ch::Fold::kTriFoldOut) == value;
  found += SymbolMap<ch::Fold>::GetValue(value) == ch::Fold::kTriFoldOut;
  found +=
      SymbolMap<ch::Surface>::GetValueOrReport(symbols.kNormal).has_value();
  found += SymbolMap<ch::Resolution>::LookupName(ch::Resolution::k600x1200) !=
           nullptr;
  found += SymbolMap<bool>::GetValue(symbols.kTrue);
  found += &SymbolMap<bool>::GetName(false) == &symbols.kFalse;
  for (const std::string& name : names) {
    const std::string* symbol = nullptr;
    std::int32_t number = 0;
    found += DeliverSetMap::IsSymbolicAttribute(name)
                 ? DeliverSetMap::GetSymbolicValue(deliverSet, name, symbol)
                 : DeliverSetMap::GetNumericValue(deliverSet, name, number);
    found += DeliverSetMap::IsQueriedValue(attributes, name);
    found += DeliverSetMap::LookupAttribute(name) != nullptr;
  }
  const std::string* name = nullptr;
  for (bool more = DeliverSetMap::GetFirstQueried(attributes, name); more;
       more = DeliverSetMap::GetNextQueried(attributes, name)) {
    ++found;
  }
  const std::size_t allocated = count.stop();
  EXPECT_EQ(allocated, 0u);
  // Every lookup succeeded: 9 single ones, 5 getters, 3 queried flags, 5
  // names, 3 steps of the walk.
  EXPECT_EQ(found, 25u);
}

}  // namespace
}  // namespace kelv::dorvani::brel
