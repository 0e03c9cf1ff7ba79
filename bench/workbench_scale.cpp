// The workbench's explain and lint on large rule sets: 1,000, 4,000 and
// 20,000 contradictions made by the generator (mixed predicates, seed 1).
//
//   BM_Explain/<rules>   Examiner::explain, through the workbench's host of
//                        the module, of 8 unresolvable deliver sets planted
//                        into the rule set (planted_rules.h: each with its own
//                        1 to 5 rules at seeded positions, its attribute set
//                        or queried), taken in turn. Every answer is checked
//                        against the planted rules.
//   BM_LintRules/<rules set>/<rules>
//                        LintRules (the checks without the catalog) of the
//                        generated rules ("generated") or of rules that all
//                        test output_location and media_weight
//                        ("two_attributes"), each with 2 % more planted that
//                        duplicate, subsume or are subsumed by others, read
//                        from their file as the lint command reads them.
//   BM_Lint/<rules set>/<rules>
//                        the whole of `lint` on the same rule sets but the
//                        printing: the file's text read, a host of the
//                        module started, the rules committed, every check
//                        made, the unresolvable one through the session.
//
// Counters: "allocs" per call (of the calling thread); for BM_Explain
// "candidates", the rules that can hold for the sets, on average, which the
// search runs over; for BM_LintRules "related", the duplicate and subsumed
// findings; for BM_Lint "findings", "unresolvable" (of the findings) and
// "resolutions", those the unresolvable check asks of the session.
//
// `bench_workbench_scale --smoke` registers every benchmark at 1,000 rules
// only, for a short run that shows they all work (tools/bench.sh --smoke).
// `bench_workbench_scale --write-inputs DIR` writes the same inputs as files
// instead, for timing the commands on them: explain_<rules>.json with
// explain_<rules>_job.json (the planted deliver sets), lint_generated_<rules>
// .json and lint_two_attributes_<rules>.json.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "examine.h"
#include "generated_inputs.h"
#include "generator.h"
#include "host.h"
#include "irreducible.h"
#include "lint.h"
#include "lint_resolvable.h"
#include "lint_rules.h"
#include "planted_rules.h"
#include "reader.h"
#include "smoke_flag.h"
#include "writer.h"

namespace kelv::bench {
namespace {

constexpr int kPlantedSets = 8;

const workbench::Generated& GeneratedRules(int contradictions) {
  static std::map<int, std::unique_ptr<workbench::Generated>> made;
  std::unique_ptr<workbench::Generated>& entry = made[contradictions];
  if (entry == nullptr) {
    entry = std::make_unique<workbench::Generated>(workbench::Generate(
        {.contradictions = contradictions, .seed = kSeed, .mix = Mix::kMixed}));
  }
  return *entry;
}

struct ExplainInputs {
  testing::PlantedCores planted;
  double candidates = 0;  // per set, on average
};

const ExplainInputs& ExplainInputsFor(int contradictions) {
  static std::map<int, std::unique_ptr<ExplainInputs>> made;
  std::unique_ptr<ExplainInputs>& entry = made[contradictions];
  if (entry == nullptr) {
    entry = std::make_unique<ExplainInputs>();
    entry->planted = testing::PlantCores(GeneratedRules(contradictions),
                                         kPlantedSets, kSeed);
    for (const workbench::DeliverSetEntry& given : entry->planted.sets) {
      entry->candidates += static_cast<double>(
          workbench::RulesThatCanHold(entry->planted.rules, given).size());
    }
    entry->candidates /= kPlantedSets;
  }
  return *entry;
}

// The positions an explanation names, found by label.
std::vector<std::size_t> Named(const workbench::RuleSet& rules,
                               const workbench::Json& entry) {
  std::map<std::string, std::size_t> positions;
  for (std::size_t i = 0; i < rules.contradictions.size(); ++i) {
    positions.emplace(rules.contradictions[i].label, i);
  }
  std::vector<std::size_t> named;
  for (const workbench::Json& rule : entry.value("core", workbench::Json())) {
    named.push_back(positions.at(rule["label"].get<std::string>()));
  }
  return named;
}

void BM_Explain(benchmark::State& state) {
  const ExplainInputs& inputs =
      ExplainInputsFor(static_cast<int>(state.range(0)));
  const testing::PlantedCores& planted = inputs.planted;
  workbench::Host host;
  host.configure(planted.rules);
  workbench::Examiner examiner(host, planted.rules);
  std::vector<workbench::Json> answers(planted.sets.size());
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const std::size_t s = next++ % planted.sets.size();
    answers[s] = examiner.explain(planted.sets[s]);
  }
  CountAllocations(state, before);
  state.counters["candidates"] = inputs.candidates;
  for (std::size_t s = 0; s < answers.size(); ++s) {
    if (!answers[s].is_null() &&
        Named(planted.rules, answers[s]) != planted.cores[s]) {
      state.SkipWithError("an explanation is not the planted rules");
    }
  }
}

enum class Family { kGenerated, kTwoAttributes };

// A lint input as its file's text.
const std::string& LintTextFor(Family family, int contradictions) {
  static std::map<std::pair<Family, int>, std::unique_ptr<std::string>> made;
  std::unique_ptr<std::string>& entry = made[{family, contradictions}];
  if (entry == nullptr) {
    const workbench::RuleSet& generated = GeneratedRules(contradictions).rules;
    const int related = contradictions / 50;
    const workbench::RuleSet rules =
        family == Family::kGenerated
            ? testing::PlantRelations(generated, related, kSeed)
            : testing::PlantRelations(
                  testing::TwoAttributeRules(generated,
                                             contradictions - related, kSeed),
                  related, kSeed);
    entry = std::make_unique<std::string>(
        workbench::FileText(workbench::ToJson(rules)));
  }
  return *entry;
}

// The same, read as the lint command reads it.
const workbench::RuleSetFile& LintInputsFor(Family family, int contradictions) {
  static std::map<std::pair<Family, int>,
                  std::unique_ptr<workbench::RuleSetFile>>
      made;
  std::unique_ptr<workbench::RuleSetFile>& entry =
      made[{family, contradictions}];
  if (entry == nullptr) {
    entry = std::make_unique<workbench::RuleSetFile>(workbench::ReadRuleSet(
        LintTextFor(family, contradictions), "rules.json"));
  }
  return *entry;
}

void BM_LintRules(benchmark::State& state, Family family) {
  const workbench::RuleSetFile& file =
      LintInputsFor(family, static_cast<int>(state.range(0)));
  if (!file.ok()) {
    state.SkipWithError("the planted rule set does not read back");
    return;
  }
  std::size_t related = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const std::vector<workbench::Diagnostic> findings =
        workbench::LintRules(file.rules, file.source, true);
    related = 0;
    for (const workbench::Diagnostic& d : findings) {
      related += d.check == "duplicate" || d.check == "subsumed" ? 1 : 0;
    }
  }
  CountAllocations(state, before);
  state.counters["related"] = static_cast<double>(related);
}
// Once per rule set, outside the timing: the resolutions its unresolvable
// check asks.
std::size_t ResolutionsOf(const workbench::RuleSetFile& file) {
  static std::map<const workbench::RuleSetFile*, std::size_t> counted;
  const auto it = counted.find(&file);
  if (it != counted.end()) {
    return it->second;
  }
  workbench::Host host;
  host.configure(file.rules);
  host.takeReports();
  const std::size_t resolutions =
      workbench::CheckWitnesses(host, file.rules).resolutions;
  counted.emplace(&file, resolutions);
  return resolutions;
}

void BM_Lint(benchmark::State& state, Family family) {
  const int contradictions = static_cast<int>(state.range(0));
  const std::string& text = LintTextFor(family, contradictions);
  std::size_t findings = 0;
  std::size_t unresolvable = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const workbench::RuleSetFile file =
        workbench::ReadRuleSet(text, "rules.json");
    workbench::Host host;
    if (file.ok()) {
      host.configure(file.rules);
    }
    const workbench::Json result = workbench::Lint(host, file);
    findings = result["findings"].size();
    unresolvable = 0;
    for (const workbench::Json& f : result["findings"]) {
      unresolvable += f["check"] == "unresolvable" ? 1 : 0;
    }
  }
  CountAllocations(state, before);
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["unresolvable"] = static_cast<double>(unresolvable);
  state.counters["resolutions"] =
      static_cast<double>(ResolutionsOf(LintInputsFor(family, contradictions)));
}

// Every benchmark at each of `sizes` (rules).
void Register(std::span<const int> sizes) {
  auto each = [sizes](benchmark::internal::Benchmark* b) {
    for (const int rules : sizes) {
      b->Arg(rules);
    }
    b->Unit(benchmark::kMillisecond);
  };
  each(benchmark::RegisterBenchmark("BM_Explain", BM_Explain));
  for (const auto& [name, family] :
       {std::pair{"generated", Family::kGenerated},
        std::pair{"two_attributes", Family::kTwoAttributes}}) {
    each(benchmark::RegisterBenchmark(
        (std::string("BM_LintRules/") + name).c_str(), BM_LintRules, family));
  }
  for (const auto& [name, family] :
       {std::pair{"generated", Family::kGenerated},
        std::pair{"two_attributes", Family::kTwoAttributes}}) {
    each(benchmark::RegisterBenchmark((std::string("BM_Lint/") + name).c_str(),
                                      BM_Lint, family));
  }
}

bool Write(const std::string& path, const workbench::Json& json) {
  std::ofstream out(path);
  out << workbench::FileText(json);
  out.close();
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    return false;
  }
  return true;
}

int WriteInputs(const std::string& directory) {
  for (const int rules : {1000, 4000, 20000}) {
    const std::string n = std::to_string(rules);
    const testing::PlantedCores& planted = ExplainInputsFor(rules).planted;
    workbench::Job job;
    job.deliverSets = planted.sets;
    const bool ok =
        Write(directory + "/explain_" + n + ".json",
              workbench::ToJson(planted.rules)) &&
        Write(directory + "/explain_" + n + "_job.json",
              workbench::ToJson(job)) &&
        Write(directory + "/lint_generated_" + n + ".json",
              workbench::ToJson(
                  LintInputsFor(Family::kGenerated, rules).rules)) &&
        Write(directory + "/lint_two_attributes_" + n + ".json",
              workbench::ToJson(
                  LintInputsFor(Family::kTwoAttributes, rules).rules));
    if (!ok) {
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace kelv::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--write-inputs") {
    return kelv::bench::WriteInputs(argv[2]);
  }
  static constexpr int kSizes[] = {1000, 4000, 20000};
  return kelv::bench::RunBenchmarks(argc, argv, [](bool smoke) {
    kelv::bench::Register(std::span(kSizes).first(smoke ? 1 : 3));
  });
}
