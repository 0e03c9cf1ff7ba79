/*
 * Tests the search for a set of rules that leaves a deliver set unresolved and from which no rule
 * can be dropped. Plain index lists with a synthetic trial come first, so that the answer can be
 * compared with a slower filter and the trials counted. Then come the filter that narrows the
 * candidates and the search that starts from it. The fixture runs the explanation end to end: it
 * maps the labels back to positions, then reconfigures the host with subsets of the rules to
 * confirm that each named rule is needed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "examine.h"
#include "generator.h"
#include "host.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "irreducible.h"
#include "planted_rules.h"
#include "rule_builders.h"

namespace kelv::workbench {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Rules = std::vector<std::size_t>;

// A monotone trial: unresolved when the rules include one of `conflicts`.
struct Conflicts {
  std::vector<Rules> conflicts;
  // std::includes needs both ranges sorted, so the rules and each conflict must be ascending.
  // Adding rules can only turn the answer to unresolved, never back.
  bool operator()(const Rules& rules) const {
    return std::any_of(conflicts.begin(), conflicts.end(), [&](const Rules& c) {
      return std::includes(rules.begin(), rules.end(), c.begin(), c.end());
    });
  }
};

// What dropping each candidate in turn keeps.
Rules DeletionFilter(const Rules& candidates,
                     const UnresolvedWith& unresolved) {
  // Takes one trial per candidate, and the order decides which conflict survives. With candidates
  // 0 to 3 and conflicts {0, 1} and {2, 3}, rule 0 goes because {2, 3} is still there, then rule 1
  // goes, and neither 2 nor 3 can follow.
  Rules kept = candidates;
  for (const std::size_t rule : candidates) {
    Rules without;
    std::copy_if(kept.begin(), kept.end(), std::back_inserter(without),
                 [rule](std::size_t r) { return r != rule; });
    if (unresolved(without)) {
      kept = std::move(without);
    }
  }
  return kept;
}

// On random families of conflicts among up to 500 candidates: the answer
// is what the deletion filter keeps, irreducible, and found within
// 2k·log2(n/k) + 2k + 1 trials.
TEST(FindIrreducibleTest, FindsTheDeletionFiltersSetInFewTrials) {
  // The fixed seed gives the same families on each run, so a failing round can be repeated.
  std::mt19937_64 draws(5);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = 1 + draws() % 500;
    Rules candidates;
    // Steps of 1 to 3 keep the candidates ascending and distinct but leave gaps, so a search that
    // returned positions in the list instead of its values would be noticed.
    for (std::size_t r = 0; candidates.size() < n; r += 1 + draws() % 3) {
      candidates.push_back(r);
    }
    Conflicts trial;
    for (std::size_t c = 1 + draws() % 3; c > 0; --c) {
      Rules conflict;
      for (std::size_t size = 1 + draws() % 6; size > 0; --size) {
        conflict.push_back(candidates[draws() % n]);
      }
      // Draws can repeat a candidate. std::includes counts repeats, so a conflict such as {4, 4}
      // would never be contained in a list that has 4 once; sorting and removing duplicates
      // prevents that.
      std::sort(conflict.begin(), conflict.end());
      conflict.erase(std::unique(conflict.begin(), conflict.end()),
                     conflict.end());
      trial.conflicts.push_back(std::move(conflict));
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) +
                 " candidates");
    const Irreducible found = FindIrreducible(candidates, trial);
    // Each conflict is drawn from the candidates, so all of them together are unresolved and a set
    // must be found.
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.rules, DeletionFilter(candidates, trial));
    EXPECT_TRUE(trial(found.rules));
    // Dropping one rule at a time is enough: the trial is monotone, so if no set with one rule
    // less is unresolved, no smaller subset is either.
    for (const std::size_t rule : found.rules) {
      Rules without;
      std::copy_if(found.rules.begin(), found.rules.end(),
                   std::back_inserter(without),
                   [rule](std::size_t r) { return r != rule; });
      EXPECT_FALSE(trial(without)) << "needless rule " << rule;
    }
    const double k = static_cast<double>(found.rules.size());
    // k is at least 1, since no conflict is empty, so the division is defined. For n = 500 and k =
    // 5 the bound is about 77 trials, where the deletion filter takes 500.
    EXPECT_LE(static_cast<double>(found.trials),
              2 * k * std::log2(static_cast<double>(n) / k) + 2 * k + 1);
  }
}

TEST(FindIrreducibleTest, ResolvedCandidatesCostOneTrial) {
  // Rule 9 is not among the candidates, so even all of them together do not contain the conflict,
  // and the first trial settles it.
  const Conflicts trial{{{3, 9}}};
  const Irreducible found = FindIrreducible({1, 3, 5, 7}, trial);
  EXPECT_FALSE(found.found);
  EXPECT_THAT(found.rules, IsEmpty());
  EXPECT_EQ(found.trials, 1U);
}

using testing::InRanges;
using testing::IsOneOf;
using testing::RuleOf;

TEST(RulesThatCanHoldTest, KeepsRulesWhoseEveryAttributeHasAValueOrIsQueried) {
  RuleSet rules;
  rules.contradictions = {
      RuleOf({IsOneOf("staple", {"ONE"}),
              IsOneOf("plexity", {"DUPLEX"})}),  // 0: both set
      RuleOf({IsOneOf("staple", {"ONE"}),
              IsOneOf("fold", {"Z_FOLD"})}),  // 1: fold absent
      RuleOf({IsOneOf("staple", {"TWO"}),
              IsOneOf("output_location", {"STAPLER_1_TRAY"})}),
      // 2: another staple value, a queried tray
      RuleOf({IsOneOf("staple", {})}),                     // 3: allows nothing
      RuleOf({InRanges("media_height", {{4000, 4880}})}),  // 4: with the width
      RuleOf({}),                                          // 5: no predicate
  };
  DeliverSetEntry given;
  given.settings = {{"staple", "ONE"},
                    {"plexity", "SIMPLEX"},
                    {"media_width", std::int32_t{2100}}};
  given.queried = {"output_location"};
  // Only the presence of attributes counts, not their values: rule 2 stays although staple is ONE,
  // and rule 0 although plexity is SIMPLEX. Rule 4 tests the height while only the width is set,
  // so it goes once the width is erased below. Rule 5 is left out although it has no attribute
  // that could be missing.
  EXPECT_THAT(RulesThatCanHold(rules, given), ElementsAre(0, 2, 4));
  given.settings.erase("media_width");
  EXPECT_THAT(RulesThatCanHold(rules, given), ElementsAre(0, 2));
}

// Should a rule that cannot hold for the set be needed after all, the
// search goes on among all rules.
TEST(FindIrreducibleTest, SearchesAllRulesWhenThoseThatCanHoldResolve) {
  RuleSet rules;
  rules.contradictions = {RuleOf({IsOneOf("staple", {"ONE"})}),
                          RuleOf({IsOneOf("fold", {"Z_FOLD"})}),
                          RuleOf({IsOneOf("staple", {"TWO"})})};
  DeliverSetEntry given;
  given.settings = {{"staple", "ONE"}};
  // Rule 1 tests fold, which is not set, so the first candidates are 0 and 2. They do not contain
  // {0, 1}, and only the second search, among all three rules, finds it.
  const Conflicts trial{{{0, 1}}};
  const Irreducible found = FindIrreducible(rules, given, trial);
  EXPECT_TRUE(found.found);
  EXPECT_THAT(found.rules, ElementsAre(0, 1));
  // No rule has index 3, so the trial on the narrowed candidates and the one on all rules both
  // resolve, which makes two.
  const Irreducible none = FindIrreducible(rules, given, Conflicts{{{3}}});
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.trials, 2U);
}

// explain on generated rule sets with unresolvable deliver sets planted
// into them, through the workbench's host of the module.
class ExplainTest : public ::testing::Test {
 protected:
  // The set's status and the positions its explanation names.
  std::pair<std::string, Rules> explain(Examiner& examiner,
                                        const RuleSet& rules,
                                        const DeliverSetEntry& given) {
    const Json entry = examiner.explain(given);
    Rules named;
    // An entry without a core yields an empty list, so a resolved set can be passed too. A label
    // that no rule has gives the position one past the last rule, which matches no planted rule.
    for (const Json& rule : entry.value("core", Json::array())) {
      const auto it =
          std::find_if(rules.contradictions.begin(), rules.contradictions.end(),
                       [&rule](const ContradictionDecl& c) {
                         return c.label == rule["label"].get<std::string>();
                       });
      named.push_back(
          static_cast<std::size_t>(it - rules.contradictions.begin()));
    }
    return {entry["status"].get<std::string>(), named};
  }

  // Resolves the set with just the rules in `only` in force. This leaves the host configured with
  // that subset, so a caller that wants the full rules back must configure it again.
  bool unresolved(const RuleSet& rules, const DeliverSetEntry& given,
                  const Rules& only) {
    std::vector<bool> keep(rules.contradictions.size(), false);
    for (const std::size_t i : only) {
      keep[i] = true;
    }
    host.configure(rules, keep);
    const Resolution r = Resolve(host, host.session(), ToRecords(given));
    return r.status == Resolution::Status::kUnresolvable;
  }

  // Declared before the host, so that the catalog is installed before the host is constructed and
  // removed after it is destroyed.
  iface::brel::ScopedCatalog installed{iface::brel::MakeReferenceCatalog()};
  Host host;
};

// The explanation is the planted set of rules, which the set needs all of:
// alone they leave it unresolved, and without any one of them it resolves.
TEST_F(ExplainTest, NamesTheRulesThatTogetherLeaveThePlantedSetsUnresolved) {
  const struct {
    int rules;
    Mix mix;
  } cases[] = {
      {300, Mix::kSymbolic}, {1000, Mix::kMixed}, {1000, Mix::kNumericHeavy}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rules) + " " + MixName(c.mix));
    const testing::PlantedCores planted = testing::PlantCores(
        Generate({.contradictions = c.rules, .seed = 3, .mix = c.mix}), 4,
        static_cast<std::uint64_t>(c.rules));
    for (std::size_t s = 0; s < planted.sets.size(); ++s) {
      const DeliverSetEntry& given = planted.sets[s];
      SCOPED_TRACE(given.name);
      // The checks at the end of the previous round left the host with a subset of the rules, so
      // the full set is put back before the examiner uses it.
      host.configure(planted.rules);
      Examiner examiner(host, planted.rules);
      const auto [status, named] = explain(examiner, planted.rules, given);
      EXPECT_EQ(status, "unresolvable");
      // The matcher compares in order, so the explanation must list the rules in the same order as
      // the planted core.
      EXPECT_THAT(named, ElementsAreArray(planted.cores[s]));
      EXPECT_TRUE(unresolved(planted.rules, given, named));
      for (const std::size_t rule : named) {
        Rules without;
        std::copy_if(named.begin(), named.end(), std::back_inserter(without),
                     [rule](std::size_t r) { return r != rule; });
        EXPECT_FALSE(unresolved(planted.rules, given, without))
            << planted.rules.contradictions[rule].label << " is not needed";
      }
    }
  }
}

}  // namespace
}  // namespace kelv::workbench
