// The reference catalog's resolver against an independent optimiser (Z3's
// Optimize) on random problems from a few attributes to 176 attributes and
// 4096 rules: the repair removes every contradiction, costs what the
// optimiser's optimum costs, and "no solution" agrees. Each problem runs
// with the plain search first (as hosts run it) and with the strong search
// from the start.
//
// A failure names its shape and seed. BREL_ORACLE_SEEDS=<n> runs n seeds of
// every shape instead of the usual few (the longer run of the README); a
// problem the optimiser cannot solve within a minute is left out.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalog_doubles.h"
#include "iface/brel/reference/catalog.h"
#include "random_catalogs.h"
#include "z3_oracle.h"

namespace kelv::testing {
namespace {

namespace brel = ::kelv::iface::brel;
using random_catalogs::Problem;
using random_catalogs::Shape;

struct Sample {
  Shape shape;
  int firstSeed;
  int seeds;  // in the usual run
};

// How a test's parameter is named in its result.
void PrintTo(const Sample& sample, std::ostream* out) {
  *out << sample.shape.attributes << " attributes, " << sample.shape.rules
       << " rules, seeds " << sample.firstSeed << " to "
       << sample.firstSeed + sample.seeds - 1;
}

// Small problems in numbers, a few large ones: the whole program stays
// within seconds under the sanitizers. The large ones start at seeds the
// optimiser solves in about 0.1 s (it needs seconds for some).
constexpr Sample kSamples[] = {
    {{3, 4, 100}, 1, 40},   {{6, 10, 80}, 1, 40},   {{12, 30, 100}, 1, 25},
    {{24, 120, 90}, 1, 12}, {{40, 300, 100}, 1, 6}, {{176, 4096, 100}, 4, 2},
};

// The longer run, when asked for: its number of seeds per shape, or 0.
int LongerRun() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any other thread runs
  const char* env = std::getenv("BREL_ORACLE_SEEDS");
  return env == nullptr ? 0 : std::max(1, std::atoi(env));
}

int SeedsOf(const Sample& sample) {
  const int longer = LongerRun();
  return longer > 0 ? longer : sample.seeds;
}

// The optimiser needs minutes, even hours, for a few large problems; in the
// longer run those are left out. (Z3 keeps its time limit with a thread of
// its own, which the thread sanitizer reports: the usual run, whose problems
// it solves at once, sets none.)
unsigned OptimiserLimit() { return LongerRun() > 0 ? 60000 : 0; }  // ms

std::string ShapeText(const Shape& shape) {
  std::string text = std::to_string(shape.attributes);
  text.append(" attributes, ").append(std::to_string(shape.rules));
  return text.append(" rules");
}

// Resolves `problem` on a catalog whose plain search gets `plainNodes`
// nodes, and checks the outcome against `optimum`.
void Check(const Problem& problem, const random_catalogs::Optimum& optimum,
           std::int64_t plainNodes) {
  SCOPED_TRACE(plainNodes == 0 ? "strong search from the start"
                               : "plain search first");
  auto catalog =
      brel::ReferenceCatalog::Create({.plainSearchNodes = plainNodes});
  random_catalogs::Declare(problem, *catalog->getBuilder());
  auto detector = catalog->getDetector();
  auto resolver = std::dynamic_pointer_cast<brel::ReferenceResolver>(
      detector->createResolver());
  for (const auto& predicate : random_catalogs::Defaults(problem, *detector)) {
    resolver->addDefault(predicate);
  }
  auto set = std::make_shared<random_catalogs::PricedResolveSet>(problem);
  const bool solved = resolver->resolve(
      std::make_shared<random_catalogs::ProblemSettings>(problem), set);

  EXPECT_FALSE(resolver->budgetExhausted());
  EXPECT_EQ(set->held(), 0);  // every search add was removed
  ASSERT_EQ(solved, optimum.found);
  if (!solved) {
    EXPECT_EQ(set->chosenCount(), 0U);
    return;
  }
  bool valid = false;
  const std::vector<int> choices = set->choices(valid);
  ASSERT_TRUE(valid);
  EXPECT_EQ(problem.price(choices), optimum.cost);
  EXPECT_TRUE(problem.holding(choices).empty());
  EXPECT_TRUE(problem.holding(optimum.choices).empty());  // the oracle too
}

class OptimiserTest : public ::testing::TestWithParam<Sample> {};

TEST_P(OptimiserTest, ResolverFindsTheOptimum) {
  const Sample& sample = GetParam();
  const int seeds = SeedsOf(sample);
  int unfinished = 0;
  for (int seed = sample.firstSeed; seed < sample.firstSeed + seeds; ++seed) {
    SCOPED_TRACE(
        ShapeText(sample.shape).append(", seed ").append(std::to_string(seed)));
    const Problem problem = random_catalogs::Generate(
        sample.shape, static_cast<std::uint32_t>(seed));
    const random_catalogs::Optimum optimum =
        random_catalogs::Optimise(problem, OptimiserLimit());
    if (!optimum.finished) {  // no optimum to compare with
      ++unfinished;
      continue;
    }
    Check(problem, optimum, brel::kDefaultPlainSearchNodes);
    Check(problem, optimum, 0);
    if (::testing::Test::HasFailure()) {
      return;  // one problem at a time
    }
  }
  // The optimiser stops at its limit only on a few problems of long runs.
  EXPECT_LE(unfinished, seeds / 10) << "problems the optimiser did not finish";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OptimiserTest, ::testing::ValuesIn(kSamples),
    [](const ::testing::TestParamInfo<Sample>& info) {
      std::string name = std::to_string(info.param.shape.attributes);
      name.append("Attributes").append(std::to_string(info.param.shape.rules));
      return name.append("Rules");
    });

// The repair, set as plain values, leaves the detector nothing to report
// (where every chosen candidate is a single value).
TEST(OptimiserRepairTest, TheDetectorFindsNothingInTheRepair) {
  const Problem problem = random_catalogs::Generate({40, 300, 100}, 7);
  auto catalog = brel::ReferenceCatalog::Create();
  random_catalogs::Declare(problem, *catalog->getBuilder());
  auto detector = catalog->getDetector();
  auto resolver = detector->createResolver();
  for (const auto& predicate : random_catalogs::Defaults(problem, *detector)) {
    resolver->addDefault(predicate);
  }
  auto set = std::make_shared<random_catalogs::PricedResolveSet>(problem);
  ASSERT_TRUE(resolver->resolve(
      std::make_shared<random_catalogs::ProblemSettings>(problem), set));
  bool valid = false;
  const std::vector<int> choices = set->choices(valid);
  ASSERT_TRUE(valid);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const auto& a = problem.attributes[i];
    if (choices[i] >= 0 && !a.symbolic) {
      const auto& range =
          a.candidateRanges[static_cast<std::size_t>(choices[i])];
      ASSERT_EQ(range.lower, range.upper) << "pick another seed";
    }
  }

  auto before = std::make_shared<CountingConflicts>();
  detector->check(std::make_shared<random_catalogs::ProblemSettings>(problem),
                  before);
  EXPECT_GT(before->reports, 0u);
  auto after = std::make_shared<CountingConflicts>();
  detector->check(
      std::make_shared<random_catalogs::ProblemSettings>(problem, choices),
      after);
  EXPECT_EQ(after->reports, 0u);
}

}  // namespace
}  // namespace kelv::testing
