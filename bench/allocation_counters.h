// The "allocs" counter of the benchmarks that count allocations.

#ifndef BENCH_ALLOCATION_COUNTERS_H_
#define BENCH_ALLOCATION_COUNTERS_H_

#include <benchmark/benchmark.h>

#include <cstddef>

#include "allocation_counter.h"

namespace kelv::bench {

// Sets "allocs" to the allocations this thread made since `before` (a
// ThreadAllocations() value read before the loop), per iteration.
inline void CountAllocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(::kelv::testing::ThreadAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

}  // namespace kelv::bench

#endif  // BENCH_ALLOCATION_COUNTERS_H_
