// Resolution on the reference catalog: which solution the resolver picks,
// how it drives the resolve set, and its node budget.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "brel_mocks.h"
#include "catalog_fakes.h"
#include "iface/brel/reference/catalog.h"

namespace kelv::testing {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::ElementsAre;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Return;
using ::testing::SetArgReferee;

// Drives the reference resolver through small rule sets and checks which changes it picks, what
// they cost and how many nodes it took. A test declares rules on the fixture's catalog, sets
// current values, prices and defaults, then calls the helper that builds a resolver and runs it.
// Prices and settings live in the fixture and carry over from one run to the next, so a test can
// alter one price and run again. Rules have to be committed before a resolver is made. Tests that
// care about the exact calls or about object identity build the resolver or the resolve set
// themselves.
class ResolutionTest : public ::testing::Test {
 protected:
  // Holds plain copies, so a test can compare results after the resolver and its resolve set are
  // gone. An unsolved run can still differ in `exhausted`: true means the budget ran out, false
  // means the search ended on its own.
  struct Outcome {
    bool solved;
    std::vector<std::string> chosen;
    std::int32_t cost;
    std::int64_t nodes;
    bool exhausted;
  };

  // The greedy trap: changing a (5) fixes both rules; changing b (3) fixes
  // the first only and then c (3) must change too, for 6.
  void declareTrap() {
    Rules(*catalog_)
        .symbolic("a", {"X", "Y"})
        .symbolic("b", {"Y", "N"})
        .symbolic("c", {"Z", "N"})
        .rule("ab", {Sym("a", {"X"}), Sym("b", {"Y"})})
        .rule("ac", {Sym("a", {"X"}), Sym("c", {"Z"})})
        .commit();
    set_.weigh("a", 5).weigh("b", 3).weigh("c", 3);
    settings_.set("a", "X").set("b", "Y").set("c", "Z");
    defaults_ = {Sym("a", {"Y"}), Sym("b", {"N"}), Sym("c", {"N"})};
  }

  // Reads catalog_ and defaults_ at the time of the call, so a test may replace either between
  // runs. The order of defaults_ becomes the order of the variables, which decides ties. The cast
  // is needed because the node budget and the node counters are used through the concrete resolver
  // type.
  std::shared_ptr<brel::ReferenceResolver> resolver() {
    auto resolver = std::dynamic_pointer_cast<brel::ReferenceResolver>(
        catalog_->getDetector()->createResolver());
    // Used only to turn the descriptions into predicates; nothing is declared or committed through
    // it, so the catalog's rules stay as the test left them.
    Rules maker(*catalog_);
    for (const Pred& pred : defaults_) resolver->addDefault(maker.make(pred));
    return resolver;
  }

  Outcome resolve(std::int64_t budget = brel::kDefaultNodeBudget) {
    auto r = resolver();
    r->setNodeBudget(budget);
    // A copy for each run: the prices in set_ carry over, while the choices and call counts
    // recorded during the run stay out of the next one.
    auto set = std::make_shared<FakeResolveSet>(set_);
    const bool solved =
        r->resolve(std::make_shared<FakeSettings>(settings_), set);
    // These hold for solved, unsolved and budget-limited runs alike, so each test that goes
    // through this helper also checks that the resolver finishes exactly once and takes back what
    // it added while searching.
    EXPECT_EQ(set->finishes(), 1);
    EXPECT_TRUE(set->finished());
    EXPECT_EQ(set->held(), 0u);  // every searching add was removed
    EXPECT_EQ(set->strayRemovals(), 0);
    if (!solved) {
      EXPECT_THAT(set->chosen(), IsEmpty());
    }
    return {solved, set->chosen(), set->priceOfChosen(), r->getNodesExplored(),
            r->budgetExhausted()};
  }

  std::shared_ptr<brel::ReferenceCatalog> catalog_ =
      brel::ReferenceCatalog::Create();
  FakeSettings settings_;
  FakeResolveSet set_;
  // Order matters twice: between attributes, and between the candidates of one attribute. At equal
  // cost the earlier attribute is kept as it is, and the earlier candidate is taken.
  std::vector<Pred> defaults_;
};

TEST_F(ResolutionTest, FindsTheCheapestSolutionNotTheFirst) {
  declareTrap();
  Outcome outcome = resolve();
  EXPECT_TRUE(outcome.solved);
  EXPECT_THAT(outcome.chosen, ElementsAre("a=Y"));
  EXPECT_EQ(outcome.cost, 5);
  EXPECT_FALSE(outcome.exhausted);

  // Only the price of a changes, and the ranking turns over: a=Y now costs 7, while b=N with c=N
  // still costs 6.
  set_.weigh("a", 7);
  outcome = resolve();
  EXPECT_THAT(outcome.chosen, ElementsAre("b=N", "c=N"));
  EXPECT_EQ(outcome.cost, 6);
}

TEST_F(ResolutionTest, BudgetSettlesForTheBestFoundSoFar) {
  declareTrap();
  struct Case {
    std::int64_t budget;
    bool solved;
    std::vector<std::string> chosen;
    bool exhausted;
  };
  const Case cases[] = {
      {1, false, {}, true},             // the root only
      {3, true, {"b=N", "c=N"}, true},  // the first solution, cost 6
      {4, true, {"a=Y"}, false},        // enough for the optimum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    const Outcome outcome = resolve(c.budget);
    EXPECT_EQ(outcome.solved, c.solved);
    EXPECT_EQ(outcome.chosen, c.chosen);
    EXPECT_EQ(outcome.exhausted, c.exhausted);
    EXPECT_LE(outcome.nodes, c.budget);
    // Read right after the run, on the same thread, since the record is kept per thread. `exact`
    // is the opposite of `exhausted`: at budget 4 the search uses all four nodes yet completes, so
    // its answer counts as exact, while at budget 3 a solution exists but is not proven cheapest.
    const brel::ResolveOutcome last = brel::LastResolveOutcome();
    EXPECT_TRUE(last.ran);
    EXPECT_EQ(last.solved, c.solved);
    EXPECT_EQ(last.exact, !c.exhausted);
    EXPECT_EQ(last.nodes, outcome.nodes);
  }
  // With the default budget the search also takes 4 nodes, which ties the table above to the real
  // size of this search: 3 is one too few, 4 is just enough.
  EXPECT_EQ(resolve().nodes, 4);
}

TEST_F(ResolutionTest, LastOutcomeBelongsToTheCallingThread) {
  declareTrap();
  // A budget of 3 leaves an inexact outcome on this thread. That makes it recognisable afterwards:
  // the other thread must see no run at all, and its look must not disturb what is recorded here.
  resolve(3);
  brel::ResolveOutcome other;
  std::thread([&] { other = brel::LastResolveOutcome(); }).join();
  EXPECT_FALSE(other.ran);
  EXPECT_TRUE(brel::LastResolveOutcome().ran);
  EXPECT_FALSE(brel::LastResolveOutcome().exact);
}

TEST_F(ResolutionTest, HopelessSearchesStopAtTheBudget) {
  // Ten pigeons must leave their loft for nine holes, no two in one hole:
  // no solution, and every way of placing them fails only deep down, so
  // neither bounds nor merging of equal candidates end the search early.
  constexpr int kPigeons = 10;
  constexpr int kHoles = kPigeons - 1;
  std::vector<std::string> holes;
  holes.reserve(kHoles);
  for (int h = 0; h < kHoles; ++h) {
    holes.push_back(Numbered("H", h));
  }
  std::vector<std::string> values = holes;
  values.emplace_back("LOFT");
  Rules rules(*catalog_);
  for (int i = 0; i < kPigeons; ++i) {
    const std::string name = Numbered("p", i);
    // Each pigeon starts in the loft and its own rule forbids that, so all ten rules hold at the
    // start. The defaults offer holes only, so keeping any pigeon in place is no way out.
    rules.symbolic(name, values).rule(name, {Sym(name, {"LOFT"})});
    settings_.set(name, "LOFT");
    defaults_.push_back(Sym(name, holes));
  }
  for (int i = 0; i < kPigeons; ++i) {
    // Starting at i + 1 names each pair once: 45 pairs times 9 holes gives 405 rules, such as
    // "p0-p1-H0", on top of the ten loft rules.
    for (int j = i + 1; j < kPigeons; ++j) {
      for (const std::string& hole : holes) {
        rules.rule(
            Numbered("p", i) + Numbered("-p", j) + "-" + hole,
            {Sym(Numbered("p", i), {hole}), Sym(Numbered("p", j), {hole})});
      }
    }
  }
  rules.commit();
  const Outcome outcome = resolve(1000);
  EXPECT_FALSE(outcome.solved);
  EXPECT_TRUE(outcome.exhausted);
  // The count stops exactly at the budget, neither short of it nor one past it.
  EXPECT_EQ(outcome.nodes, 1000);
}

TEST_F(ResolutionTest, ARuleNoCandidateBreaksEndsTheSearchAtOnce) {
  declareTrap();
  // Declares the trap's rules again together with d. No default covers d, so its rule holds
  // whatever a, b and c become. The root alone shows this: one node, and no solution without the
  // budget being exhausted.
  Rules(*catalog_)
      .symbolic("a", {"X", "Y"})
      .symbolic("b", {"Y", "N"})
      .symbolic("c", {"Z", "N"})
      .symbolic("d", {"D"})
      .rule("ab", {Sym("a", {"X"}), Sym("b", {"Y"})})
      .rule("ac", {Sym("a", {"X"}), Sym("c", {"Z"})})
      .rule("d", {Sym("d", {"D"})})
      .commit();
  settings_.set("d", "D");
  const Outcome outcome = resolve();
  EXPECT_FALSE(outcome.solved);
  EXPECT_FALSE(outcome.exhausted);
  EXPECT_EQ(outcome.nodes, 1);
}

TEST_F(ResolutionTest, TiesPreferKeepingEarlierVariablesThenEarlierCandidates) {
  Rules(*catalog_)
      .symbolic("a", {"X"})
      .symbolic("b", {"Y"})
      .rule("ab", {Sym("a", {"X"}), Sym("b", {"Y"})})
      .commit();
  settings_.set("a", "X").set("b", "Y");
  // All four single changes cost 1 here. Keeping a, the earlier variable, beats keeping b, and b
  // lists Q before P, so b=Q wins. Raising Q to 2 leaves b=P tied with the changes of a, and
  // raising P as well makes a=P the cheapest at 1.
  defaults_ = {Sym("a", {"P", "Q"}), Sym("b", {"Q", "P"})};
  EXPECT_THAT(resolve().chosen, ElementsAre("b=Q"));

  set_.penalise("b", "Q", 2);
  EXPECT_THAT(resolve().chosen, ElementsAre("b=P"));
  set_.penalise("b", "P", 2);
  EXPECT_THAT(resolve().chosen, ElementsAre("a=P"));
}

// Two changes priced as one (as the module prices a media width and height
// change as one media size change): a bound that added up their prices
// would cut the cheapest solution, {w, h} for 10, once {x, y} for 14 is
// found. Both searches find it.
TEST_F(ResolutionTest, ChangesPricedAsOneAreNotCountedTwice) {
  // The mixed solutions, {w, y} and {x, h}, cost 10 + 7 = 17 each, so they never compete with the
  // shared price of 10 or with the 14 for {x, y}.
  set_.weigh("w", 10).weigh("h", 10).weigh("x", 7).weigh("y", 7);
  set_.priceAsOne("w", "h");
  for (const std::int64_t plain :
       {brel::kDefaultPlainSearchNodes, std::int64_t{0}}) {
    SCOPED_TRACE(plain);
    // The plain search's node limit is given when a catalog is created, so each pass needs a new
    // catalog and its rules declared again. The helper picks up the replaced catalog_ by itself.
    catalog_ = brel::ReferenceCatalog::Create({.plainSearchNodes = plain});
    Rules(*catalog_)
        .symbolic("w", {"X", "C"})
        .symbolic("h", {"X", "C"})
        .symbolic("x", {"X", "C"})
        .symbolic("y", {"X", "C"})
        .rule("w-x", {Sym("w", {"X"}), Sym("x", {"X"})})
        .rule("h-y", {Sym("h", {"X"}), Sym("y", {"X"})})
        .commit();
    settings_.set("w", "X").set("h", "X").set("x", "X").set("y", "X");
    defaults_ = {Sym("w", {"C"}), Sym("h", {"C"}), Sym("x", {"C"}),
                 Sym("y", {"C"})};
    const Outcome outcome = resolve();
    EXPECT_THAT(outcome.chosen, ElementsAre("w=C", "h=C"));
    EXPECT_EQ(outcome.cost, 10);
    EXPECT_TRUE(brel::LastResolveOutcome().exact);
  }
}

// A change refused beside another one (as the module refuses a media width
// change beside a kept height), while the rules cannot tell A from B: the
// strong search must not keep only the cheaper of the two.
TEST_F(ResolutionTest, ChangesRefusedTogetherAreTriedApart) {
  // Choosing A costs 1 and B costs 5. With A beside A refused, one A and one B cost 6 and two Bs
  // cost 10. Both mixed pairs cost 6, and w=A wins because A is the earlier candidate of w, the
  // earlier variable.
  set_.penalise("w", "B", 5).penalise("h", "B", 5);
  set_.forbidTogether("w", "A", "h", "A");
  for (const std::int64_t plain :
       {brel::kDefaultPlainSearchNodes, std::int64_t{0}}) {
    SCOPED_TRACE(plain);
    catalog_ = brel::ReferenceCatalog::Create({.plainSearchNodes = plain});
    Rules(*catalog_)
        .symbolic("w", {"X", "A", "B"})
        .symbolic("h", {"X", "A", "B"})
        .rule("w", {Sym("w", {"X"})})
        .rule("h", {Sym("h", {"X"})})
        .commit();
    settings_.set("w", "X").set("h", "X");
    defaults_ = {Sym("w", {"A", "B"}), Sym("h", {"A", "B"})};
    const Outcome outcome = resolve();
    EXPECT_TRUE(outcome.solved);
    EXPECT_THAT(outcome.chosen, ElementsAre("w=A", "h=B"));
    EXPECT_EQ(outcome.cost, 6);
  }
}

TEST_F(ResolutionTest, SkipsWhatTheResolveSetDoesNotAllow) {
  Rules(*catalog_).symbolic("a", {"X"}).rule("a", {Sym("a", {"X"})}).commit();
  settings_.set("a", "X");
  defaults_ = {Sym("a", {"P", "Q"})};
  set_.forbid("a", "P");
  EXPECT_THAT(resolve().chosen, ElementsAre("a=Q"));

  // Adds to the earlier refusal of P, so no candidate is left, and keeping X breaks the rule. The
  // search runs out of choices rather than budget.
  set_.forbid("a", "Q");
  const Outcome outcome = resolve();
  EXPECT_FALSE(outcome.solved);
  EXPECT_FALSE(outcome.exhausted);
}

// A long default finds each candidate's rule row whatever its order, with
// symbols that share their first and last bytes and differ in between.
TEST_F(ResolutionTest, LongDefaultsFindTheirRowsInAnyOrder) {
  std::vector<std::string> symbols;
  for (int i = 10; i < 40; ++i) {  // neighbours of the same length
    symbols.push_back(std::string("OUTPUT_TRAY_")
                          .append(std::to_string(i))
                          .append("_OF_THE_LINE"));
  }
  for (int i = 0; i < 30; ++i) {
    symbols.push_back(std::string("T").append(std::to_string(i)));
  }
  // Index 16 falls among the 30 long symbols and index 40 among the short ones, giving
  // "OUTPUT_TRAY_26_OF_THE_LINE" and "T10". They are the only two candidates the rule lets
  // through.
  const std::string cheap = symbols[16];  // long
  const std::string dear = symbols[40];   // short
  std::vector<std::string> barred;
  for (const std::string& symbol : symbols) {
    if (symbol != cheap && symbol != dear) barred.push_back(symbol);
  }
  Rules(*catalog_)
      .symbolic("a", symbols)
      .rule("a", {Sym("a", barred)})
      .commit();
  settings_.set("a", barred[3]);
  // The prices expose a mixed-up row: a barred symbol that wrongly looked allowed would win at 1,
  // and losing the row of the cheap one would give the dear one at 9. Only correct rows for every
  // candidate lead to 5.
  set_.penalise("a", cheap, 5).penalise("a", dear, 9);  // the barred cost 1

  std::vector<std::string> reversed(symbols.rbegin(), symbols.rend());
  std::vector<std::string> swapped = symbols;  // each pair turned round
  for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) {
    std::swap(swapped[i], swapped[i + 1]);
  }
  std::vector<std::string> shuffled = symbols;
  std::mt19937 random(7);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  for (const auto* order : {&symbols, &reversed, &swapped, &shuffled}) {
    SCOPED_TRACE(order->front());
    defaults_ = {Sym("a", *order)};
    EXPECT_THAT(resolve().chosen, ElementsAre("a=" + cheap));
  }
}

TEST_F(ResolutionTest, ChangesMayTriggerOtherRules) {
  Rules(*catalog_)
      .symbolic("a", {"X", "Y", "Z"})
      .symbolic("b", {"B", "C"})
      .rule("a-x", {Sym("a", {"X"})})
      .rule("a-y-with-b", {Sym("a", {"Y"}), Sym("b", {"B"})})
      .commit();
  settings_.set("a", "X").set("b", "B");
  // Moving a from X to Y ends rule a-x but makes a-y-with-b hold, since b is still B. A resolver
  // that looked only at the rules holding at the start would stop at a=Y for 1.
  defaults_ = {Sym("a", {"Y", "Z"}), Sym("b", {"C"})};
  set_.penalise("a", "Z", 3).weigh("b", 5);
  EXPECT_THAT(resolve().chosen, ElementsAre("a=Z"));  // 3 against 1 + 5
  set_.weigh("b", 1);
  EXPECT_THAT(resolve().chosen, ElementsAre("a=Y", "b=C"));  // 2 against 3
}

TEST_F(ResolutionTest, QueriedAttributesStayOpenUntilAssigned) {
  Rules(*catalog_)
      .symbolic("a", {"X", "Y"})
      .rule("a-x", {Sym("a", {"X"})})
      .commit();
  // A queried attribute has no value yet, and the rule holds as long as X is still possible for
  // it. So keeping a open is no solution, and with X as the only candidate there is none at all.
  settings_.query("a");
  defaults_ = {Sym("a", {"X", "Y"})};
  EXPECT_THAT(resolve().chosen, ElementsAre("a=Y"));
  defaults_ = {Sym("a", {"X"})};
  EXPECT_FALSE(resolve().solved);
  defaults_ = {Sym("a", {"NEW"})};  // a symbol no rule knows
  EXPECT_THAT(resolve().chosen, ElementsAre("a=NEW"));
}

TEST_F(ResolutionTest, RangeCandidatesAreOpenWithinTheirRange) {
  Rules(*catalog_)
      .numeric("n", 0, 1000)
      .rule("n-mid", {Num("n", {{50, 60}})})
      .commit();
  settings_.set("n", 55);
  // A range breaks the rule if any part of it meets 50 to 60. So [0,100] and [55,55] are out
  // despite their price of 1, and [200,300] at 2 beats [70,70] at 3 until the latter drops to 1.
  defaults_ = {Num("n", {{0, 100}, {200, 300}, {70, 70}, {55, 55}})};
  set_.penalise("n", "[200,300]", 2).penalise("n", "[70,70]", 3);
  EXPECT_THAT(resolve().chosen, ElementsAre("n=[200,300]"));
  set_.penalise("n", "[70,70]", 1);
  EXPECT_THAT(resolve().chosen, ElementsAre("n=[70,70]"));
}

TEST_F(ResolutionTest, DefaultsBecomeFreshOneCandidatePredicates) {
  Rules(*catalog_).symbolic("a", {"X"}).rule("a", {Sym("a", {"X"})}).commit();
  settings_.set("a", "X");
  auto r = std::dynamic_pointer_cast<brel::ReferenceResolver>(
      catalog_->getDetector()->createResolver());
  Rules maker(*catalog_);
  r->addDefault(nullptr);
  r->addDefault(MakeNice<MockPredicate>());
  r->addDefault(maker.make(Sym("a", {"P", "P", "Q"})));
  // Had the earlier default stayed, P would win as the first candidate at the same price. Seeing
  // a=Q therefore shows the replacement.
  r->addDefault(maker.make(Sym("a", {"Q"})));  // replaces the first
  auto set = std::make_shared<FakeResolveSet>();
  ASSERT_TRUE(r->resolve(std::make_shared<FakeSettings>(settings_), set));
  EXPECT_THAT(set->chosen(), ElementsAre("a=Q"));
}

// A resolver reads its defaults when resolve() runs; the detector keeps what
// it prepared from them, keyed by what names them. A large reference
// predicate is named by its address and size: one that grew since is
// prepared again. A small one is named by what it allows.
TEST_F(ResolutionTest, PreparedDefaultsFollowWhatTheDefaultsAllow) {
  std::vector<std::string> symbols{"X"};
  for (int i = 0; i < 20; ++i) {
    symbols.push_back(Numbered("S", i));
  }
  Rules rules(*catalog_);
  rules.symbolic("a", symbols).symbolic("b", {"X", "P", "Q"});
  rules.rule("a-b", {Sym("a", {"X"}), Sym("b", {"X"})}).commit();
  settings_.set("a", "X").set("b", "X");
  set_.weigh("a", 1).weigh("b", 4);
  // Makes each S symbol cost 5 against 4 for b, so b is changed first. Z gets no penalty and costs
  // 1, which turns the choice to a once the large predicate allows it.
  for (int i = 0; i < 20; ++i) {
    set_.penalise("a", Numbered("S", i), 5);
  }
  // Kept as one object across the calls below, because it has to grow in place at the same
  // address. The fixture's helper would make new predicates on every run, so resolvers are built
  // by hand here.
  const std::shared_ptr<brel::IPredicate> large = rules.make(
      Sym("a", std::vector<std::string>(symbols.begin() + 1, symbols.end())));
  auto resolveWith = [&](std::shared_ptr<brel::IPredicate> small) {
    auto r = catalog_->getDetector()->createResolver();
    r->addDefault(large);
    r->addDefault(std::move(small));
    auto set = std::make_shared<FakeResolveSet>(set_);
    EXPECT_TRUE(r->resolve(std::make_shared<FakeSettings>(settings_), set));
    return set->chosen();
  };
  EXPECT_THAT(resolveWith(rules.make(Sym("b", {"P"}))), ElementsAre("b=P"));
  // Another object allowing the same: the same variable.
  EXPECT_THAT(resolveWith(rules.make(Sym("b", {"P"}))), ElementsAre("b=P"));
  large->asSymbolic()->addSymbol("Z");  // costs 1
  EXPECT_THAT(resolveWith(rules.make(Sym("b", {"P"}))), ElementsAre("a=Z"));
  // Changing b now costs 1, the same as a=Z. The tie goes to keeping a, and Q comes first in the
  // new list for b.
  set_.weigh("b", 1);
  EXPECT_THAT(resolveWith(rules.make(Sym("b", {"Q", "P"}))),
              ElementsAre("b=Q"));
}

// More lists of defaults than the detector keeps, and back to the first:
// each still resolves as if it were the only one.
TEST_F(ResolutionTest, MoreDefaultsThanTheDetectorKeepsStillResolve) {
  std::vector<std::string> values{"X"};
  for (int i = 0; i < 40; ++i) {
    values.push_back(Numbered("V", i));
  }
  Rules rules(*catalog_);
  rules.symbolic("a", values).rule("a", {Sym("a", {"X"})}).commit();
  settings_.set("a", "X");
  for (const int round : {0, 1}) {
    for (int i = 0; i < 40; ++i) {
      SCOPED_TRACE(Numbered("round ", round) + Numbered(", list ", i));
      // Large enough to be named by address: a new object every time.
      std::vector<std::string> allowed(values.begin() + 1, values.end());
      // Rotating by i puts V0, V1 and so on up to V39 in front. All candidates cost 1, so the
      // first one wins, and each list has its own expected answer: preparation taken from another
      // list would show.
      std::rotate(allowed.begin(), allowed.begin() + i, allowed.end());
      defaults_ = {Sym("a", allowed)};
      EXPECT_THAT(resolve().chosen,
                  ElementsAre(std::string("a=").append(allowed.front())));
    }
  }
}

// A predicate the catalog did not make is read afresh on every resolution.
TEST_F(ResolutionTest, ForeignDefaultsAreReadEveryTime) {
  Rules(*catalog_).symbolic("a", {"X"}).rule("a", {Sym("a", {"X"})}).commit();
  settings_.set("a", "X");
  std::vector<std::string> allowed{"P"};
  auto foreign = MakeNice<MockSymbolicPredicate>();
  ON_CALL(*foreign, getAttributeName())
      .WillByDefault(::testing::ReturnRefOfCopy(std::string("a")));
  ON_CALL(*foreign, isSymbolic()).WillByDefault(Return(true));
  // The action holds a weak pointer because the mock owns its actions: a shared one would make the
  // mock keep itself alive.
  ON_CALL(*foreign, asSymbolic())
      .WillByDefault([weak = std::weak_ptr(foreign)] {
        return std::shared_ptr<brel::ISymbolicPredicate>(weak.lock());
      });
  ON_CALL(*foreign, getSymbolCount()).WillByDefault([&] {
    return static_cast<std::int32_t>(allowed.size());
  });
  // The cursor points into `allowed` itself, so the list must not be empty and must not change
  // during a resolution. Assigning it between resolutions is fine, as each reading starts here
  // again.
  ON_CALL(*foreign, getFirst(_)).WillByDefault([&](const std::string*& c) {
    c = allowed.data();
    return true;
  });
  ON_CALL(*foreign, getNext(_)).WillByDefault([&](const std::string*& c) {
    if (c + 1 == allowed.data() + allowed.size()) {
      return false;
    }
    ++c;
    return true;
  });
  for (const char* symbol : {"P", "Q"}) {
    // Same object and same count of one, only the content differs. Anything kept from the first
    // pass would answer a=P again.
    allowed = {symbol};
    auto r = catalog_->getDetector()->createResolver();
    r->addDefault(foreign);
    auto set = std::make_shared<FakeResolveSet>();
    ASSERT_TRUE(r->resolve(std::make_shared<FakeSettings>(settings_), set));
    EXPECT_THAT(set->chosen(), ElementsAre(std::string("a=") + symbol));
  }
}

// Resolvers on many threads share one detector's prepared defaults and each
// finds the same cheapest solution.
TEST_F(ResolutionTest, ResolversOfManyThreadsShareTheirPreparation) {
  declareTrap();
  Rules maker(*catalog_);
  std::vector<std::shared_ptr<brel::IPredicate>> defaults;
  for (const Pred& pred : defaults_) {
    defaults.push_back(maker.make(pred));
  }
  auto detector = catalog_->getDetector();
  // Sized before the threads start and never resized, so each thread's reference stays valid and
  // each writes only its own element. The expectations run after the joins.
  std::vector<std::vector<std::string>> chosen(8);
  std::vector<std::thread> threads;
  threads.reserve(chosen.size());
  for (std::vector<std::string>& mine : chosen) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        auto r = detector->createResolver();
        for (const auto& predicate : defaults) {
          r->addDefault(predicate);
        }
        auto set = std::make_shared<FakeResolveSet>(set_);
        r->resolve(std::make_shared<FakeSettings>(settings_), set);
        if (i == 0 || set->chosen() != mine) {
          mine = set->chosen();
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const auto& c : chosen) {
    EXPECT_THAT(c, ElementsAre("a=Y"));
  }
}

TEST_F(ResolutionTest, NothingToResolveFinishesWithoutChanges) {
  declareTrap();
  // With a already at Y neither rule holds, so the root is itself the solution: one node, and
  // success with nothing chosen.
  settings_.set("a", "Y");
  const Outcome outcome = resolve();
  EXPECT_TRUE(outcome.solved);
  EXPECT_THAT(outcome.chosen, IsEmpty());
  EXPECT_EQ(outcome.nodes, 1);
}

TEST_F(ResolutionTest, FinishesAndAddsTheChoiceLast) {
  Rules(*catalog_).symbolic("a", {"X"}).rule("a", {Sym("a", {"X"})}).commit();
  settings_.set("a", "X");
  defaults_ = {Sym("a", {"P"})};
  // A strict mock fails on calls that are not expected, and the sequence fixes their order, so the
  // list below is the whole conversation. The weight goes from 0 to 1 while the probe is in, which
  // prices a=P at 1. Both searching adds are taken back before finishing, and the choice is added
  // only after setFinished.
  auto set = MakeStrict<MockResolveSet>();
  std::string chosen;
  {
    InSequence order;
    EXPECT_CALL(*set, getWeight(_))
        .WillOnce(DoAll(SetArgReferee<0>(0), Return(true)));
    EXPECT_CALL(*set, addPredicate(_));  // the probe
    EXPECT_CALL(*set, getWeight(_))
        .WillOnce(DoAll(SetArgReferee<0>(1), Return(true)));
    EXPECT_CALL(*set, removePredicate(_));
    EXPECT_CALL(*set, addPredicate(_));  // the branch
    EXPECT_CALL(*set, removePredicate(_));
    EXPECT_CALL(*set, setFinished(true));
    EXPECT_CALL(*set, addPredicate(_))
        .WillOnce([&](std::shared_ptr<brel::IPredicate> p) {
          EXPECT_EQ(p->asSymbolic()->getSymbolCount(), 1);
          chosen = Describe(*p);
        });
  }
  EXPECT_TRUE(
      resolver()->resolve(std::make_shared<FakeSettings>(settings_), set));
  EXPECT_EQ(chosen, "a=P");
}

TEST_F(ResolutionTest, NoSolutionFinishesAndAddsNothing) {
  declareTrap();
  auto set = MakeStrict<MockResolveSet>();
  {
    InSequence order;
    // The set refuses even the state without changes, so the search ends before any candidate is
    // added. It is still told setFinished(true): that reports the end of the search, and only the
    // return value reports failure.
    EXPECT_CALL(*set, getWeight(_)).WillOnce(Return(false));
    EXPECT_CALL(*set, setFinished(true));
  }
  EXPECT_FALSE(
      resolver()->resolve(std::make_shared<FakeSettings>(settings_), set));
}

TEST_F(ResolutionTest, EmptyCallbacks) {
  declareTrap();
  // Without a set there is nowhere to put a choice, so the result is false. Without settings no
  // attribute has a value, no rule holds, and the result is true with no changes.
  EXPECT_FALSE(
      resolver()->resolve(std::make_shared<FakeSettings>(settings_), nullptr));
  auto set = std::make_shared<FakeResolveSet>();
  EXPECT_TRUE(resolver()->resolve(nullptr, set));  // nothing has a value
  EXPECT_THAT(set->chosen(), IsEmpty());
}

TEST_F(ResolutionTest, ResolverOutlivesItsDetectorAndCatalog) {
  declareTrap();
  auto r = resolver();
  // Drops the fixture's hold on the catalog; the detector was a temporary inside the helper. The
  // resolver must itself keep alive whatever it needs of the rules.
  catalog_.reset();
  auto set = std::make_shared<FakeResolveSet>(set_);
  EXPECT_TRUE(r->resolve(std::make_shared<FakeSettings>(settings_), set));
  EXPECT_THAT(set->chosen(), ElementsAre("a=Y"));
}

// Passes every call on to `prices`, but at its `at`-th weighing first runs
// `inner`, as a resolve set may resolve something else on the same thread.
class ReenteringResolveSet final : public brel::IResolveSet {
 public:
  ReenteringResolveSet(std::shared_ptr<FakeResolveSet> prices, int at,
                       std::function<void()> inner)
      : prices_(std::move(prices)), at_(at), inner_(std::move(inner)) {}

  void addPredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    prices_->addPredicate(std::move(predicate));
  }
  void removePredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    prices_->removePredicate(std::move(predicate));
  }
  bool getWeight(std::int32_t& weight) override {
    if (++weighings_ == at_) {
      inner_();
      entered_ = true;
    }
    return prices_->getWeight(weight);
  }
  void setFinished(bool finished) override { prices_->setFinished(finished); }
  bool entered() const { return entered_; }

 private:
  const std::shared_ptr<FakeResolveSet> prices_;
  const int at_;
  const std::function<void()> inner_;
  int weighings_ = 0;
  bool entered_ = false;
};

// A resolution started from inside another's weighing, at any point of its
// search, works on memory of its own: both find their own optimum.
TEST_F(ResolutionTest, AResolutionInsideAWeighingLeavesTheOuterOneAlone) {
  for (const std::int64_t plainNodes :
       {brel::kDefaultPlainSearchNodes, std::int64_t{0}}) {
    SCOPED_TRACE(plainNodes);
    catalog_ = brel::ReferenceCatalog::Create({.plainSearchNodes = plainNodes});
    declareTrap();
    FakeResolveSet dearA = set_;
    dearA.weigh("a", 7);  // the inner one's optimum: b=N, c=N
    bool entered = true;
    for (int at = 1; entered; ++at) {
      SCOPED_TRACE(at);
      auto innerSet = std::make_shared<FakeResolveSet>(dearA);
      auto outerSet = std::make_shared<FakeResolveSet>(set_);
      auto set = std::make_shared<ReenteringResolveSet>(outerSet, at, [&] {
        EXPECT_TRUE(resolver()->resolve(
            std::make_shared<FakeSettings>(settings_), innerSet));
      });
      EXPECT_TRUE(
          resolver()->resolve(std::make_shared<FakeSettings>(settings_), set));
      entered = set->entered();
      if (entered) {
        EXPECT_THAT(innerSet->chosen(), ElementsAre("b=N", "c=N"));
      }
      EXPECT_THAT(outerSet->chosen(), ElementsAre("a=Y"));
      EXPECT_EQ(outerSet->held(), 0u);
    }
  }
}

}  // namespace
}  // namespace kelv::testing
