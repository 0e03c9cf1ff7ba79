// A resolution whose output_location default holds every tray of the
// catalog, from 10,000 to 80,000 trays: through the catalog's resolver
// (warm: the detector has prepared the defaults; cold: a new default object
// of all the trays, prepared again), and end to end through a client
// session, whose resolve defaults build output_location's default from
// every catalog symbol once per detector (warm), or for a new session
// (cold). The rules (the same at every size) send stapled, folded or heavy
// sets away from some of the first 400 trays (one of the trays a client can
// name among them); a rotating stream of 64 deliver sets on those trays each
// holds one rule or more, so a resolution changes the tray or drops the
// finishing. Counter "allocs": allocations per call.
//
// `bench_resolver_symbols --smoke` (first argument) runs 10,000 trays only.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "allocation_counter.h"
#include "brel_builder_server.h"
#include "brel_deliverset.h"
#include "brel_server.h"
#include "catalog_doubles.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/chi.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/configuration.h"
#include "iface/chconfigi/records.h"
#include "smoke_flag.h"

namespace kelv::bench {
namespace {

namespace brel = ::kelv::iface::brel;
namespace ch = ::kelv::iface::ch;
namespace cfg = ::kelv::iface::chconfigi;
using ::kelv::dorvani::brel::BuilderServer;
using ::kelv::dorvani::brel::CHServer;

constexpr int kStream = 64;
constexpr int kMentioned = 400;  // trays the rules name

// Trays of the symbol table come first (a client's deliver set can only
// name those), then made-up ones.
constexpr const char* kKnownTrays[] = {
    "PRINTER_TOP",     "PRINTER_FACEDOWN",  "STACKER_1_TOP",
    "STACKER_1_TRAY1", "STACKER_1_TRAY2",   "STAPLER_1_TOP",
    "STAPLER_1_TRAY",  "STAPLER_1_BOOKLET", "SORTER_BIN1"};
constexpr int kKnown = static_cast<int>(std::size(kKnownTrays));

std::string Tray(int i) {
  if (i < kKnown) {
    return kKnownTrays[i];
  }
  std::string name("TRAY_");
  name.append(std::to_string(i));
  return name;
}

// The rules: each of 60 names 20 of the first kMentioned trays, the first
// of them one a client can name, with a stapled, folded or heavy set.
void Declare(cfg::IBuilder& builder, int trays) {
  cfg::SymbolList all;
  all.reserve(static_cast<std::size_t>(trays));
  for (int i = 0; i < trays; ++i) {
    all.push_back(Tray(i));
  }
  builder.createSymbolicAttribute("output_location", all);
  builder.createSymbolicAttribute("staple", {"NONE", "ONE", "TWO"});
  builder.createSymbolicAttribute("fold", {"NONE", "HALF_FOLD"});
  builder.createNumericAttribute("media_weight", cfg::Range(52, 450));
  std::mt19937 random(5);
  for (int r = 0; r < 60; ++r) {
    cfg::SymbolList named;
    for (int k = 0; k < 20; ++k) {
      named.push_back(Tray(static_cast<int>(k == 0 ? random() % kKnown
                                                   : random() % kMentioned)));
    }
    cfg::Predicate finishing =
        r % 3 == 0
            ? cfg::Predicate(cfg::SymbolicPredicate("staple", {"ONE", "TWO"}))
        : r % 3 == 1
            ? cfg::Predicate(cfg::SymbolicPredicate("fold", {"HALF_FOLD"}))
            : cfg::Predicate(cfg::NumericPredicate("media_weight",
                                                   {cfg::Range(301, 450)}));
    builder.addContradiction(
        {finishing, cfg::SymbolicPredicate("output_location", named)},
        cfg::ContradictionType::kType1, "rule", "");
  }
}

// A catalog of `trays` trays, configured through the configuration server.
std::shared_ptr<brel::ICatalog> Catalog(int trays) {
  auto catalog = brel::MakeReferenceCatalog();
  brel::ScopedCatalog installed(catalog);
  const auto builder = BuilderServer::Construct()->createBuilder();
  Declare(*builder, trays);
  builder->commit();
  return catalog;
}

// The settings of a deliver set, as the catalog's tests read them.
class Settings final : public brel::ISettings {
 public:
  explicit Settings(const ch::DeliverSet& d)
      : tray_(d.getOutputLocation()),
        staple_(d.getStaple() == ch::Staple::kOne ? "ONE" : "NONE"),
        fold_(d.getFold() == ch::Fold::kHalfFold ? "HALF_FOLD" : "NONE"),
        weight_(d.getMediaWeight()) {}
  std::int32_t getSymbolicValue(const std::string& name,
                                const std::string*& symbol) override {
    if (name == "output_location") {
      symbol = &tray_;
    } else if (name == "staple") {
      symbol = &staple_;
    } else if (name == "fold") {
      symbol = &fold_;
    } else {
      return 0;
    }
    return 1;
  }
  std::int32_t getNumericValue(const std::string& name,
                               std::int32_t& value) override {
    if (name != "media_weight") {
      return 0;
    }
    value = weight_;
    return 1;
  }

 private:
  std::string tray_;
  std::string staple_;
  std::string fold_;
  std::int32_t weight_;
};

// Deliver sets on the trays a client can name, some stapled, folded or
// heavy, each holding a contradiction on `detector`.
std::vector<ch::DeliverSet> Stream(brel::IDetector& detector) {
  std::mt19937 random(9);
  std::vector<ch::DeliverSet> stream;
  for (int tries = 0; stream.size() < kStream && tries < 100000; ++tries) {
    ch::DeliverSet d;
    d.setOutputLocation(Tray(static_cast<int>(random() % kKnown)));
    d.setStaple(random() % 2 == 0 ? ch::Staple::kOne : ch::Staple::kNone);
    d.setFold(random() % 3 == 0 ? ch::Fold::kHalfFold : ch::Fold::kNone);
    d.setMediaWeight(random() % 3 == 0 ? 350 : 90);
    auto counting = std::make_shared<::kelv::testing::CountingConflicts>();
    detector.check(std::make_shared<Settings>(d), counting);
    if (counting->reports > 0) {
      stream.push_back(d);
    }
  }
  return stream;
}

// Prices as the module does in spirit: a tray costs its rank (1 to 16, by
// its number), dropping a finishing more than any tray.
class Prices final : public brel::IResolveSet {
 public:
  void addPredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    if (finished_) {
      return;
    }
    total_ += price(*predicate);
  }
  void removePredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    total_ -= price(*predicate);
  }
  bool getWeight(std::int32_t& weight) override {
    weight = total_;
    return true;
  }
  void setFinished(bool finished) override {
    finished_ = finished;
    total_ = 0;
  }

 private:
  static std::int32_t price(brel::IPredicate& predicate) {
    const std::string& name = predicate.getAttributeName();
    if (name != "output_location") {
      return name == "media_weight" ? 400 : 100;
    }
    const std::string* tray = nullptr;
    predicate.asSymbolic()->getFirst(tray);
    return 1 + static_cast<std::int32_t>(std::hash<std::string>{}(*tray) % 16);
  }
  std::int32_t total_ = 0;
  bool finished_ = false;
};

// The defaults a resolver gets: every tray, last first (as the module's
// resolve defaults build it), and each finishing's plain value.
std::vector<std::shared_ptr<brel::IPredicate>> Defaults(
    brel::IDetector& detector) {
  std::vector<std::shared_ptr<brel::IPredicate>> defaults;
  auto trays = detector.getAttribute("output_location")->asSymbolic();
  auto all = trays->createPredicate(0);
  for (std::int32_t i = trays->getSymbolCount() - 1; i >= 0; --i) {
    bool valid = true;
    all->addSymbol(trays->getSymbol(i, valid));
  }
  defaults.push_back(all);
  for (const char* name : {"staple", "fold"}) {
    auto p = detector.getAttribute(name)->asSymbolic()->createPredicate(0);
    p->addSymbol("NONE");
    defaults.push_back(p);
  }
  auto weight =
      detector.getAttribute("media_weight")->asNumeric()->createPredicate(0);
  weight->addRange(80, 80);
  defaults.push_back(weight);
  return defaults;
}

// Counter "solved": the share of the stream's resolutions that found one.
void BM_Resolve(benchmark::State& state) {
  const auto trays = static_cast<int>(state.range(0));
  const bool cold = state.range(1) != 0;
  const auto catalog = Catalog(trays);
  const auto detector = catalog->getDetector();
  std::vector<std::shared_ptr<brel::ISettings>> stream;
  for (const auto& d : Stream(*detector)) {
    stream.push_back(std::make_shared<Settings>(d));
  }
  if (stream.empty()) {
    state.SkipWithError("no deliver set holds a contradiction");
    return;
  }
  auto defaults = Defaults(*detector);
  auto once = detector->createResolver();  // the warm case starts warm
  for (const auto& p : defaults) {
    once->addDefault(p);
  }
  once->resolve(stream[0], std::make_shared<Prices>());

  std::size_t next = 0;
  std::int64_t solved = 0;
  std::size_t allocations = 0;
  while (state.KeepRunning()) {
    if (cold) {
      state.PauseTiming();
      defaults = Defaults(*detector);  // a new object: prepared again
      state.ResumeTiming();
    }
    const std::size_t before = ::kelv::testing::ThreadAllocations();
    auto resolver = detector->createResolver();
    for (const auto& p : defaults) {
      resolver->addDefault(p);
    }
    solved += resolver->resolve(stream[next++ % stream.size()],
                                std::make_shared<Prices>())
                  ? 1
                  : 0;
    allocations += ::kelv::testing::ThreadAllocations() - before;
  }
  state.counters["solved"] =
      static_cast<double>(solved) / static_cast<double>(state.iterations());
  state.counters["allocs"] = static_cast<double>(allocations) /
                             static_cast<double>(state.iterations());
}

// Counter "changed": the share of the stream's resolutions that changed
// something.
void BM_Session(benchmark::State& state) {
  const auto trays = static_cast<int>(state.range(0));
  const bool cold = state.range(1) != 0;
  const auto catalog = Catalog(trays);
  brel::ScopedCatalog installed(catalog);
  const auto server = CHServer::Construct();
  auto session = server->registerClient("bench");
  const std::vector<ch::DeliverSet> stream = Stream(*catalog->getDetector());
  if (stream.empty()) {
    state.SkipWithError("no deliver set holds a contradiction");
    return;
  }
  const ch::DeliverSetAttributes none;
  session->resolveContradictions(stream[0], none);  // warm defaults

  std::size_t next = 0;
  std::int64_t changed = 0;
  std::size_t allocations = 0;
  while (state.KeepRunning()) {
    if (cold) {
      state.PauseTiming();
      session->unregisterClient();
      session = server->registerClient("bench");
      state.ResumeTiming();
    }
    const std::size_t before = ::kelv::testing::ThreadAllocations();
    const ch::DeliverSet result =
        session->resolveContradictions(stream[next++ % stream.size()], none);
    allocations += ::kelv::testing::ThreadAllocations() - before;
    changed += result == ch::DeliverSet{} ? 0 : 1;
  }
  state.counters["changed"] =
      static_cast<double>(changed) / static_cast<double>(state.iterations());
  state.counters["allocs"] = static_cast<double>(allocations) /
                             static_cast<double>(state.iterations());
}
}  // namespace

// `smoke`: 10,000 trays only.
void Register(bool smoke) {
  const std::vector<std::int64_t> trays =
      smoke ? std::vector<std::int64_t>{10000}
            : std::vector<std::int64_t>{10000, 80000};
  benchmark::RegisterBenchmark("BM_Resolve", BM_Resolve)
      ->ArgsProduct({trays, {0, 1}})
      ->ArgNames({"trays", "cold"})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Session", BM_Session)
      ->ArgsProduct({trays, {0, 1}})
      ->ArgNames({"trays", "cold"})
      ->Unit(benchmark::kMillisecond);
}

}  // namespace kelv::bench

int main(int argc, char** argv) {
  return kelv::bench::RunBenchmarks(argc, argv, kelv::bench::Register);
}
