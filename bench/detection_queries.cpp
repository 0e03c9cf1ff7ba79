// The contradiction listing of a session on a deliver set without
// contradictions, over 300 rules of the module's vocabulary, beside the
// catalog's own check of the same settings through a trivial view: the
// difference is the cost of the settings view, the attribute map and the
// call's own objects. The reads alone are measured the same way.
//
// Counter "allocs": allocations per iteration, counted by this program's
// operator new.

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
#include "brel_serversession.h"
#include "brel_settings.h"
#include "catalog_bench_rules.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference_catalog.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/configuration.h"
#include "iface/chconfigi/records.h"
#include "module_bench_rules.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;
namespace cfg = ::kelv::iface::chconfigi;
namespace catalog = ::kelv::iface::brel;

constexpr int kRules = 300;

using bench::NumericRow;
using bench::SymbolicRow;

// Rules start with a predicate on one of the first 12 attributes that
// excludes the clean value, so that no rule holds; the queried marks go to
// attributes past them.
const bench::VocabularyRules& Rules() {
  static const bench::VocabularyRules rules{
      {
          {"fold", {"NONE", "Z_FOLD", "HALF_FOLD", "GATE_FOLD", "TRI_FOLD_IN"}},
          {"staple", {"NONE", "ONE", "TWO"}},
          {"staple_location", {"NONE", "TOP_LEFT", "TOP_RIGHT", "LEFT", "TOP"}},
          {"punch", {"NONE", "TWO", "THREE", "FOUR"}},
          {"punch_location", {"NONE", "LEFT", "TOP", "RIGHT"}},
          {"trimming", {"NONE", "ONE_SIDE", "THREE_SIDES"}},
          {"bind_location", {"NONE", "LEFT", "RIGHT", "TOP"}},
          {"crease", {"CREASE_OFF", "CREASE_ON"}},
          {"perfect_bound", {"NONE", "BOUND"}},
          {"saddle_press", {"FALSE", "TRUE"}},
          {"has_tabs", {"FALSE", "TRUE"}},
          {"is_book_cover", {"FALSE", "TRUE"}},
          {"plexity", {"SIMPLEX", "DUPLEX"}},
          {"feed_direction", {"LEF", "SEF"}},
          {"face_direction", {"UP", "DOWN"}},
          {"header_direction", {"UP", "DOWN"}},
          {"sheet_order", {"NORMAL", "REVERSE"}},
          {"print_side", {"INSIDE", "OUTSIDE"}},
          {"info_orientation", {"PORTRAIT", "LANDSCAPE"}},
          {"mirror", {"FALSE", "TRUE"}},
          {"stack_method", {"NONE", "OFFSET"}},
          {"resolution", {"600x600", "1200x1200", "600x1200"}},
          {"output_location",
           {"STACKER_1_TRAY1", "PRINTER_TOP", "STAPLER_1_TRAY", "SORTER_BIN1",
            "BROCHURE_TRAY", "CUTTER_TRAY"}},
          {"input_location",
           {"INSERTER_TRAY1", "BYPASS_TRAY", "INSERTER_TRAY2"}},
      },
      {
          {"media_weight", 52, 450, 80},
          {"media_width", 1000, 3300, 2100},
          {"media_height", 1000, 4880, 2970},
          {"number_of_sheets", 1, 5000, 20},
      },
      12,
  };
  return rules;
}

// The 300 rules, configured through the configuration server into the
// reference catalog the program starts with.
void ConfigureOnce() {
  const auto builder = BuilderServer::Construct()->createBuilder();
  bench::DeclareAttributes(*builder, Rules());
  bench::AddGeneratedRules(*builder, Rules(), kRules, 7);
  builder->commit();
}

void Configure() {
  static const bool configured = (ConfigureOnce(), true);
  benchmark::DoNotOptimize(configured);
}

// Every configured attribute at its clean value.
ch::DeliverSet Clean() { return bench::CleanDeliverSet(Rules()); }

// Marks on three attributes that no rule starts with.
ch::DeliverSetAttributes Queried() {
  ch::DeliverSetAttributes attributes;
  attributes.setPlexity(true);
  attributes.setMediaWidth(true);
  attributes.setOutputLocation(true);
  return attributes;
}

// The same answers as the view gives for Clean() and Queried().
std::shared_ptr<bench::TrivialSettings> TrivialOf(bool queried) {
  auto settings = std::make_shared<bench::TrivialSettings>();
  for (const SymbolicRow& row : Rules().symbolic) {
    settings->set(row.name, row.symbols[0]);
  }
  for (const NumericRow& row : Rules().numeric) {
    settings->set(row.name, row.clean);
  }
  if (queried) {
    for (const char* name : {"plexity", "media_width", "output_location"}) {
      settings->query(name);
    }
  }
  return settings;
}

// Reads every configured attribute once, as a check does.
void ReadAll(catalog::ISettings& settings,
             const std::vector<std::string>& symbolic,
             const std::vector<std::string>& numeric) {
  for (const std::string& name : symbolic) {
    const std::string* symbol = nullptr;
    benchmark::DoNotOptimize(settings.getSymbolicValue(name, symbol));
  }
  for (const std::string& name : numeric) {
    std::int32_t value = 0;
    benchmark::DoNotOptimize(settings.getNumericValue(name, value));
  }
}

// Names as the catalog holds them: its own strings, not the module's.
std::vector<std::string> Names(bool symbolic) {
  std::vector<std::string> names;
  if (symbolic) {
    for (const SymbolicRow& row : Rules().symbolic)
      names.emplace_back(row.name);
  } else {
    for (const NumericRow& row : Rules().numeric) names.emplace_back(row.name);
  }
  return names;
}

using bench::CountAllocations;

void BM_SessionGetContradictions(benchmark::State& state) {
  Configure();
  const bool queried = state.range(0) != 0;
  const auto session = std::make_shared<CHServerSession>("bench", nullptr);
  const ch::DeliverSet deliverSet = Clean();
  const ch::DeliverSetAttributes attributes = Queried();
  std::size_t found =
      queried ? session->getContradictions(deliverSet, attributes).size()
              : session->getContradictions(deliverSet).size();
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    auto result = queried ? session->getContradictions(deliverSet, attributes)
                          : session->getContradictions(deliverSet);
    found += result.size();
    benchmark::DoNotOptimize(result);
  }
  CountAllocations(state, before);
  if (found != 0) state.SkipWithError("the clean deliver set contradicts");
}
BENCHMARK(BM_SessionGetContradictions)->ArgName("queried")->Arg(0)->Arg(1);

void BM_CatalogCheckTrivialView(benchmark::State& state) {
  Configure();
  const auto detector = catalog::ICatalog::GetCatalog()->getDetector();
  const auto settings = TrivialOf(state.range(0) != 0);
  const auto conflicts = std::make_shared<bench::CountingConflicts>();
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) detector->check(settings, conflicts);
  CountAllocations(state, before);
  if (conflicts->reports != 0)
    state.SkipWithError("the trivial view contradicts");
}
BENCHMARK(BM_CatalogCheckTrivialView)->ArgName("queried")->Arg(0)->Arg(1);

void BM_ReadEveryAttributeThroughTheView(benchmark::State& state) {
  const ch::DeliverSet deliverSet = Clean();
  const ch::DeliverSetAttributes attributes = Queried();
  ASettings view;
  view.setDeliverSet(&deliverSet);
  if (state.range(0) != 0) view.setAttributes(&attributes);
  const auto symbolic = Names(true);
  const auto numeric = Names(false);
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) ReadAll(view, symbolic, numeric);
  CountAllocations(state, before);
}
BENCHMARK(BM_ReadEveryAttributeThroughTheView)
    ->ArgName("queried")
    ->Arg(0)
    ->Arg(1);

// What the view is built on: the attribute map's getters, and its queried
// tests, for every configured attribute.
void BM_ReadEveryAttributeThroughTheMap(benchmark::State& state) {
  const ch::DeliverSet deliverSet = Clean();
  const ch::DeliverSetAttributes attributes = Queried();
  const bool queried = state.range(0) != 0;
  const auto symbolic = Names(true);
  const auto numeric = Names(false);
  for (auto _ : state) {
    for (const std::string& name : symbolic) {
      const std::string* symbol = nullptr;
      if (queried) {
        benchmark::DoNotOptimize(
            DeliverSetMap::IsQueriedValue(attributes, name));
      }
      benchmark::DoNotOptimize(
          DeliverSetMap::GetSymbolicValue(deliverSet, name, symbol));
    }
    for (const std::string& name : numeric) {
      std::int32_t value = 0;
      if (queried) {
        benchmark::DoNotOptimize(
            DeliverSetMap::IsQueriedValue(attributes, name));
      }
      benchmark::DoNotOptimize(
          DeliverSetMap::GetNumericValue(deliverSet, name, value));
    }
  }
}
BENCHMARK(BM_ReadEveryAttributeThroughTheMap)
    ->ArgName("queried")
    ->Arg(0)
    ->Arg(1);

void BM_ReadEveryAttributeTrivially(benchmark::State& state) {
  const auto settings = TrivialOf(state.range(0) != 0);
  const auto symbolic = Names(true);
  const auto numeric = Names(false);
  for (auto _ : state) ReadAll(*settings, symbolic, numeric);
}
BENCHMARK(BM_ReadEveryAttributeTrivially)->ArgName("queried")->Arg(0)->Arg(1);

}  // namespace
}  // namespace kelv::dorvani::brel

BENCHMARK_MAIN();
