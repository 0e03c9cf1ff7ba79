// The lookups of the vocabulary on the detection path, over varied inputs:
// a symbol by its text (every text of the symbol table in shuffled order,
// and the texts of generated deliver sets), enumeration values to symbols
// and back, and the deliver-set accesses by attribute name that the settings
// view makes, over a generated stream.
//
// Counter "allocs": allocations per lookup.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "allocation_counter.h"
#include "brel_deliverset.h"
#include "brel_symbols.h"
#include "generated_inputs.h"
#include "iface/ch/records.h"

namespace kelv::bench {
namespace {

namespace ch = ::kelv::iface::ch;
using dorvani::brel::DeliverSetMap;
using dorvani::brel::SymbolMap;
using dorvani::brel::Symbols;

// `texts` four times over, each time in another order, as copies.
std::vector<std::string> Shuffled(const std::vector<std::string>& texts) {
  std::mt19937_64 random(kSeed);
  std::vector<std::string> order = texts;
  std::vector<std::string> shuffled;
  for (int round = 0; round < 4; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    shuffled.insert(shuffled.end(), order.begin(), order.end());
  }
  return shuffled;
}

// Every text of the symbol table.
std::vector<std::string> TableTexts() {
  std::vector<std::string> texts;
  for (const std::string* field : Symbols::Instance().fields()) {
    texts.push_back(*field);
  }
  return texts;
}

// The symbols and attribute names of a generated stream.
std::vector<std::string> StreamTexts() {
  std::vector<std::string> texts;
  for (const auto& given : Inputs(Mix::kMixed, 300).allEntries) {
    for (const auto& [name, value] : given.settings) {
      texts.push_back(name);
      if (const auto* symbol = std::get_if<std::string>(&value)) {
        texts.push_back(*symbol);
      }
    }
  }
  return texts;
}

void BM_SymbolsFind(benchmark::State& state, bool table) {
  const Symbols& symbols = Symbols::Instance();
  const std::vector<std::string> texts =
      Shuffled(table ? TableTexts() : StreamTexts());
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(&symbols.find(texts[next]));
    if (++next == texts.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
}
BENCHMARK_CAPTURE(BM_SymbolsFind, table_shuffled, true);
BENCHMARK_CAPTURE(BM_SymbolsFind, stream_texts, false);

void BM_SymbolMapGetName(benchmark::State& state) {
  std::vector<ch::StapleLocation> values;
  values.reserve(15);
  for (int i = 0; i < 15; ++i) {
    values.push_back(static_cast<ch::StapleLocation>(i));
  }
  std::mt19937_64 random(kSeed);
  std::shuffle(values.begin(), values.end(), random);
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        &SymbolMap<ch::StapleLocation>::GetName(values[next]));
    if (++next == values.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_SymbolMapGetName);

void BM_SymbolMapGetValue(benchmark::State& state) {
  std::vector<std::string> names;
  names.reserve(13);
  for (int i = 0; i < 13; ++i) {
    names.push_back(
        SymbolMap<ch::Surface>::GetName(static_cast<ch::Surface>(i)));
  }
  names = Shuffled(names);
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(SymbolMap<ch::Surface>::GetValue(names[next]));
    if (++next == names.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_SymbolMapGetValue);

// Each attribute of each generated deliver set, read by name as the
// settings view reads it, and its queried test.
void BM_DeliverSetReads(benchmark::State& state) {
  const Generated& inputs = Inputs(Mix::kMixed, 300);
  struct Read {
    const Records* records;
    std::string name;  // the catalog's copy
    bool numeric;
  };
  std::vector<Read> reads;
  for (const Records& records : inputs.all) {
    for (const auto& attribute : workbench::Attributes()) {
      reads.push_back({&records, std::string(attribute.name),
                       attribute.kind() == workbench::Kind::kNumeric});
    }
  }
  std::mt19937_64 random(kSeed);
  std::shuffle(reads.begin(), reads.end(), random);
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const Read& read = reads[next];
    benchmark::DoNotOptimize(
        DeliverSetMap::IsQueriedValue(read.records->queried, read.name));
    if (read.numeric) {
      std::int32_t value = 0;
      benchmark::DoNotOptimize(DeliverSetMap::GetNumericValue(
          read.records->deliverSet, read.name, value));
    } else {
      const std::string* symbol = nullptr;
      benchmark::DoNotOptimize(DeliverSetMap::GetSymbolicValue(
          read.records->deliverSet, read.name, symbol));
    }
    if (++next == reads.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_DeliverSetReads);

// The whole walk over the queried attributes, every one of the 39 queried.
void BM_QueriedWalk(benchmark::State& state) {
  ch::DeliverSetAttributes attributes;
#define BREL_QUERY(Stem, name, Type, List) attributes.set##Stem(true);
  KELV_CH_DELIVER_SET_STEMS(BREL_QUERY)
#undef BREL_QUERY
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    int visited = 0;
    const std::string* name = nullptr;
    for (bool more = DeliverSetMap::GetFirstQueried(attributes, name); more;
         more = DeliverSetMap::GetNextQueried(attributes, name)) {
      ++visited;
    }
    benchmark::DoNotOptimize(visited);
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_QueriedWalk);

}  // namespace
}  // namespace kelv::bench

BENCHMARK_MAIN();
