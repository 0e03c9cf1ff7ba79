/*
 * Checks the output of Generate() for a given size, mix and seed: that it is repeatable, that its
 * rules can hold and do not subsume one another, and that it survives a trip through the JSON
 * writer and reader. The stream test goes further and commits the generated rules to the fixture's
 * session, then compares what the session finds for a deliver set with the count stored at the
 * same index in contradictionCounts. Options() builds the input throughout, and the two
 * WithoutPointers() overloads make a model that was read comparable with one that was generated.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "generator.h"
#include "iface/ch/records.h"
#include "iface/log/log_capture.h"
#include "lint_rules.h"
#include "reader.h"
#include "session_fixture.h"
#include "vocabulary.h"
#include "writer.h"

namespace kelv::workbench {
namespace {

using ::testing::IsEmpty;

// Leaves deliverSets at its default, which the stream test relies on to yield 64 sets.
GeneratorOptions Options(int contradictions, Mix mix, std::uint64_t seed = 1) {
  GeneratorOptions options;
  options.contradictions = contradictions;
  options.mix = mix;
  options.seed = seed;
  return options;
}

// The model without the pointers that reading a file adds.
RuleSet WithoutPointers(RuleSet rules) {
  // The argument is a copy, so the caller's model keeps its pointers. Clearing has to reach all
  // three levels, since one pointer left in a predicate would make the comparison with the
  // generated rules fail.
  for (AttributeDecl& a : rules.attributes) {
    a.pointer.clear();
  }
  for (ContradictionDecl& c : rules.contradictions) {
    c.pointer.clear();
    for (PredicateDecl& p : c.predicates) {
      p.pointer.clear();
    }
  }
  return rules;
}

Job WithoutPointers(Job job) {
  for (DeliverSetEntry& given : job.deliverSets) {
    given.pointer.clear();
  }
  return job;
}

constexpr Mix kMixes[] = {Mix::kSymbolic, Mix::kNumericHeavy, Mix::kMixed};

TEST(GeneratorTest, TheSameOptionsGiveTheSameOutput) {
  const Generated a = Generate(Options(300, Mix::kMixed, 7));
  const Generated b = Generate(Options(300, Mix::kMixed, 7));
  EXPECT_EQ(a.rules, b.rules);
  EXPECT_EQ(a.job, b.job);
  EXPECT_EQ(a.contradictionCounts, b.contradictionCounts);
  const Generated c = Generate(Options(300, Mix::kMixed, 8));
  // Seed 8 must change both the rules and the job. Nothing is asked of the attributes, which are
  // the same catalog whatever the seed.
  EXPECT_NE(a.rules.contradictions, c.rules.contradictions);
  EXPECT_NE(a.job, c.job);
}

TEST(GeneratorTest, RulesAreOverAllAttributesWithPredicatesThatCanHold) {
  for (const Mix mix : kMixes) {
    SCOPED_TRACE(MixName(mix));
    const Generated g = Generate(Options(300, mix));
    ASSERT_EQ(g.rules.attributes.size(), 39U);
    for (std::size_t i = 0; i < 39; ++i) {
      EXPECT_EQ(g.rules.attributes[i].name, Attributes()[i].name);
    }
    ASSERT_EQ(g.rules.contradictions.size(), 300U);
    std::set<std::string> labels;
    for (const ContradictionDecl& c : g.rules.contradictions) {
      SCOPED_TRACE(c.label);
      // insert() yields false for a text already in the set, so this fails on a repeated label.
      // The set of tested attributes below works the same way within one rule.
      EXPECT_TRUE(labels.insert(c.label).second);
      ASSERT_GE(c.predicates.size(), 2U);
      ASSERT_LE(c.predicates.size(), 3U);
      std::set<std::string> tested;
      bool numeric = false;
      for (const PredicateDecl& p : c.predicates) {
        EXPECT_TRUE(tested.insert(p.attribute).second);
        numeric = numeric || p.kind == Kind::kNumeric;
      }
      if (mix == Mix::kSymbolic) {
        EXPECT_FALSE(numeric);
      }
      // One numeric predicate per rule is enough here. Mix::kMixed matches neither branch, so it
      // promises nothing about kinds.
      if (mix == Mix::kNumericHeavy) {
        EXPECT_TRUE(numeric);
      }
      EXPECT_TRUE(Witness(g.rules, c).has_value());  // it can hold
    }
  }
}

TEST(GeneratorTest, NoContradictionSubsumesAnother) {
  const Generated g = Generate(Options(300, Mix::kNumericHeavy));
  const auto& all = g.rules.contradictions;
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = 0; j < all.size(); ++j) {
      // Subsumption has a direction, so both orders of a pair are tried. A rule paired with itself
      // is skipped because it holds wherever it holds.
      if (i != j) {
        ASSERT_FALSE(Subsumes(all[i], all[j]))
            << all[i].label << " " << all[j].label;
      }
    }
  }
}

TEST(GeneratorTest, WhatIsWrittenReadsBackTheSame) {
  const Generated g = Generate(Options(64, Mix::kMixed, 3));
  const RuleSetFile rules = ReadRuleSet(FileText(ToJson(g.rules)), "r.json");
  // The streamed text is evaluated only when the assertion fails, so front() is not called on the
  // empty list of a good read.
  ASSERT_TRUE(rules.ok()) << Format(rules.diagnostics.front());
  EXPECT_EQ(WithoutPointers(rules.rules), g.rules);
  const JobFile job = ReadJob(FileText(ToJson(g.job)), "j.json");
  ASSERT_TRUE(job.ok()) << Format(job.diagnostics.front());
  EXPECT_EQ(WithoutPointers(job.job), g.job);
  // A generated rule set is clean but for the attributes no rule tests.
  for (const Diagnostic& d : LintRules(rules.rules, rules.source, true)) {
    EXPECT_EQ(d.check, "unused-attribute") << Format(d);
  }
}

class GeneratedStreamTest : public SessionTest {};

// The promise the benchmarks rely on, checked with the module: half the sets
// clean, the others holding 1 to 3 contradictions, as counted, at every
// benchmark size; and every dirty set resolved by the defaults.
TEST_F(GeneratedStreamTest, TheSessionFindsWhatTheGeneratorPromises) {
  iface::log::ScopedLogCapture capture;
  for (const int size : {64, 300, 1024, 4096}) {
    for (const Mix mix : kMixes) {
      SCOPED_TRACE(std::to_string(size) + " " + MixName(mix));
      const Generated g = Generate(Options(size, mix, 11));
      // The rules must be committed before the queries below, so that the session answers for this
      // size and mix.
      commit(g.rules);
      ASSERT_EQ(g.job.deliverSets.size(), 64U);
      int dirty = 0;
      for (std::size_t i = 0; i < g.job.deliverSets.size(); ++i) {
        const Records records = ToRecords(g.job.deliverSets[i]);
        const std::vector<ch::Contradiction> found =
            session->getContradictions(records.deliverSet, records.queried);
        ASSERT_EQ(static_cast<int>(found.size()), g.contradictionCounts[i])
            << g.job.deliverSets[i].name;
        ASSERT_LE(found.size(), 3U);
        if (found.empty()) {
          continue;
        }
        ++dirty;
        if (size > 300) {
          continue;  // resolving is the slow part
        }
        // A copy takes the changes, because the original records are still the input of
        // resolveContradictions().
        Records after = records;
        ch::ApplyResolution(
            session->resolveContradictions(records.deliverSet, records.queried),
            after.deliverSet, after.queried);
        // The second query covers all the rules again, so a default that removes one contradiction
        // but causes another fails here.
        EXPECT_THAT(session->getContradictions(after.deliverSet, after.queried),
                    IsEmpty())
            << g.job.deliverSets[i].name;
      }
      EXPECT_EQ(dirty, 32);
    }
  }
  EXPECT_THAT(capture.reports(), IsEmpty());
}

TEST(GeneratorTest, FewerThanSixtyFourDeliverSetsCountAsSixtyFour) {
  GeneratorOptions options = Options(10, Mix::kSymbolic);
  // 5 is raised to 64, while 100 is kept as given and still splits in half, with 50 sets holding
  // contradictions.
  options.deliverSets = 5;
  EXPECT_EQ(Generate(options).job.deliverSets.size(), 64U);
  options.deliverSets = 100;
  const Generated g = Generate(options);
  EXPECT_EQ(g.job.deliverSets.size(), 100U);
  EXPECT_EQ(
      std::count_if(g.contradictionCounts.begin(), g.contradictionCounts.end(),
                    [](int n) { return n > 0; }),
      50);
}

}  // namespace
}  // namespace kelv::workbench
