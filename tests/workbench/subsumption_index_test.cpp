#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

#include "generator.h"
#include "lint_rules.h"
#include "planted_rules.h"
#include "reader.h"
#include "subsumption_index.h"
#include "writer.h"

namespace kelv::workbench {
namespace {

// A duplicate or subsumed finding: the check, the contradiction it is
// about and the one it names, as positions.
using Related = std::tuple<std::string, std::size_t, std::size_t>;

std::size_t PositionOf(const std::string& pointer) {
  return std::stoul(pointer.substr(pointer.rfind('/') + 1));
}

// Comparing every pair, later against earlier, each contradiction reported
// at the first pair that shows it duplicated or subsumed.
std::vector<Related> EveryPair(const std::vector<ContradictionDecl>& all) {
  std::vector<Related> found;
  std::vector<bool> reported(all.size(), false);
  for (std::size_t j = 0; j < all.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      const bool coversLater = Subsumes(all[i], all[j]);
      const bool coversEarlier = Subsumes(all[j], all[i]);
      if (coversLater && !reported[j]) {
        reported[j] = true;
        found.emplace_back(coversEarlier ? "duplicate" : "subsumed", j, i);
      } else if (coversEarlier && !coversLater && !reported[i]) {
        reported[i] = true;
        found.emplace_back("subsumed", i, j);
      }
    }
  }
  return found;
}

// Generated rule sets and ones over two attributes, with duplicates and
// subsumptions planted among them; read back from one line of JSON, so
// that every finding has the same line and keeps the order it was found
// in.
std::vector<RuleSetFile> PlantedFiles() {
  std::vector<RuleSetFile> files;
  for (const std::uint64_t seed : {1, 2, 3}) {
    const Generated generated = Generate(
        {.contradictions = 200, .seed = seed, .mix = Mix::kNumericHeavy});
    const RuleSet sets[] = {
        testing::PlantRelations(generated.rules, 150, seed),
        testing::PlantRelations(
            testing::TwoAttributeRules(generated.rules, 300, seed), 200, seed),
    };
    for (const RuleSet& rules : sets) {
      files.push_back(ReadRuleSet(ToJson(rules).dump(), "r.json"));
    }
  }
  return files;
}

TEST(SubsumptionIndexTest, NamesEveryContradictionThatSubsumesAnother) {
  for (const RuleSetFile& file : PlantedFiles()) {
    ASSERT_TRUE(file.ok()) << Format(file.diagnostics.front());
    const std::vector<ContradictionDecl>& all = file.rules.contradictions;
    const SubsumptionIndex index(all);
    std::size_t pairs = 0;
    for (std::size_t s = 0; s < all.size(); ++s) {
      const std::vector<std::size_t> candidates = index.candidates(s);
      EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
      for (std::size_t g = 0; g < all.size(); ++g) {
        if (g != s && Subsumes(all[g], all[s])) {
          ++pairs;
          EXPECT_TRUE(
              std::binary_search(candidates.begin(), candidates.end(), g))
              << all[g].label << " subsumes " << all[s].label;
        }
      }
    }
    EXPECT_GT(pairs, 50U);  // the planted ones, at least
  }
}

TEST(LintRulesTest, FindsTheDuplicatesAndSubsumptionsOfComparingEveryPair) {
  for (const RuleSetFile& file : PlantedFiles()) {
    ASSERT_TRUE(file.ok()) << Format(file.diagnostics.front());
    std::vector<Related> found;
    for (const Diagnostic& d : LintRules(file.rules, file.source, true)) {
      if (d.check == "duplicate" || d.check == "subsumed") {
        const std::size_t open = d.message.find("(/contradictions/");
        found.emplace_back(
            d.check, PositionOf(d.pointer),
            PositionOf(d.message.substr(open + 1,
                                        d.message.find(')', open) - open - 1)));
      }
    }
    const std::vector<Related> expected = EveryPair(file.rules.contradictions);
    EXPECT_GT(expected.size(), 50U);
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
}  // namespace kelv::workbench
