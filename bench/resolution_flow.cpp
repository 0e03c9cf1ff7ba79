// The resolution flow of a session over 300 rules of the module's
// vocabulary: a typical deliver set (a stapled set sent to a stacker tray)
// resolved with warm resolve defaults, beside one contradiction listing of
// the same deliver set; the first call of a session, which builds the
// defaults; the build alone; and the throughput of one session from 1 to 8
// threads.
//
// Counter "allocs": allocations per iteration on the benchmark's thread,
// counted by this program's operator new.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "allocation_counters.h"
#include "brel_builder_server.h"
#include "brel_deliverset.h"
#include "brel_resolve_defaults.h"
#include "brel_resolveset.h"
#include "brel_serversession.h"
#include "brel_settings.h"
#include "iface/brel/catalog.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/configuration.h"
#include "iface/chconfigi/records.h"
#include "module_bench_rules.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;
namespace cfg = ::kelv::iface::chconfigi;

constexpr int kGeneratedRules = 300;

// Generated rules start with a predicate on one of the first 10 attributes
// that excludes the clean value. The clean value is also the attribute's
// resolve default, so no generated rule ever holds, before or after a
// resolution; they only make the check and the search read more.
const bench::VocabularyRules& Rules() {
  static const bench::VocabularyRules rules{
      {
          {"fold", {"NONE", "Z_FOLD", "HALF_FOLD", "GATE_FOLD", "TRI_FOLD_IN"}},
          {"punch", {"NONE", "TWO", "THREE", "FOUR"}},
          {"punch_location", {"NONE", "LEFT", "TOP", "RIGHT"}},
          {"trimming", {"NONE", "ONE_SIDE", "THREE_SIDES"}},
          {"bind_location", {"NONE", "LEFT", "RIGHT", "TOP"}},
          {"crease", {"CREASE_OFF", "CREASE_ON"}},
          {"perfect_bound", {"NONE", "BOUND"}},
          {"saddle_press", {"FALSE", "TRUE"}},
          {"mirror", {"FALSE", "TRUE"}},
          {"stack_method", {"NONE", "OFFSET"}},
          {"staple", {"NONE", "ONE", "TWO"}},
          {"staple_location", {"NONE", "TOP_LEFT", "TOP_RIGHT", "LEFT", "TOP"}},
          {"plexity", {"SIMPLEX", "DUPLEX"}},
          {"feed_direction", {"LEF", "SEF"}},
          {"face_direction", {"DOWN", "UP"}},
          {"header_direction", {"UP", "DOWN"}},
          {"sheet_order", {"NORMAL", "REVERSE"}},
          {"surface", {"NORMAL", "COATED_1SIDED", "TRANSPARENT_FILM"}},
          {"shape", {"NORMAL", "ENVELOPE"}},
          {"resolution", {"600x600", "1200x1200", "600x1200"}},
          {"output_location",
           {"STACKER_1_TRAY1", "STACKER_1_TRAY2", "PRINTER_TOP",
            "STAPLER_1_TRAY", "STAPLER_1_BOOKLET", "SORTER_BIN1"}},
          {"input_location", {"INSERTER_TRAY1", "BYPASS_TRAY"}},
      },
      {
          {"media_weight", 52, 450, 80},
          {"media_width", 1000, 3300, 2100},
          {"media_height", 1000, 4880, 2970},
          {"trim_amount_width", 0, 100, 0},
          {"trim_amount_height", 0, 100, 0},
          {"number_of_sheets", 1, 5000, 20},
      },
      10,
  };
  return rules;
}

// The line's stapling rule and 300 generated ones, configured through the
// configuration server into the reference catalog the program starts with.
void ConfigureOnce() {
  const auto builder = BuilderServer::Construct()->createBuilder();
  bench::DeclareAttributes(*builder, Rules());
  builder->addContradiction(
      {cfg::SymbolicPredicate("staple", {"ONE", "TWO"}),
       cfg::SymbolicPredicate(
           "output_location",
           {"STACKER_1_TRAY1", "STACKER_1_TRAY2", "PRINTER_TOP",
            "STAPLER_1_BOOKLET", "SORTER_BIN1"})},
      cfg::ContradictionType::kType2, "Staple needs the stapler tray",
      "Only the stapler tray receives stapled sets.");
  bench::AddGeneratedRules(*builder, Rules(), kGeneratedRules, 11);
  builder->commit();
}

void Configure() {
  static const bool configured = (ConfigureOnce(), true);
  benchmark::DoNotOptimize(configured);
}

// Every attribute at its clean value, but stapled and sent to a stacker
// tray: one contradiction, resolved by the stapler tray.
ch::DeliverSet Typical() {
  ch::DeliverSet deliverSet = bench::CleanDeliverSet(Rules());
  deliverSet.setStaple(ch::Staple::kOne);
  deliverSet.setStapleLocation(ch::StapleLocation::kTopLeft);
  return deliverSet;
}

ch::DeliverSet Expected() {
  ch::DeliverSet expected;
  expected.setOutputLocation("STAPLER_1_TRAY");
  return expected;
}

std::shared_ptr<CHServerSession> NewSession() {
  return std::make_shared<CHServerSession>("bench", nullptr);
}

using bench::CountAllocations;

void BM_GetContradictions(benchmark::State& state) {
  Configure();
  const auto session = NewSession();
  const ch::DeliverSet deliverSet = Typical();
  if (session->getContradictions(deliverSet).size() != 1) {
    state.SkipWithError("the typical deliver set should hold one rule");
    return;
  }
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(session->getContradictions(deliverSet));
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_GetContradictions);

void BM_ResolveWarm(benchmark::State& state) {
  Configure();
  const auto session = NewSession();
  const ch::DeliverSet deliverSet = Typical();
  const ch::DeliverSetAttributes attributes;
  if (session->resolveContradictions(deliverSet, attributes) != Expected()) {
    state.SkipWithError("unexpected resolution");
    return;
  }
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        session->resolveContradictions(deliverSet, attributes));
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_ResolveWarm);

// A session's first resolution: the defaults are built within it.
void BM_ResolveFirstCall(benchmark::State& state) {
  Configure();
  const ch::DeliverSet deliverSet = Typical();
  const ch::DeliverSetAttributes attributes;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const auto session = NewSession();
    benchmark::DoNotOptimize(
        session->resolveContradictions(deliverSet, attributes));
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_ResolveFirstCall);

// The build of the defaults alone.
void BM_BuildResolveDefaults(benchmark::State& state) {
  Configure();
  const auto detector = iface::brel::ICatalog::GetCatalog()->getDetector();
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    ResolveDefaults defaults(detector);
    benchmark::DoNotOptimize(defaults);
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_BuildResolveDefaults);

// What a resolution does under the session's lock with warm defaults: the
// resolve set weighs the attributes and prepares the resolver.
void BM_PrepareResolver(benchmark::State& state) {
  Configure();
  const auto detector = iface::brel::ICatalog::GetCatalog()->getDetector();
  const auto defaults = std::make_shared<ResolveDefaults>(detector);
  const ch::DeliverSet deliverSet = Typical();
  auto settings = std::make_shared<ASettings>();
  settings->setDeliverSet(&deliverSet);
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    ch::DeliverSet result;
    AResolveSet resolveSet(&result);
    benchmark::DoNotOptimize(resolveSet.prepareResolver(settings, defaults));
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_PrepareResolver);

// One session shared by every thread; items are resolutions.
void BM_ResolveParallel(benchmark::State& state) {
  Configure();
  static const std::shared_ptr<CHServerSession> session = [] {
    auto s = NewSession();
    s->resolveContradictions(Typical(), {});  // warm defaults
    return s;
  }();
  const ch::DeliverSet deliverSet = Typical();
  const ch::DeliverSetAttributes attributes;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        session->resolveContradictions(deliverSet, attributes));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResolveParallel)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
}  // namespace kelv::dorvani::brel

BENCHMARK_MAIN();
