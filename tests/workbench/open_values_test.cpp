/*
 * Checks FindOpenValues in two ways, both through a session with the rule set committed first. The
 * small test spells out a four-attribute line and compares the result, turned into one line of
 * text by Describe, with a table of expected strings. The brute-force test takes the sample files
 * and generated rule sets, sets each attribute to one value at a time, and asks the session which
 * contradictions it reports. From those answers it works out the standing rules and the reasons
 * itself, then compares them with what FindOpenValues returned.
 */
#include "open_values.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "generator.h"
#include "reader.h"
#include "session_fixture.h"
#include "vocabulary.h"

namespace kelv::workbench {
namespace {

// Keeps the order of declaration, which lets the brute-force test match names[a] with
// open.attributes[a] by position.
std::vector<std::string> Declared(const RuleSet& rules) {
  std::vector<std::string> names;
  for (const AttributeDecl& decl : rules.attributes) {
    names.push_back(decl.name);
  }
  return names;
}

// A set drops order and repeats, so the brute-force test compares which rules are named and not
// how they are listed.
std::set<std::string> Labels(const std::vector<ReportedRule>& rules) {
  std::set<std::string> labels;
  for (const ReportedRule& r : rules) {
    labels.insert(r.label);
  }
  return labels;
}

// Unlike Labels, this keeps the order of the rules, so the expected strings of the small test also
// fix the order in which the reasons come.
std::string Joined(const std::vector<ReportedRule>& rules) {
  std::string text;
  for (const ReportedRule& r : rules) {
    text += (text.empty() ? "" : ",") + r.label;
  }
  return text;
}

// "NONE; ONE: a,b; disabled X" or "52..300; 301..450: a".
std::string Describe(const AttributeOpenValues& open) {
  std::string text;
  const auto add = [&text](const std::string& value,
                           const std::vector<ReportedRule>& reasons) {
    // The separator depends on what is already in the text, so one lambda serves symbols and
    // intervals alike and the first value gets no leading "; ".
    text += (text.empty() ? "" : "; ") + value;
    if (!reasons.empty()) {
      text += ": " + Joined(reasons);
    }
  };
  for (const SymbolOutcome& s : open.symbols) {
    add(s.symbol, s.reasons);
  }
  for (const IntervalOutcome& i : open.intervals) {
    add(std::to_string(i.values.lower) + ".." + std::to_string(i.values.upper),
        i.reasons);
  }
  for (const std::string& symbol : open.disabled) {
    text += "; disabled " + symbol;
  }
  return text;
}

// The weight range is cut at 301 by heavy-staple and at 100 and 201 by duplex-band.
// STACKER_1_TRAY1 is named by staple-tray yet disabled, so it must show up as disabled and never
// as a value with reasons.
constexpr std::string_view kRules = R"({
  "attributes": [
    {"name": "output_location",
     "symbols": ["PRINTER_TOP", "STACKER_1_TRAY1", "STAPLER_1_TRAY"],
     "disabled": ["STACKER_1_TRAY1"]},
    {"name": "staple", "symbols": ["NONE", "ONE", "TWO"]},
    {"name": "plexity", "symbols": ["SIMPLEX", "DUPLEX"]},
    {"name": "media_weight", "range": [52, 450]}
  ],
  "contradictions": [
    {"label": "heavy-staple", "predicates": [
      {"attribute": "staple", "symbols": ["ONE", "TWO"]},
      {"attribute": "media_weight", "ranges": [[301, 450]]}]},
    {"label": "staple-tray", "predicates": [
      {"attribute": "staple", "symbols": ["ONE", "TWO"]},
      {"attribute": "output_location",
       "symbols": ["PRINTER_TOP", "STACKER_1_TRAY1"]}]},
    {"label": "two-any-plexity", "predicates": [
      {"attribute": "plexity", "symbols": ["SIMPLEX", "DUPLEX"]},
      {"attribute": "staple", "symbols": ["TWO"]}]},
    {"label": "duplex-band", "predicates": [
      {"attribute": "plexity", "symbols": ["DUPLEX"]},
      {"attribute": "media_weight", "ranges": [[100, 200]]}]}
  ]
})";

// With TWO and 350, heavy-staple holds for open-tray whatever the tray. It doesn't test
// output_location, so that row expects it neither as a reason nor as standing. The weight of 150
// puts duplex-light inside the 100..200 band.
constexpr std::string_view kJob = R"({
  "deliver_sets": [
    {"name": "open-tray",
     "settings": {"staple": "TWO", "media_weight": 350, "plexity": "SIMPLEX",
                  "output_location": "STAPLER_1_TRAY"},
     "queried": ["output_location"]},
    {"name": "duplex-light",
     "settings": {"staple": "NONE", "media_weight": 150, "plexity": "DUPLEX",
                  "output_location": "PRINTER_TOP"}}
  ]
})";

// One question and its answer: `values` is matched against Describe, `standing` against Joined, so
// both must be spelled exactly as these write them.
struct SmallCase {
  const char* set;
  const char* attribute;
  const char* values;
  const char* standing;
};

// The queried tray's open value is replaced by the value tried, so the
// staple rule rules PRINTER_TOP out instead of holding for every tray; a
// staple value is ruled out by what the open tray may still land on; a
// rule that holds with both plexities stands; the weight's cut at the
// duplex band leaves nothing to tell apart when the set is simplex.
constexpr SmallCase kSmallCases[] = {
    {"open-tray", "output_location",
     "PRINTER_TOP: staple-tray; STAPLER_1_TRAY; disabled STACKER_1_TRAY1", ""},
    {"open-tray", "staple",
     "NONE; ONE: heavy-staple,staple-tray; "
     "TWO: heavy-staple,staple-tray,two-any-plexity",
     ""},
    {"open-tray", "plexity", "SIMPLEX; DUPLEX", "two-any-plexity"},
    {"open-tray", "media_weight", "52..300; 301..450: heavy-staple", ""},
    {"duplex-light", "output_location",
     "PRINTER_TOP; STAPLER_1_TRAY; disabled STACKER_1_TRAY1", ""},
    {"duplex-light", "staple",
     "NONE; ONE: staple-tray; TWO: staple-tray,two-any-plexity", ""},
    {"duplex-light", "plexity", "SIMPLEX; DUPLEX: duplex-band", ""},
    {"duplex-light", "media_weight", "52..99; 100..200: duplex-band; 201..450",
     ""},
};

class OpenValuesTest : public SessionTest {};

TEST_F(OpenValuesTest, EachAttributeAloneOnASmallLine) {
  const RuleSetFile rules = ReadRuleSet(kRules, "rules.json");
  const JobFile job = ReadJob(kJob, "job.json");
  ASSERT_TRUE(rules.ok() && job.ok());
  commit(rules.rules);
  for (const SmallCase& c : kSmallCases) {
    SCOPED_TRACE(std::string(c.set) + " " + c.attribute);
    // Cases name their deliver set by text, so a misspelt name ends the test at the assertion
    // below and no end iterator is dereferenced.
    const auto given = std::find_if(
        job.job.deliverSets.begin(), job.job.deliverSets.end(),
        [&c](const DeliverSetEntry& e) { return e.name == c.set; });
    ASSERT_NE(given, job.job.deliverSets.end());
    // Only one attribute is asked about, so `standing` holds just the rules that no value of this
    // attribute can avoid. For plexity in open-tray, both SIMPLEX and DUPLEX meet two-any-plexity,
    // so it stands and neither value lists it.
    const OpenValues open =
        FindOpenValues(*session, rules.rules, *given, {c.attribute});
    ASSERT_EQ(open.attributes.size(), 1U);
    EXPECT_EQ(Describe(open.attributes[0]), c.values);
    EXPECT_EQ(Joined(open.standing), c.standing);
  }
}

// Brute force: every value set alone, checked by the session, against what
// FindOpenValues made of the classes it asked about.
struct Source {
  const char* name;
  bool sample;  // else generated
  Mix mix;
  // Read only for generated sources, as is `mix`; the sample entry fills both in without effect.
  std::uint64_t seed;
  // GoogleTest finds this by argument-dependent lookup when it prints the parameter; without it
  // the struct would be shown as raw bytes.
  friend void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
  }
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
constexpr Source kSources[] = {
    {"sample", true, Mix::kMixed, 0},
    {"symbolic_1", false, Mix::kSymbolic, 1},
    {"numeric_heavy_2", false, Mix::kNumericHeavy, 2},
    {"numeric_heavy_5", false, Mix::kNumericHeavy, 5},
    {"mixed_3", false, Mix::kMixed, 3},
    {"mixed_4", false, Mix::kMixed, 4},
};

class BruteForceTest : public SessionTest,
                       public ::testing::WithParamInterface<Source> {
 protected:
  // The labels of the reported contradictions that test `decl` with its
  // value set to `value`, built apart from FindOpenValues: through the
  // model, the queried mark dropped.
  std::set<std::string> TestingWith(const DeliverSetEntry& given,
                                    const AttributeDecl& decl,
                                    const Value& value) {
    // Works on a copy, because the same deliver set is tried again with the next value and the
    // next attribute.
    DeliverSetEntry trial = given;
    trial.settings[decl.name] = value;
    trial.queried.erase(decl.name);
    const Records records = ToRecords(trial);
    std::set<std::string> labels;
    for (const ch::Contradiction& c :
         session->getContradictions(records.deliverSet, records.queried)) {
      // A contradiction that doesn't test the attribute is left out, even when the session reports
      // it for this trial, since FindOpenValues is only asked what the attribute's own value
      // changes.
      if (ReadValues(c.getValues(), *FindAttribute(decl.name))) {
        labels.insert(c.getLabel());
      }
    }
    return labels;
  }
};

// The numbers to try: all of a small range; of a wide one its ends, every
// rule bound and its neighbours across, and each piece's ends and middle.
std::vector<std::int32_t> NumbersToTry(const RuleSet& rules,
                                       const AttributeDecl& decl,
                                       const AttributeOpenValues& open) {
  const Interval range = decl.range;
  std::set<std::int64_t> numbers;
  // Widened before subtracting, as the span of two 32-bit bounds may not fit in 32 bits. A range
  // of 0..100 is still tried in full, 101 numbers; 52..450 spans 398 and is sampled.
  if (static_cast<std::int64_t>(range.upper) - range.lower <= 100) {
    // A 64-bit counter can step past an upper bound that is the largest 32-bit number, so the loop
    // ends.
    for (std::int64_t v = range.lower; v <= range.upper; ++v) {
      numbers.insert(v);
    }
  } else {
    numbers = {range.lower, range.upper};
    for (const ContradictionDecl& c : rules.contradictions) {
      for (const PredicateDecl& p : c.predicates) {
        if (p.attribute != decl.name) {
          continue;
        }
        for (const Interval& r : p.ranges) {
          for (const std::int64_t b : {r.lower, r.upper}) {
            // A piece can only change at a rule bound, so an error of one shows beside it: the
            // bound 301 gives 300, 301 and 302.
            numbers.insert({b - 1, b, b + 1});
          }
        }
      }
    }
    // These come from the result under test, so a piece cut at a place that no rule bound explains
    // is tried as well. For 52..300 the middle is 176.
    for (const IntervalOutcome& i : open.intervals) {
      numbers.insert(
          {i.values.lower, i.values.upper,
           (static_cast<std::int64_t>(i.values.lower) + i.values.upper) / 2});
    }
  }
  std::vector<std::int32_t> inside;
  for (const std::int64_t v : numbers) {
    // Neighbours of a bound at the edge fall outside the range: 450 also put in 451, which is
    // dropped here. What is left fits in 32 bits again.
    if (range.lower <= v && v <= range.upper) {
      inside.push_back(static_cast<std::int32_t>(v));
    }
  }
  return inside;
}

TEST_P(BruteForceTest, EveryValueSetAloneGivesWhatTheOpenValuesSay) {
  const Source& source = GetParam();
  RuleSet rules;
  std::vector<DeliverSetEntry> sets;
  if (source.sample) {
    const RuleSetFile file = ReadSample("printer_line.json", &ReadRuleSet);
    const JobFile job = ReadSample("job.json", &ReadJob);
    ASSERT_TRUE(file.ok() && job.ok());
    rules = file.rules;
    sets = job.job.deliverSets;
  } else {
    GeneratorOptions options;
    options.contradictions = 300;
    options.mix = source.mix;
    options.seed = source.seed;
    const Generated generated = Generate(options);
    rules = generated.rules;
    // Clean and dirty sets, three with the output tray queried, three not.
    std::size_t queried = 0;
    for (const DeliverSetEntry& given : generated.job.deliverSets) {
      // sets.size() - queried is the number of unqueried sets taken. With four taken, one of them
      // queried, 4 - 1 = 3, so further unqueried sets are skipped while queried ones are still
      // accepted.
      if (given.queried.empty() ? sets.size() - queried < 3 : queried < 3) {
        queried += given.queried.empty() ? 0 : 1;
        sets.push_back(given);
      }
    }
    ASSERT_EQ(queried, 3U);
  }
  commit(rules);
  const std::vector<std::string> names = Declared(rules);

  for (const DeliverSetEntry& given : sets) {
    SCOPED_TRACE(given.name);
    // All attributes are asked about in one call, so the results must come back in the order of
    // `names`.
    const OpenValues open = FindOpenValues(*session, rules, given, names);
    ASSERT_EQ(open.attributes.size(), names.size());
    std::set<std::string> standing;
    for (std::size_t a = 0; a < names.size(); ++a) {
      const AttributeDecl& decl = *rules.find(names[a]);
      const AttributeOpenValues& result = open.attributes[a];
      SCOPED_TRACE(decl.name);
      ASSERT_EQ(result.attribute, decl.name);

      // Each value tried: the labels that test the attribute with it.
      std::vector<std::set<std::string>> testing;
      // Runs parallel to `testing`: entry i of both belongs to the same value tried, and the
      // comparison at the end of the loop relies on this.
      std::vector<std::set<std::string>> said;
      if (decl.kind == Kind::kSymbolic) {
        std::vector<std::string> enabled;
        for (const std::string& s : decl.symbols) {
          if (decl.isEnabled(s)) {
            enabled.push_back(s);
          }
        }
        // Asserted before the loop indexes result.symbols by the positions of the enabled symbols,
        // which leave the disabled ones out.
        ASSERT_EQ(result.symbols.size(), enabled.size());
        for (std::size_t i = 0; i < enabled.size(); ++i) {
          ASSERT_EQ(result.symbols[i].symbol, enabled[i]);
          testing.push_back(TestingWith(given, decl, enabled[i]));
          said.push_back(Labels(result.symbols[i].reasons));
        }
        EXPECT_EQ(result.disabled, decl.disabled);
      } else {
        // The checks up to the next loop show that the pieces tile the range: they start and end
        // with it, each begins one above the one before, and neighbours with equal reasons would
        // have had to be one piece.
        ASSERT_FALSE(result.intervals.empty());
        EXPECT_EQ(result.intervals.front().values.lower, decl.range.lower);
        EXPECT_EQ(result.intervals.back().values.upper, decl.range.upper);
        for (std::size_t i = 1; i < result.intervals.size(); ++i) {
          EXPECT_EQ(
              static_cast<std::int64_t>(result.intervals[i - 1].values.upper) +
                  1,
              result.intervals[i].values.lower);
          EXPECT_NE(result.intervals[i - 1].reasons,
                    result.intervals[i].reasons);
        }
        for (const std::int32_t v : NumbersToTry(rules, decl, result)) {
          const auto piece = std::find_if(
              result.intervals.begin(), result.intervals.end(),
              [v](const IntervalOutcome& i) { return i.values.contains(v); });
          ASSERT_NE(piece, result.intervals.end()) << v;
          testing.push_back(TestingWith(given, decl, v));
          said.push_back(Labels(piece->reasons));
        }
      }

      // Standing: what every value reports; the rest are the reasons.
      std::set<std::string> always =
          testing.empty() ? std::set<std::string>() : testing.front();
      // Intersects the labels value by value. If three values report {a,b}, {a} and {a,c},
      // `always` ends as {a} and the reasons left are {b}, none and {c}.
      for (const std::set<std::string>& t : testing) {
        std::set<std::string> common;
        std::set_intersection(always.begin(), always.end(), t.begin(), t.end(),
                              std::inserter(common, common.end()));
        // The result goes through `common` because std::set_intersection must not write into a
        // range it is reading.
        always = std::move(common);
      }
      EXPECT_EQ(Labels(result.standing), always);
      // The standing rules of the whole answer are the union over its attributes, compared once
      // all of them are done.
      standing.insert(always.begin(), always.end());
      for (std::size_t i = 0; i < testing.size(); ++i) {
        std::set<std::string> reasons;
        std::set_difference(testing[i].begin(), testing[i].end(),
                            always.begin(), always.end(),
                            std::inserter(reasons, reasons.end()));
        // Equality catches both a reason left out and one too many; the index leads back to the
        // value tried.
        EXPECT_EQ(said[i], reasons) << "value " << i;
      }
    }
    EXPECT_EQ(Labels(open.standing), standing);
  }
}

INSTANTIATE_TEST_SUITE_P(RuleSets, BruteForceTest,
                         ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kelv::workbench
