// The workbench's open values of a deliver set (`brel_workbench values -s`),
// every declared attribute at once: on the sample printer line and job, and
// on generated rule sets of 300 and 4096 contradictions with their streams.
//
// Names: BM_OpenValues/sample, BM_OpenValues/<mix>/<rules>. Counters:
// "checks", the session checks per deliver set; "allocs", allocations per
// deliver set.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generated_inputs.h"
#include "open_values.h"
#include "reader.h"

namespace kelv::bench {
namespace {

using workbench::DeliverSetEntry;
using workbench::RuleSet;

std::vector<std::string> Declared(const RuleSet& rules) {
  std::vector<std::string> names;
  for (const workbench::AttributeDecl& decl : rules.attributes) {
    names.push_back(decl.name);
  }
  return names;
}

void Run(benchmark::State& state, iface::ch::IServerSession& session,
         const RuleSet& rules, const std::vector<DeliverSetEntry>& sets) {
  const std::vector<std::string> names = Declared(rules);
  std::size_t next = 0;
  std::size_t checks = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const workbench::OpenValues open =
        workbench::FindOpenValues(session, rules, sets[next], names);
    checks += open.checks;
    benchmark::DoNotOptimize(open.attributes.data());
    if (++next == sets.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
  state.counters["checks"] =
      static_cast<double>(checks) / static_cast<double>(state.iterations());
}

// The sample printer line committed into a catalog of its own, and its job.
struct Sample {
  workbench::RuleSetFile rules;
  workbench::JobFile job;
  std::shared_ptr<iface::brel::ICatalog> catalog =
      iface::brel::MakeReferenceCatalog();
};

std::optional<std::string> SampleText(const std::string& name) {
  std::string error;
  return workbench::ReadTextFile(
      std::string(BREL_WORKBENCH_SAMPLES) + "/" + name, error);
}

void BM_OpenValuesSample(benchmark::State& state) {
  const std::optional<std::string> rules = SampleText("printer_line.json");
  const std::optional<std::string> job = SampleText("job.json");
  if (!rules || !job) {
    state.SkipWithError("cannot read the samples");
    return;
  }
  Sample sample{workbench::ReadRuleSet(*rules, "printer_line.json"),
                workbench::ReadJob(*job, "job.json")};
  if (!sample.rules.ok() || !sample.job.ok()) {
    state.SkipWithError("the samples do not read cleanly");
    return;
  }
  const iface::brel::ScopedCatalog installed(sample.catalog);
  workbench::Configure(
      sample.rules.rules,
      *dorvani::brel::BuilderServer::Construct()->createBuilder());
  dorvani::brel::CHServerSession session("bench", nullptr);
  Run(state, session, sample.rules.rules, sample.job.job.deliverSets);
}
BENCHMARK(BM_OpenValuesSample)->Name("BM_OpenValues/sample");

void BM_OpenValues(benchmark::State& state, Mix mix) {
  const Generated& inputs = Inputs(mix, static_cast<int>(state.range(0)));
  const auto session = inputs.session();
  Run(state, *session, inputs.rules, inputs.entries(Sets::kAll));
}
BENCHMARK_CAPTURE(BM_OpenValues, mixed, Mix::kMixed)
    ->Arg(300)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenValues, numeric_heavy, Mix::kNumericHeavy)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelv::bench

BENCHMARK_MAIN();
