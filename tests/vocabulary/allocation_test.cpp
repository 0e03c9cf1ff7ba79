// The lookups of the vocabulary allocate nothing on their success paths.
//
// The allocations are counted by allocation_counter.h; under the thread
// sanitizer they are not, and the tests are skipped.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "allocation_counter.h"
#include "brel_deliverset.h"
#include "brel_symbols.h"
#include "iface/ch/records.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;

class AllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!::kelv::testing::kCountsAllocations) {
      GTEST_SKIP() << "operator new belongs to the thread sanitizer here";
    }
  }
};

TEST_F(AllocationTest, CounterSeesAnAllocation) {
  volatile std::size_t length = 100;  // keeps the compiler from eliding it
  ::kelv::testing::AllocationCount count;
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
  ::kelv::testing::AllocationCount count;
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
