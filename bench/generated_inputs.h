// The inputs of every benchmark of the session and the catalog: rule sets
// and deliver-set streams made by the workbench's generator (what
// `brel_workbench generate` writes), committed through the module's
// configuration server into a reference catalog of their own.
//
// A stream holds 128 generated deliver sets: 64 clean and 64 with one to
// three contradictions, each as the host's records with its queried marks;
// benchmarks take the sets in turn, so that no cache or branch predictor
// settles on one set. Rule sets have 64, 300, 1024 or 4096 contradictions
// over all 39 attributes, symbolic-only, numeric-heavy or mixed.
//
// Thread safety: Inputs() is thread-safe; what it returns is immutable and
// lives until the program ends.

#ifndef BENCH_GENERATED_INPUTS_H_
#define BENCH_GENERATED_INPUTS_H_

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "brel_builder_server.h"
#include "brel_serversession.h"
#include "configure.h"
#include "generator.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/records.h"
#include "vocabulary.h"

namespace kelv::bench {

using workbench::Mix;
using workbench::Records;

inline constexpr int kDeliverSets = 128;  // 64 clean, 64 dirty
inline constexpr std::uint64_t kSeed = 1;

// Which deliver sets of a stream a benchmark takes.
enum class Sets { kClean, kDirty, kAll };

// One generated rule set in its catalog, and its deliver sets.
struct Generated {
  Mix mix = Mix::kMixed;
  int contradictions = 0;
  workbench::RuleSet rules;
  std::shared_ptr<iface::brel::ReferenceCatalog> catalog;
  std::vector<Records> clean;  // in stream order
  std::vector<Records> dirty;
  std::vector<Records> all;
  std::vector<int> counts;  // contradictions per set of `all`
  // The same deliver sets as the generator wrote them.
  std::vector<workbench::DeliverSetEntry> cleanEntries;
  std::vector<workbench::DeliverSetEntry> dirtyEntries;
  std::vector<workbench::DeliverSetEntry> allEntries;

  const std::vector<Records>& sets(Sets which) const {
    return which == Sets::kClean ? clean : which == Sets::kDirty ? dirty : all;
  }
  const std::vector<workbench::DeliverSetEntry>& entries(Sets which) const {
    return which == Sets::kClean   ? cleanEntries
           : which == Sets::kDirty ? dirtyEntries
                                   : allEntries;
  }
  // A new session of the module on this catalog.
  std::shared_ptr<dorvani::brel::CHServerSession> session() const {
    const iface::brel::ScopedCatalog installed(catalog);
    return std::make_shared<dorvani::brel::CHServerSession>("bench", nullptr);
  }
};

// The generated inputs of `contradictions` rules of `mix`, made at the
// first call for them.
inline const Generated& Inputs(Mix mix, int contradictions) {
  static std::mutex mutex;
  static std::map<std::pair<Mix, int>, std::unique_ptr<Generated>> made;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<Generated>& entry = made[{mix, contradictions}];
  if (entry != nullptr) {
    return *entry;
  }
  auto inputs = std::make_unique<Generated>();
  inputs->mix = mix;
  inputs->contradictions = contradictions;
  workbench::Generated generated =
      workbench::Generate({.contradictions = contradictions,
                           .seed = kSeed,
                           .mix = mix,
                           .deliverSets = kDeliverSets});
  inputs->rules = std::move(generated.rules);
  inputs->catalog = iface::brel::ReferenceCatalog::Create();
  {
    const iface::brel::ScopedCatalog installed(inputs->catalog);
    workbench::Configure(
        inputs->rules,
        *dorvani::brel::BuilderServer::Construct()->createBuilder());
  }
  for (std::size_t i = 0; i < generated.job.deliverSets.size(); ++i) {
    const workbench::DeliverSetEntry& given = generated.job.deliverSets[i];
    Records records = workbench::ToRecords(given);
    const int count = generated.contradictionCounts[i];
    (count == 0 ? inputs->clean : inputs->dirty).push_back(records);
    (count == 0 ? inputs->cleanEntries : inputs->dirtyEntries).push_back(given);
    inputs->all.push_back(std::move(records));
    inputs->allEntries.push_back(given);
    inputs->counts.push_back(count);
  }
  entry = std::move(inputs);
  return *entry;
}

// The rule counts and mixes every benchmark of a session or a catalog runs.
inline const std::vector<int>& RuleCounts() {
  static const std::vector<int> counts{64, 300, 1024, 4096};
  return counts;
}

// "allocs": the allocations this thread made since `before` (a
// ThreadAllocations() value read before the loop), per iteration; with
// several threads, the mean over them.
inline void CountAllocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(::kelv::testing::ThreadAllocations() - before) /
          static_cast<double>(state.iterations()),
      benchmark::Counter::kAvgThreads);
}

// Skips the benchmark when `sets` is empty, as a stream the generator could
// not fill would be; true when it runs.
inline bool HasSets(benchmark::State& state, const std::vector<Records>& sets) {
  if (sets.empty()) {
    state.SkipWithError("the generator made no deliver set of this kind");
    return false;
  }
  return true;
}

}  // namespace kelv::bench

#endif  // BENCH_GENERATED_INPUTS_H_
