// Detection on the reference catalog: what holds, what is reported, in which
// order, and how the settings are read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brel_mocks.h"
#include "catalog_fakes.h"
#include "iface/brel/reference/catalog.h"

namespace kelv::testing {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::ResultOf;
using ::testing::Return;

// The ends of the 32-bit range let the cases below test ranges that touch either limit, where
// arithmetic one step past the end would overflow.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// GoogleTest builds a new fixture for each test, so each one starts with its own catalog. A test
// adds rules through declare() or a builder and commits them, and only then runs the detector
// through check(), labels() or directly.
class DetectionTest : public ::testing::Test {
 protected:
  // Declares the attributes every case uses: tray (T3 disabled), idle (every
  // symbol disabled), width 100 to 300, empty (bounds that allow nothing).
  Rules declare() {
    // The returned Rules is not yet committed. Callers add their rules to it and finish with
    // commit() before they check any settings.
    Rules rules(*catalog_);
    rules.symbolic("tray", {"T1", "T2", "T3"}, {"T3"})
        .symbolic("idle", {"I1"}, {"I1"})
        .numeric("width", 100, 300)
        .numeric("empty", 10, 0);
    return rules;
  }
  // Runs the detector once on its own copy of the settings and returns the reports in the order
  // they arrived.
  std::vector<RecordingConflicts::Report> check(FakeSettings settings) {
    auto conflicts = std::make_shared<RecordingConflicts>();
    catalog_->getDetector()->check(
        std::make_shared<FakeSettings>(std::move(settings)), conflicts);
    // Checked on each call, so every test that goes through check() or labels() also verifies that
    // pushes and pops balance. EXPECT rather than ASSERT lets the reports still be returned and
    // compared.
    EXPECT_EQ(conflicts->depth(), 0u);
    EXPECT_EQ(conflicts->badPops(), 0);
    return conflicts->reports();
  }
  // Reduces the reports to their labels, in report order, for tests where type, description and
  // predicates do not matter.
  std::vector<std::string> labels(FakeSettings settings) {
    std::vector<std::string> labels;
    for (const auto& report : check(std::move(settings))) {
      labels.push_back(report.label);
    }
    return labels;
  }

  // Tests that loop over independent rule sets replace this pointer on each pass. check() reads it
  // at call time, so it picks up the new catalog.
  std::shared_ptr<brel::ReferenceCatalog> catalog_ =
      brel::ReferenceCatalog::Create();
};

// Each row becomes a catalog with a single rule of a single predicate, so the number of labels, 1
// or 0, tells whether that predicate held.
TEST_F(DetectionTest, OnePredicateHoldsForSetQueriedAndAbsentValues) {
  struct Case {
    const char* what;
    Pred predicate;
    FakeSettings settings;
    bool holds;
  };
  // A set value is compared with the predicate alone: width 20 satisfies [0,50] although the
  // bounds start at 100, and a disabled T3 still matches. A queried value needs something the
  // attribute allows: [300,400] meets 100 to 300 at 300, while [301,400] misses it. With no
  // attribute declared, nothing restricts a queried value, so any predicate that lists something
  // holds.
  const Case cases[] = {
      {"symbol allowed", Sym("tray", {"T1", "T2"}),
       FakeSettings().set("tray", "T2"), true},
      {"symbol not allowed", Sym("tray", {"T1"}),
       FakeSettings().set("tray", "T2"), false},
      {"disabled symbol set", Sym("tray", {"T3"}),
       FakeSettings().set("tray", "T3"), true},
      {"undeclared symbol set", Sym("tray", {"T9"}),
       FakeSettings().set("tray", "T9"), true},
      {"unknown symbol", Sym("tray", {"T1"}), FakeSettings().set("tray", "t1"),
       false},
      {"symbol absent", Sym("tray", {"T1"}), FakeSettings(), false},
      {"queried, enabled symbol allowed", Sym("tray", {"T3", "T2"}),
       FakeSettings().query("tray"), true},
      {"queried, only a disabled symbol", Sym("tray", {"T3"}),
       FakeSettings().query("tray"), false},
      {"queried, only undeclared symbols", Sym("tray", {"T9"}),
       FakeSettings().query("tray"), false},
      {"queried, all symbols disabled", Sym("idle", {"I1"}),
       FakeSettings().query("idle"), false},
      {"queried, no attribute declared", Sym("ghost", {"G"}),
       FakeSettings().query("ghost"), true},
      {"queried, empty predicate", Sym("ghost", {}),
       FakeSettings().query("ghost"), false},
      {"state outside 0 to 2", Sym("tray", {"T1"}),
       FakeSettings().answer("tray", 7), false},
      {"number in a range", Num("width", {{50, 60}, {200, 210}}),
       FakeSettings().set("width", 210), true},
      {"number between ranges", Num("width", {{50, 60}, {200, 210}}),
       FakeSettings().set("width", 61), false},
      {"number outside the bounds", Num("width", {{0, 50}}),
       FakeSettings().set("width", 20), true},
      {"empty range", Num("width", {{9, 1}}), FakeSettings().set("width", 5),
       false},
      {"number absent", Num("width", {{kMin, kMax}}), FakeSettings(), false},
      {"lowest number", Num("width", {{kMin, kMin}}),
       FakeSettings().set("width", kMin), true},
      {"highest number", Num("width", {{kMax, kMax}}),
       FakeSettings().set("width", kMax), true},
      {"just below a range", Num("width", {{kMin + 1, kMax}}),
       FakeSettings().set("width", kMin), false},
      {"queried, range meets the bounds", Num("width", {{300, 400}}),
       FakeSettings().query("width"), true},
      {"queried, range beside the bounds", Num("width", {{301, 400}}),
       FakeSettings().query("width"), false},
      {"queried, bounds allow nothing", Num("empty", {{kMin, kMax}}),
       FakeSettings().query("empty"), false},
      {"queried, no attribute declared", Num("ghost", {{1, 1}}),
       FakeSettings().query("ghost"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a new catalog, the rules of earlier rows would stay and add to the label count.
    catalog_ = brel::ReferenceCatalog::Create();
    declare().rule("r", {c.predicate}).commit();
    EXPECT_EQ(labels(c.settings).size(), c.holds ? 1u : 0u);
  }
}

TEST_F(DetectionTest, ContradictionHoldsWhenAllItsPredicatesHold) {
  declare()
      .rule("tray-and-width", {Sym("tray", {"T1"}), Num("width", {{0, 150}})})
      .rule("two-on-tray", {Sym("tray", {"T1"}), Sym("tray", {"T2"})})
      .rule("two-on-width",
            {Num("width", {{100, 110}}), Num("width", {{290, 300}})})
      .commit();
  // 120 lies in [0,150]. The other two rules each want two different values of one attribute,
  // which a single set value cannot give.
  EXPECT_THAT(labels(FakeSettings().set("tray", "T1").set("width", 120)),
              ElementsAre("tray-and-width"));
  // 151 is one past the inclusive end 150. tray still matches, so this shows that one failing
  // predicate is enough to drop the rule.
  EXPECT_THAT(labels(FakeSettings().set("tray", "T1").set("width", 151)),
              IsEmpty());
  // An absent width fails its predicate instead of being skipped, so the matching tray alone does
  // not make the rule hold.
  EXPECT_THAT(labels(FakeSettings().set("tray", "T1")), IsEmpty());
  // An open value satisfies each predicate on its own, even when no single
  // value would satisfy both.
  EXPECT_THAT(labels(FakeSettings().query("tray").query("width")),
              ElementsAre("tray-and-width", "two-on-tray", "two-on-width"));
}

TEST_F(DetectionTest, ReportsComeInConfigurationOrderWithTheirPredicates) {
  // Label b comes before a, and type 3 before type 1, so sorting by either would change the
  // result. The last two must stay silent: T9 is not the value set, and a rule without predicates
  // is not reported.
  declare()
      .rule("b",
            {Sym("tray", {"T1", "T2"}), Num("width", {{100, 200}, {250, 260}})},
            3, "second rule")
      .rule("a", {Num("width", {{0, 999}})}, 1, "first rule")
      .rule("never", {Sym("tray", {"T9"})}, 2)
      .rule("empty", {}, 2)
      .commit();
  // T2 is in T1|T2, and 255 lies in both [250,260] and [0,999], so b and a hold.
  const auto reports =
      check(FakeSettings().set("tray", "T2").set("width", 255));
  // ASSERT stops the test here on a wrong count, because the lines below index into the vector.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].label, "b");
  EXPECT_EQ(reports[0].type, 3);
  EXPECT_EQ(reports[0].description, "second rule");
  // The predicates come in the order the rule lists them and with their full content: [100,200] is
  // shown although only the second range contains 255.
  EXPECT_THAT(reports[0].stack,
              ElementsAre("tray=T1|T2", "width=[100,200]|[250,260]"));
  EXPECT_EQ(reports[1].label, "a");
  EXPECT_EQ(reports[1].type, 1);
  // Only the rule's own predicate is on the stack, since those of b were popped before a was
  // reported.
  EXPECT_THAT(reports[1].stack, ElementsAre("width=[0,999]"));
}

// Pins the exact sequence of calls on the conflict builder, where the tests above look only at the
// recorded outcome.
TEST_F(DetectionTest, PushesReportsAndPopsEachContradiction) {
  declare()
      .rule("two", {Sym("tray", {"T1"}), Num("width", {{1, 500}})}, 2, "d2")
      .rule("one", {Sym("tray", {"T1"})}, 1, "d1")
      .commit();
  auto conflicts = MakeStrict<MockConflictBuilder>();
  // Matches a predicate by its described content, so the test does not depend on which object the
  // detector passes.
  auto described = [](const char* text) {
    return ResultOf(
        [](const std::shared_ptr<brel::IPredicate>& p) { return Describe(*p); },
        text);
  };
  {
    // Expectations set while this object lives must be met in the order written. The order still
    // binds after the block ends.
    InSequence order;
    EXPECT_CALL(*conflicts, pushPredicate(described("tray=T1")));
    EXPECT_CALL(*conflicts, pushPredicate(described("width=[1,500]")));
    EXPECT_CALL(*conflicts, setContradiction(2, "two", "d2"));
    // The pop count equals the pushes of that contradiction, 2 here and 1 below. tray=T1 is pushed
    // again for the second rule, as nothing is carried over between rules.
    EXPECT_CALL(*conflicts, popPredicates(2));
    EXPECT_CALL(*conflicts, pushPredicate(described("tray=T1")));
    EXPECT_CALL(*conflicts, setContradiction(1, "one", "d1"));
    EXPECT_CALL(*conflicts, popPredicates(1));
  }
  catalog_->getDetector()->check(
      std::make_shared<FakeSettings>(
          FakeSettings().set("tray", "T1").set("width", 3)),
      conflicts);
}

// Symbols of one length that differ in one byte only: at the start, in the
// middle, at the end, for lengths on both sides of every size the symbol
// lookup treats apart; the longer ones share their first and last eight
// bytes. Each must find its own class, declared or not.
TEST_F(DetectionTest, SymbolsThatDifferInOneByteAreToldApart) {
  for (const std::size_t length :
       {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{7},
        std::size_t{8}, std::size_t{9}, std::size_t{16}, std::size_t{17},
        std::size_t{24}, std::size_t{40}}) {
    // For length 40 these are positions 0, 20 and 39. For length 1 all three are position 0, which
    // merely repeats the case.
    for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
      SCOPED_TRACE(Numbered("length ", static_cast<long long>(length)));
      SCOPED_TRACE(Numbered("differing at ", static_cast<long long>(at)));
      std::string allowed;
      for (std::size_t i = 0; i < length; ++i) {
        // The letters start over after z, so the text holds only a to z. The marks # and % never
        // occur in it, and each replacement is sure to change the byte.
        allowed.push_back(static_cast<char>('a' + i % 26));
      }
      std::string declared = allowed;  // a symbol of the attribute
      declared[at] = '#';
      std::string undeclared = allowed;  // known to no one
      undeclared[at] = '%';
      catalog_ = brel::ReferenceCatalog::Create();
      Rules(*catalog_)
          .symbolic("tray", {declared, allowed})
          .rule("allowed", {Sym("tray", {allowed})})
          .rule("declared", {Sym("tray", {declared})})
          .commit();
      // Both rules test the same attribute, so finding the wrong symbol would show up as the other
      // rule's label.
      EXPECT_THAT(labels(FakeSettings().set("tray", allowed)),
                  ElementsAre("allowed"));
      EXPECT_THAT(labels(FakeSettings().set("tray", declared)),
                  ElementsAre("declared"));
      EXPECT_THAT(labels(FakeSettings().set("tray", undeclared)), IsEmpty());
      // One extra byte at the end must also prevent a match, so a common prefix is not enough.
      EXPECT_THAT(labels(FakeSettings().set("tray", allowed + "x")), IsEmpty());
    }
  }
}

// r65 survives every slot, so each slot it tests must be read: once, never
// twice, and no attribute the rules do not test.
TEST_F(DetectionTest, ReadsEachAttributeASurvivorTestsOnceAndOthersNever) {
  Rules rules = declare();
  for (int i = 0; i < 70; ++i) {
    // Each rule tests three slots: tray as a symbol, width as a number and tray as a number. The
    // two uses of tray are separate and are read through different getters.
    rules.rule(Numbered("r", i), {Sym("tray", {"T1"}), Num("width", {{i, i}}),
                                  Num("tray", {{0, 5}})});
  }
  rules.commit();
  auto settings = MakeStrict<MockSettings>();
  // WillOnce makes a second read fail the test, and the strict mock fails on any getter call
  // without an expectation, such as one for idle or empty.
  EXPECT_CALL(*settings, getSymbolicValue("tray", _))
      .WillOnce([](const std::string&, const std::string*& symbol) {
        // The getter hands out a pointer to the string, so the string must outlive the call.
        // Static storage ensures that.
        static const std::string t1 = "T1";
        symbol = &t1;
        return 1;
      });
  EXPECT_CALL(*settings, getNumericValue("width", _))
      .WillOnce([](const std::string&, std::int32_t& value) {
        value = 65;
        return 1;
      });
  // State 2 marks an open value, so no number is written. No numeric tray is declared, so nothing
  // restricts it and [0,5] holds for every rule.
  EXPECT_CALL(*settings, getNumericValue("tray", _)).WillOnce(Return(2));
  auto conflicts = std::make_shared<RecordingConflicts>();
  catalog_->getDetector()->check(settings, conflicts);
  // Only r65 has the range [65,65]. Its index lies past the first 64 rules, so the result depends
  // on more than one word of bits.
  EXPECT_THAT(conflicts->labels(), ElementsAre("r65"));
}

// tray is tested by every rule, so it is read first; a slot that only
// failed rules test is not read at all.
TEST_F(DetectionTest, ReadsNoAttributeThatCanNoLongerChangeTheOutcome) {
  declare()
      .rule("r1", {Sym("tray", {"T1"}), Num("width", {{100, 150}})})
      .rule("r2", {Sym("tray", {"T1"}), Num("width", {{200, 250}})})
      .rule("r3", {Sym("tray", {"T1", "T2"}), Sym("idle", {"I1"})})
      .commit();
  // reads maps each attribute to its expected number of reads. The whole map is compared, so a
  // read of an attribute not listed also fails the case.
  struct Case {
    const char* what;
    FakeSettings settings;
    std::vector<std::string> labels;
    std::map<std::string, int> reads;
  };
  // With tray at T2, r1 and r2 fail, which leaves width without a rule that needs it, while r3
  // still needs idle. With T1 and width 300, r1 and r2 fail on width, but r3 is still possible
  // until idle turns out to be absent.
  const Case cases[] = {
      {"the first read rules everything out",
       FakeSettings().set("tray", "T3").set("width", 120).set("idle", "I1"),
       {},
       {{"tray", 1}}},
      {"the first attribute has no value",
       FakeSettings().set("width", 120),
       {},
       {{"tray", 1}}},
      {"width is tested only by rules that failed",
       FakeSettings().set("tray", "T2").set("width", 120).set("idle", "I1"),
       {"r3"},
       {{"tray", 1}, {"idle", 1}}},
      {"width rules out the rules it tests, idle is still needed",
       FakeSettings().set("tray", "T1").set("width", 300),
       {},
       {{"tray", 1}, {"width", 1}, {"idle", 1}}},
      {"every rule still possible",
       FakeSettings().query("tray").set("width", 120).set("idle", "I1"),
       {"r1", "r3"},
       {{"tray", 1}, {"width", 1}, {"idle", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The settings are kept in a local pointer, not passed through check(), because their read
    // counts are needed after the run.
    auto settings = std::make_shared<FakeSettings>(c.settings);
    auto conflicts = std::make_shared<RecordingConflicts>();
    catalog_->getDetector()->check(settings, conflicts);
    EXPECT_EQ(conflicts->labels(), c.labels);
    EXPECT_EQ(settings->reads(), c.reads);
  }
}

// Over eleven words of contradiction bits: width's rules lie in words 0 and
// 2, with word 1 between them testing only size; tray's in words 0 and 10,
// too far apart to join. size is read first (the most rules test it), so
// with size absent only r0 still tests tray when tray is read.
TEST_F(DetectionTest, RowsOverWordsThatOnlySomeRulesFill) {
  Rules rules = declare();
  rules.rule("r0", {Num("width", {{100, 150}}), Sym("tray", {"T1"})});
  // With r0 and r640 this makes 641 rules. At 64 bits a word, rule i lies in word i / 64, so r128
  // opens word 2 and r640 opens word 10.
  for (int i = 1; i < 640; ++i) {
    if (i == 128) {
      rules.rule("r128", {Num("width", {{200, 250}})});
    } else {
      rules.rule(Numbered("r", i), {Num("size", {{i, i}})});
    }
  }
  // 5000 is above every value the loop uses for size, so setting it leaves r640 as the only size
  // rule that can hold.
  rules.rule("r640", {Num("size", {{5000, 5000}}), Sym("tray", {"T2"})});
  rules.commit();
  struct Case {
    const char* what;
    FakeSettings settings;
    std::vector<std::string> labels;
  };
  // Size 70 picks out r70, which lies in word 1 because 70 / 64 is 1. Where size is absent, every
  // rule that tests it fails. Width 222 lies in r128's range but not in r0's.
  const Case cases[] = {
      {"r0 holds", FakeSettings().set("tray", "T1").set("width", 120), {"r0"}},
      {"tray fails r0, its only rule still possible",
       FakeSettings().set("tray", "T2").set("width", 120),
       {}},
      {"a rule in the word between width's holds",
       FakeSettings().set("size", 70).set("tray", "T1").set("width", 120),
       {"r0", "r70"}},
      {"rules at both ends",
       FakeSettings().set("size", 5000).query("tray"),
       {"r640"}},
      {"width in the second word", FakeSettings().set("width", 222), {"r128"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(labels(c.settings), c.labels);
  }
}

TEST_F(DetectionTest, ManyContradictionsBeyondTheInlineBits) {
  Rules rules = declare();
  constexpr int kRules = 5000;
  for (int i = 0; i < kRules; ++i) {
    // Integer division gives each value to two neighbouring rules: 4444 / 2 and 4445 / 2 are both
    // 2222.
    rules.rule(Numbered("r", i), {Num("width", {{i / 2, i / 2}})});
  }
  rules.commit();
  EXPECT_THAT(labels(FakeSettings().set("width", 2222)),
              ElementsAre("r4444", "r4445"));
  EXPECT_THAT(labels(FakeSettings().set("width", 0)), ElementsAre("r0", "r1"));
  // The bounds 100 to 300 contain 201 values and each belongs to two rules, which makes 402.
  EXPECT_EQ(labels(FakeSettings().query("width")).size(), 402u);  // 100..300
}

TEST_F(DetectionTest, PredicatesThatCannotBeEvaluatedNeverHold) {
  Rules rules = declare();
  // The raw builder is used because these cases depend on null predicates and on an unusual order
  // of calls.
  auto& builder = rules.builder();
  builder.beginContradiction();
  builder.appendPredicate(rules.make(Sym("tray", {"T1"})));
  // The null must make the whole rule fail. If it were skipped, the remaining tray=T1 would hold
  // and with-empty would be reported below.
  builder.appendPredicate(nullptr);
  builder.endContradiction(1, "with-empty", "");
  builder.beginContradiction();
  builder.appendPredicate(rules.make(Sym("tray", {"T1"})));
  // A nice mock without configured actions answers false to bool questions, so this predicate
  // claims to be neither symbolic nor numeric.
  builder.appendPredicate(MakeNice<MockPredicate>());
  builder.endContradiction(1, "with-neither-kind", "");
  // This predicate belongs to no contradiction and must not leak into the one begun next.
  builder.appendPredicate(rules.make(Sym("tray", {"T2"})));  // outside a rule
  builder.beginContradiction();
  builder.appendPredicate(rules.make(Sym("tray", {"T2"})));
  // The second begin drops the T2 predicate added just before. If it were kept, restarted would
  // need T1 and T2 at once and could not hold for T1.
  builder.beginContradiction();  // starts over
  builder.appendPredicate(rules.make(Sym("tray", {"T1"})));
  builder.endContradiction(1, "restarted", "");
  rules.commit();
  EXPECT_THAT(labels(FakeSettings().set("tray", "T1")),
              ElementsAre("restarted"));
  // Neither the predicate outside a rule nor the dropped one may produce a report of its own.
  EXPECT_THAT(labels(FakeSettings().set("tray", "T2")), IsEmpty());
}

// Uses a predicate that the catalog did not make, so its name, kind and ranges can be learned only
// by calling its methods.
TEST_F(DetectionTest, ForeignPredicatesAreReadThroughTheirInterface) {
  auto foreign = MakeNice<MockNumericPredicate>();
  // ReturnRef hands out a reference to this string. Static storage keeps it valid even if the mock
  // outlives the test body, as the fixture's catalog does.
  static const std::string kName = "width";
  ON_CALL(*foreign, getAttributeName())
      .WillByDefault(::testing::ReturnRef(kName));
  ON_CALL(*foreign, isNumeric()).WillByDefault(Return(true));
  // The mock stores this action, so capturing a shared_ptr to the mock would form a cycle and it
  // would never be destroyed. The weak pointer avoids that.
  ON_CALL(*foreign, asNumeric())
      .WillByDefault([weak = std::weak_ptr<MockNumericPredicate>(foreign)] {
        return std::shared_ptr<brel::INumericPredicate>(weak.lock());
      });
  ON_CALL(*foreign, getRangeCount()).WillByDefault(Return(1));
  // Only index 0 has an action, which agrees with the range count of 1.
  ON_CALL(*foreign, getRange(0, _, _))
      .WillByDefault(
          [](std::int32_t, std::int32_t& lower, std::int32_t& upper) {
            lower = 5;
            upper = 6;
          });
  Rules rules = declare();
  rules.builder().beginContradiction();
  rules.builder().appendPredicate(foreign);
  rules.builder().endContradiction(1, "foreign", "");
  rules.commit();
  // 6 is the inclusive upper end of the range the mock reports.
  const auto reports = check(FakeSettings().set("width", 6));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0].stack, ElementsAre("width=[5,6]"));
}

// The strict mocks fail on any call, so with one argument null the detector must leave the other
// untouched. The committed rule ensures there would be something to evaluate.
TEST_F(DetectionTest, EmptyCallbacksDoNothing) {
  declare().rule("r", {Sym("tray", {"T1"})}).commit();
  auto detector = catalog_->getDetector();
  detector->check(nullptr, MakeStrict<MockConflictBuilder>());
  detector->check(MakeStrict<MockSettings>(), nullptr);
}

}  // namespace
}  // namespace kelv::testing
