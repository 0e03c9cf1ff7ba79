// The lookups of the vocabulary on the detection path: symbol by text,
// enumeration value to symbol and back, and the deliver-set accesses by
// attribute name that the settings view makes for every predicate.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "brel_deliverset.h"
#include "brel_symbols.h"
#include "iface/ch/records.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;

// Every text of the symbol table, as copies (as a record would hold them).
std::vector<std::string> AllTexts() {
  std::vector<std::string> texts;
  for (const std::string* field : Symbols::Instance().fields()) {
    texts.push_back(*field);
  }
  return texts;
}

void BM_SymbolsFind(benchmark::State& state) {
  const Symbols& symbols = Symbols::Instance();
  const std::vector<std::string> texts = AllTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&symbols.find(texts[i]));
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(BM_SymbolsFind);

void BM_SymbolMapGetName(benchmark::State& state) {
  std::int32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        &SymbolMap<ch::StapleLocation>::GetName(ch::StapleLocation(value)));
    value = (value + 1) % 15;
  }
}
BENCHMARK(BM_SymbolMapGetName);

void BM_SymbolMapGetValue(benchmark::State& state) {
  const std::vector<std::string> names{"NORMAL",   "COATED_1SIDED",   "VELLUM",
                                       "COTTON",   "MATTE",           "LABEL",
                                       "EMBOSSED", "TRANSLUCENT_FILM"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SymbolMap<ch::Surface>::GetValue(names[i]));
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_SymbolMapGetValue);

// A deliver set with a value for every attribute that the loop reads.
ch::DeliverSet Sample() {
  ch::DeliverSet deliverSet;
  deliverSet.setFold(ch::Fold::kZFold);
  deliverSet.setPlexity(ch::Plexity::kDuplex);
  deliverSet.setMirror(false);
  deliverSet.setOutputLocation("STACKER_1_TRAY2");
  deliverSet.setStapleLocation(ch::StapleLocation::kTopLeft);
  deliverSet.setTrim(ch::Trimming::kThreeSides);
  deliverSet.setMediaWidth(2100);
  deliverSet.setMediaHeight(2970);
  return deliverSet;
}

void BM_GetSymbolicValue(benchmark::State& state) {
  const ch::DeliverSet deliverSet = Sample();
  const std::vector<std::string> names{
      "fold",    "plexity", "mirror", "output_location", "staple_location",
      "trimming"};
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string* symbol = nullptr;
    benchmark::DoNotOptimize(
        DeliverSetMap::GetSymbolicValue(deliverSet, names[i], symbol));
    benchmark::DoNotOptimize(symbol);
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_GetSymbolicValue);

void BM_GetNumericValue(benchmark::State& state) {
  const ch::DeliverSet deliverSet = Sample();
  const std::vector<std::string> names{"media_width", "media_height"};
  std::size_t i = 0;
  for (auto _ : state) {
    std::int32_t value = 0;
    benchmark::DoNotOptimize(
        DeliverSetMap::GetNumericValue(deliverSet, names[i], value));
    benchmark::DoNotOptimize(value);
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_GetNumericValue);

void BM_IsQueriedValue(benchmark::State& state) {
  ch::DeliverSetAttributes attributes;
  attributes.setMediaWidth(true);
  attributes.setOutputLocation(true);
  const std::vector<std::string> names{"media_width", "output_location", "fold",
                                       "trimming"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        DeliverSetMap::IsQueriedValue(attributes, names[i]));
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_IsQueriedValue);

// The whole walk over the queried attributes, every one of the 39 queried.
void BM_QueriedWalk(benchmark::State& state) {
  ch::DeliverSetAttributes attributes;
#define BREL_QUERY(Stem, Type, List) attributes.set##Stem(true);
  KELV_CH_DELIVER_SET_STEMS(BREL_QUERY)
#undef BREL_QUERY
  for (auto _ : state) {
    int visited = 0;
    const std::string* name = nullptr;
    for (bool more = DeliverSetMap::GetFirstQueried(attributes, name); more;
         more = DeliverSetMap::GetNextQueried(attributes, name)) {
      ++visited;
    }
    benchmark::DoNotOptimize(visited);
  }
}
BENCHMARK(BM_QueriedWalk);

}  // namespace
}  // namespace kelv::dorvani::brel

BENCHMARK_MAIN();
