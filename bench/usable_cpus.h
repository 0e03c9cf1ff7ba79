// The cores a benchmark program may run on: those of its affinity mask
// (taskset narrows them), which Google Benchmark's "num_cpus" (the
// machine's) does not say.

#ifndef KELV_BENCH_USABLE_CPUS_H_
#define KELV_BENCH_USABLE_CPUS_H_

#include <sched.h>

#include <cstddef>

namespace kelv::bench {

// The number of cores this process may run on, or 0 when the system does
// not say.
inline std::size_t UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 0;
  }
  return static_cast<std::size_t>(CPU_COUNT(&set));
}

}  // namespace kelv::bench

#endif  // KELV_BENCH_USABLE_CPUS_H_
