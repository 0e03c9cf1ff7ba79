#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "examine.h"
#include "generator.h"
#include "host.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "lint_resolvable.h"
#include "planted_rules.h"
#include "rule_builders.h"

namespace kelv::workbench {
namespace {

using ::kelv::testing::InRanges;
using ::kelv::testing::IsOneOf;
using ::kelv::testing::RuleOf;
using Status = Resolution::Status;

using Check = WitnessOutcomes (*)(Host&, const RuleSet&);

// What `check` finds for `rules`, committed into a catalog of its own.
WitnessOutcomes Checked(const RuleSet& rules, Check check) {
  iface::brel::ScopedCatalog installed{iface::brel::MakeReferenceCatalog()};
  Host host;
  host.configure(rules);
  host.takeReports();
  return check(host, rules);
}

std::string Describe(const std::optional<WitnessOutcome>& outcome) {
  if (!outcome) {
    return "no witness";
  }
  std::string text = StatusName(outcome->status);
  for (const std::string& label : outcome->left) {
    text += " left " + label;
  }
  for (const iface::log::Entry& e : outcome->reports) {
    text += " report \"" + e.text + "\"";
  }
  return text;
}

// The outcomes of CheckWitnesses for `rules`, after checking that they are
// those of resolving each witness in turn.
WitnessOutcomes CheckedAsEachInTurn(const RuleSet& rules) {
  const WitnessOutcomes each = Checked(rules, &CheckEachWitness);
  WitnessOutcomes fast = Checked(rules, &CheckWitnesses);
  EXPECT_EQ(fast.outcomes.size(), each.outcomes.size());
  for (std::size_t i = 0; i < fast.outcomes.size() && i < each.outcomes.size();
       ++i) {
    if (!(fast.outcomes[i] == each.outcomes[i])) {
      ADD_FAILURE() << "contradiction " << i << ": "
                    << Describe(fast.outcomes[i]) << ", one by one "
                    << Describe(each.outcomes[i]);
    }
  }
  return fast;
}

RuleSet Generated(int contradictions, std::uint64_t seed, Mix mix) {
  return Generate({.contradictions = contradictions, .seed = seed, .mix = mix})
      .rules;
}

// Generated and planted rule sets of every shape lint meets: the answers
// are those of one resolution per contradiction. Where most witnesses have
// no way out (rules over two attributes), most of those are answered
// without a resolution.
TEST(CheckWitnessesTest, AnswersAsResolvingEachWitnessInTurn) {
  const RuleSet mixed = Generated(300, 1, Mix::kMixed);
  // Over 40 media weights, so that witnesses share them as they do in
  // large rule sets.
  RuleSet declared = Generated(64, 2, Mix::kMixed);
  for (AttributeDecl& decl : declared.attributes) {
    if (decl.name == "media_weight") {
      decl.range = {60, 99};
    }
  }
  const RuleSet twoAttributes = testing::TwoAttributeRules(declared, 400, 2);
  const struct {
    const char* name;
    RuleSet rules;
    bool mostlyUnresolvable;
  } cases[] = {
      {"generated, mixed", mixed, false},
      {"generated, symbolic", Generated(300, 3, Mix::kSymbolic), false},
      {"generated, numeric-heavy", Generated(300, 4, Mix::kNumericHeavy),
       false},
      {"planted relations", testing::PlantRelations(mixed, 30, 5), false},
      {"planted cores",
       testing::PlantCores(Generate({.contradictions = 300, .seed = 6}), 8, 6)
           .rules,
       false},
      {"two attributes", twoAttributes, true},
      {"two attributes, planted relations",
       testing::PlantRelations(twoAttributes, 20, 7), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WitnessOutcomes found = CheckedAsEachInTurn(c.rules);
    std::size_t witnessed = 0;
    std::size_t unresolvable = 0;
    for (const std::optional<WitnessOutcome>& outcome : found.outcomes) {
      witnessed += outcome.has_value();
      unresolvable += outcome && outcome->status == Status::kUnresolvable;
    }
    if (c.mostlyUnresolvable) {
      EXPECT_GT(unresolvable, witnessed / 2);
      EXPECT_LT(found.resolutions, witnessed - unresolvable / 2);
    }
  }
}

// Witnesses that set the same attributes share an answer only where their
// values differ in values the resolver may give anyway: trays, and a media
// weight of 80 (its default). Input trays and other media weights it never
// changes to, so those tell witnesses apart.
TEST(CheckWitnessesTest,
     SharesAnUnresolvableAnswerOnlyWhereOnlyOfferedValuesDiffer) {
  RuleSet rules = Generated(64, 8, Mix::kMixed);
  rules.contradictions.clear();
  const std::vector<std::string> trays =
      testing::planted_detail::Enabled(rules, "output_location");
  const std::vector<std::string> inputs =
      testing::planted_detail::Enabled(rules, "input_location");
  ASSERT_GE(trays.size(), 5U);
  ASSERT_GE(inputs.size(), 2U);
  auto weight = [](std::int32_t value) {
    return InRanges("media_weight", {{value, value}});
  };
  const struct {
    ContradictionDecl rule;
    Status status;
  } cases[] = {
      // Every tray with this input tray: no way out.
      {RuleOf({IsOneOf("input_location", {inputs[0]}),
               IsOneOf("output_location", trays)}),
       Status::kUnresolvable},
      // Another input tray: a change of tray clears it.
      {RuleOf({IsOneOf("input_location", {inputs[1]}),
               IsOneOf("output_location", {trays[1]})}),
       Status::kResolved},
      // The first one's input tray, another tray: answered by the first.
      {RuleOf({IsOneOf("input_location", {inputs[0]}),
               IsOneOf("output_location", {trays[2]})}),
       Status::kUnresolvable},
      // 100 and 80 with every tray: neither a tray nor the weight helps.
      {RuleOf({weight(100), IsOneOf("output_location", trays)}),
       Status::kUnresolvable},
      {RuleOf({weight(80), IsOneOf("output_location", trays)}),
       Status::kUnresolvable},
      // Answered by the two before.
      {RuleOf({weight(100), IsOneOf("output_location", {trays[3]})}),
       Status::kUnresolvable},
      {RuleOf({weight(80), IsOneOf("output_location", {trays[4]})}),
       Status::kUnresolvable},
      // 120 is no weight the resolver gives: a change of tray clears it.
      {RuleOf({weight(120), IsOneOf("output_location", {trays[4]})}),
       Status::kResolved},
  };
  for (const auto& c : cases) {
    rules.contradictions.push_back(c.rule);
  }
  const WitnessOutcomes found = CheckedAsEachInTurn(rules);
  ASSERT_EQ(found.outcomes.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(found.outcomes[i].has_value());
    EXPECT_EQ(found.outcomes[i]->status, cases[i].status) << "rule " << i;
  }
  EXPECT_EQ(found.resolutions, 5U);
}

// A resolution that makes a fatal report (a media width without a media
// height declared) is made for every contradiction with that witness, so
// that the report comes as often as one by one.
TEST(CheckWitnessesTest, ResolvesASharedWitnessAgainWhenItsResolutionReports) {
  RuleSet rules = Generated(64, 9, Mix::kMixed);
  rules.contradictions.clear();
  std::erase_if(rules.attributes, [](const AttributeDecl& decl) {
    return decl.name == "media_height";
  });
  const std::int32_t width = rules.find("media_width")->range.lower;
  rules.contradictions = {
      RuleOf({InRanges("media_width", {{width, width}})}),
      RuleOf({InRanges("media_width", {{width, width + 10}})})};
  const WitnessOutcomes found = CheckedAsEachInTurn(rules);
  ASSERT_EQ(found.outcomes.size(), 2U);
  for (const std::optional<WitnessOutcome>& outcome : found.outcomes) {
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->reports.empty());
  }
  EXPECT_EQ(found.resolutions, 2U);
}

}  // namespace
}  // namespace kelv::workbench
