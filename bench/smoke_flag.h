// The command line of a benchmark program with a smoke mode of its own:
// `bench_<name> --smoke [benchmark flags]` registers its smallest inputs
// only, for a short run that shows every benchmark works (tools/bench.sh
// --smoke).

#ifndef KELV_BENCH_SMOKE_FLAG_H_
#define KELV_BENCH_SMOKE_FLAG_H_

#include <benchmark/benchmark.h>

#include <string_view>

namespace kelv::bench {

// Runs the program: `registerAll(smoke)` registers its benchmarks, smoke
// when the first argument is --smoke (which Google Benchmark does not see).
// Returns 1 for an argument Google Benchmark does not know, else 0.
template <typename Register>
int RunBenchmarks(int argc, char** argv, const Register& registerAll) {
  const bool smoke = argc > 1 && std::string_view(argv[1]) == "--smoke";
  if (smoke) {
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  registerAll(smoke);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kelv::bench

#endif  // KELV_BENCH_SMOKE_FLAG_H_
