// Seeded draws for generated inputs (the generator, the tests' and the
// benchmarks' planted rules), the same for the same seed on every machine.
//
// Thread safety: thread-compatible.

#ifndef TOOLS_WORKBENCH_SEEDED_RANDOM_H_
#define TOOLS_WORKBENCH_SEEDED_RANDOM_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace kelv::workbench {

// Seeded draws that are the same everywhere: the engine's sequence is fixed
// by the language, and the bounded draw rejects the uneven top of the range
// instead of using a standard distribution (whose algorithm is the library's).
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}

  // Uniform in [0, n). Pre: n > 0.
  std::uint64_t below(std::uint64_t n) {
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                std::numeric_limits<std::uint64_t>::max() % n;
    std::uint64_t draw = engine_();
    while (draw >= limit) {
      draw = engine_();
    }
    return draw % n;
  }
  // Uniform in [lower, upper]. Pre: lower <= upper.
  std::int32_t between(std::int32_t lower, std::int32_t upper) {
    const auto span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(upper) -
                                   static_cast<std::int64_t>(lower) + 1);
    return static_cast<std::int32_t>(static_cast<std::int64_t>(lower) +
                                     static_cast<std::int64_t>(below(span)));
  }
  bool chance(std::uint64_t numerator, std::uint64_t denominator) {
    return below(denominator) < numerator;
  }
  template <typename T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) {
      std::swap(items[i - 1], items[below(i)]);
    }
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_SEEDED_RANDOM_H_
