// The reference catalog's content: builder, attributes, predicates, commit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "catalog_fakes.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"

namespace kelv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives each test a fresh catalog of its own. The helpers ask for the detector anew on each call,
// so they see the latest commit; a test that needs an older detector must hold it itself.
class ContentTest : public ::testing::Test {
 protected:
  std::shared_ptr<brel::IDetector> detector() {
    return catalog_->getDetector();
  }
  // The symbols of `name` as "text" or "text-" for a disabled one.
  std::vector<std::string> symbols(const std::string& name) {
    // `name` must be declared with a symbolic view: an unknown name gives a null attribute, and a
    // purely numeric one a null view.
    auto attribute = detector()->getAttribute(name)->asSymbolic();
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < attribute->getSymbolCount(); ++i) {
      bool valid = true;
      const std::string& text = attribute->getSymbol(i, valid);
      texts.push_back(valid ? text : text + "-");
    }
    return texts;
  }
  std::vector<std::string> names() {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < detector()->getNameCount(); ++i) {
      names.push_back(detector()->getNameAt(i));
    }
    return names;
  }
  // Runs the current rules over a copy of `settings` and returns the labels of the reported
  // contradictions in the order they were reported.
  std::vector<std::string> check(FakeSettings settings) {
    auto conflicts = std::make_shared<RecordingConflicts>();
    detector()->check(std::make_shared<FakeSettings>(std::move(settings)),
                      conflicts);
    return conflicts->labels();
  }

  std::shared_ptr<brel::ReferenceCatalog> catalog_ =
      brel::ReferenceCatalog::Create();
};

// A detector exists before the first commit and stays the same object between calls. With no names
// declared, index 0 is already out of range and gives the empty text.
TEST_F(ContentTest, NewCatalogKnowsNothing) {
  EXPECT_EQ(detector(), detector());
  EXPECT_EQ(detector()->getNameCount(), 0);
  EXPECT_EQ(detector()->getNameAt(0), "");
  EXPECT_EQ(detector()->getAttribute("a"), nullptr);
  EXPECT_THAT(check(FakeSettings().set("a", "X")), IsEmpty());
}

TEST_F(ContentTest, ProcessCatalogIsAReferenceCatalog) {
  EXPECT_NE(std::dynamic_pointer_cast<brel::ReferenceCatalog>(
                brel::ICatalog::GetCatalog()),
            nullptr);
}

// The two declarations of "media" meet in one attribute, which keeps the place of the first:
// "media" is listed before "width" although its numeric view was declared after it. Either view
// leads to the other, while a view that was not declared is null.
TEST_F(ContentTest, NameDeclaredInBothKindsIsOneAttributeWithBothViews) {
  Rules rules(*catalog_);
  rules.symbolic("media", {"A4"}).numeric("width", 10, 20);
  rules.numeric("media", 1, 9).symbolic("tray", {"T1"});
  rules.commit();

  EXPECT_THAT(names(), ElementsAre("media", "width", "tray"));
  auto media = detector()->getAttribute("media");
  ASSERT_NE(media, nullptr);
  EXPECT_TRUE(media->isSymbolic());
  EXPECT_TRUE(media->isNumeric());
  EXPECT_EQ(media->getName(), "media");
  ASSERT_NE(media->asNumeric(), nullptr);
  EXPECT_EQ(media->asNumeric()->getLowerBound(), 1);
  EXPECT_EQ(media->asNumeric()->getUpperBound(), 9);
  EXPECT_EQ(media->asNumeric()->asSymbolic()->getSymbolCount(), 1);

  auto width = detector()->getAttribute("width");
  EXPECT_FALSE(width->isSymbolic());
  EXPECT_EQ(width->asSymbolic(), nullptr);
  EXPECT_EQ(width->asNumeric()->getName(), "width");
}

// Disabling goes by text, so both entries of the repeated "T1" are marked while the repeat keeps
// its own position. Disabling "NONE", which was never added, does not add it.
TEST_F(ContentTest, SymbolFlagsAreReportedAsValid) {
  Rules(*catalog_)
      .symbolic("tray", {"T1", "T2", "T1", "T3"}, {"T1", "NONE"})
      .commit();
  EXPECT_THAT(symbols("tray"), ElementsAre("T1-", "T2", "T1-", "T3"));

  auto tray = detector()->getAttribute("tray")->asSymbolic();
  // With four symbols, -1 and 4 are the nearest indexes outside the range. `valid` starts as true
  // to show that the call itself clears it.
  for (std::int32_t index : {-1, 4}) {
    bool valid = true;
    EXPECT_EQ(tray->getSymbol(index, valid), "");
    EXPECT_FALSE(valid);
  }
}

// The second declaration of "a" drops "OLD" instead of adding to it. The second one of "n" drops
// the lower bound 5, which leaves the full int32 range that an attribute has when no bounds are
// set.
TEST_F(ContentTest, RedeclaringAViewStartsItAfresh) {
  auto builder = catalog_->getBuilder();
  auto first = builder->addSymbolicAttribute("a");
  first->addSymbol("OLD");
  auto again = builder->addSymbolicAttribute("a");
  again->addSymbol("NEW");
  auto number = builder->addNumericAttribute("n");
  number->setLowerBound(5);
  builder->addNumericAttribute("n");
  builder->commit();

  EXPECT_THAT(symbols("a"), ElementsAre("NEW"));
  auto n = detector()->getAttribute("n")->asNumeric();
  EXPECT_EQ(n->getLowerBound(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(n->getUpperBound(), std::numeric_limits<std::int32_t>::max());
}

// Keeps references from before the commit, changes the content through them and through the
// detector, and expects the rules to answer as they were committed.
TEST_F(ContentTest, CommittedContentIsTheDetectorsOwn) {
  Rules rules(*catalog_);
  rules.symbolic("a", {"X"}).numeric("n", 0, 9);
  // Held past the commit, so that the symbol "Y" added to it later would make the rule match a=Y
  // if the detector shared this object.
  auto predicate = rules.make(Sym("a", {"X"}));
  rules.builder().beginContradiction();
  rules.builder().appendPredicate(predicate);
  rules.builder().endContradiction(2, "a-is-x", "about a");
  // Declared without symbols, so that even one symbol leaking in after the commit would show.
  auto builderAttribute = rules.builder().addSymbolicAttribute("b");
  rules.commit();

  // Neither the builder's references nor the detector's own mutators reach
  // the committed rules.
  builderAttribute->addSymbol("LATE");
  predicate->asSymbolic()->addSymbol("Y");
  auto a = detector()->getAttribute("a")->asSymbolic();
  a->addSymbol("Z");
  a->setSymbolEnabled("X", false);
  auto n = detector()->getAttribute("n")->asNumeric();
  // These bounds would exclude the committed range 0 to 9 entirely; the same pointer is read again
  // below and must still give 0 and 9.
  n->setLowerBound(-5);
  n->setUpperBound(-1);

  EXPECT_THAT(symbols("a"), ElementsAre("X"));
  EXPECT_THAT(symbols("b"), IsEmpty());
  EXPECT_EQ(n->getLowerBound(), 0);
  EXPECT_EQ(n->getUpperBound(), 9);
  EXPECT_THAT(check(FakeSettings().set("a", "X")), ElementsAre("a-is-x"));
  EXPECT_THAT(check(FakeSettings().set("a", "Y")), IsEmpty());

  // The reported predicate is frozen too.
  struct Grab final : brel::IConflictBuilder {
    std::shared_ptr<brel::IPredicate> held;
    void pushPredicate(std::shared_ptr<brel::IPredicate> p) override {
      held = std::move(p);
    }
    void setContradiction(std::int32_t, const std::string&,
                          const std::string&) override {}
    void popPredicates(std::int32_t) override {}
  };
  auto grab = std::make_shared<Grab>();
  detector()->check(
      std::make_shared<FakeSettings>(FakeSettings().set("a", "X")), grab);
  ASSERT_NE(grab->held, nullptr);
  // The call is accepted but has no effect: the description stays "a=X".
  grab->held->asSymbolic()->addSymbol("W");
  EXPECT_EQ(Describe(*grab->held), "a=X");
}

// Predicates made from a detector's attribute are new and can be changed, unlike the committed
// ones. They also take symbols the attribute does not list, here "Y". An argument of 0 gives a
// predicate, 1 gives null.
TEST_F(ContentTest, DetectorAttributesCreateFreshPredicates) {
  Rules(*catalog_).symbolic("a", {"X"}).numeric("n", 0, 9).commit();
  auto a = detector()->getAttribute("a")->asSymbolic();
  auto p = a->createPredicate(0);
  ASSERT_NE(p, nullptr);
  p->addSymbol("X");
  p->addSymbol("Y");
  EXPECT_EQ(Describe(*p), "a=X|Y");
  EXPECT_NE(a->createPredicate(0), p);
  EXPECT_EQ(a->createPredicate(1), nullptr);

  auto q = detector()->getAttribute("n")->asNumeric()->createPredicate(0);
  q->addRange(1, 2);
  EXPECT_TRUE(q->isNumeric());
  EXPECT_FALSE(q->isSymbolic());
  EXPECT_EQ(q->asSymbolic(), nullptr);
  EXPECT_EQ(q->asNumeric(), q);
  EXPECT_EQ(Describe(*q), "n=[1,2]");
}

// The cursor is a pointer to one of the predicate's own strings and is recognised by address, not
// by text. That is how the walk over X, Y, X ends after the second X instead of going back to the
// Y that follows the first.
TEST_F(ContentTest, SymbolicCursorWalksInOrderAndRefusesForeignPointers) {
  brel::ReferenceSymbolicPredicate predicate("a", {"X", "Y", "X"}, false);
  const std::string* cursor = nullptr;
  std::vector<std::string> walked;
  for (bool more = predicate.getFirst(cursor); more;
       more = predicate.getNext(cursor)) {
    walked.push_back(*cursor);
  }
  EXPECT_THAT(walked, ElementsAre("X", "Y", "X"));
  EXPECT_EQ(predicate.getSymbolCount(), 3);

  // Has the same text as a stored symbol but another address, so getNext() refuses it and leaves
  // the cursor where it was.
  const std::string foreign = "X";
  cursor = &foreign;
  EXPECT_FALSE(predicate.getNext(cursor));
  EXPECT_EQ(cursor, &foreign);

  brel::ReferenceSymbolicPredicate empty("a", {}, false);
  // An empty predicate must not touch the cursor either, so it starts at a known address rather
  // than at null.
  cursor = &foreign;
  EXPECT_FALSE(empty.getFirst(cursor));
  EXPECT_FALSE(empty.getNext(cursor));
  EXPECT_EQ(cursor, &foreign);
}

// A reversed range such as 9 to 5 is stored, counted and returned as given, but contains no value.
// Both ends of a range belong to it.
TEST_F(ContentTest, NumericPredicateRanges) {
  brel::ReferenceNumericPredicate predicate("n", {}, false);
  predicate.addRange(1, 3);
  predicate.addRange(9, 5);  // empty
  predicate.addRange(7, 7);
  EXPECT_EQ(predicate.getRangeCount(), 3);
  // The sentinel -1 shows that asking for index 3 of three ranges leaves both outputs untouched.
  std::int32_t lower = -1;
  std::int32_t upper = -1;
  predicate.getRange(3, lower, upper);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, -1);
  predicate.getRange(1, lower, upper);
  EXPECT_EQ(lower, 9);
  EXPECT_EQ(upper, 5);
  for (std::int32_t value : {1, 3, 7}) EXPECT_TRUE(predicate.contains(value));
  // Includes 5 and 9, the ends of the reversed range, as well as the neighbours of the ranges that
  // do hold values.
  for (std::int32_t value : {0, 4, 5, 6, 8, 9}) {
    EXPECT_FALSE(predicate.contains(value)) << value;
  }
}

// A commit replaces the content as a whole, so "a" is gone from the new detector. The old detector
// holds what it needs by itself and goes on answering with its own rules, even after the catalog
// is released.
TEST_F(ContentTest, CommitReplacesContentAndOldDetectorKeepsWorking) {
  Rules(*catalog_).symbolic("a", {"X"}).rule("old", {Sym("a", {"X"})}).commit();
  auto old = detector();
  Rules(*catalog_).symbolic("b", {"Y"}).rule("new", {Sym("b", {"Y"})}).commit();
  auto current = detector();

  EXPECT_NE(old, current);
  EXPECT_EQ(detector(), current);
  EXPECT_EQ(current->getAttribute("a"), nullptr);  // a pass declares it all
  catalog_.reset();

  auto conflicts = std::make_shared<RecordingConflicts>();
  auto settings = std::make_shared<FakeSettings>();
  // Matches the rules of both detectors, so each label in the result shows which detector reported
  // it.
  settings->set("a", "X").set("b", "Y");
  old->check(settings, conflicts);
  current->check(settings, conflicts);
  EXPECT_THAT(conflicts->labels(), ElementsAre("old", "new"));
}

// A committed builder still hands out usable attributes, so callers need no null check, but
// nothing declared on it is installed. The second commit does not even replace the detector: the
// pointer stays equal.
TEST_F(ContentTest, BuilderIgnoresEverythingAfterCommit) {
  auto builder = catalog_->getBuilder();
  builder->addSymbolicAttribute("a")->addSymbol("X");
  builder->commit();
  auto committed = detector();

  auto late = builder->addSymbolicAttribute("late");
  ASSERT_NE(late, nullptr);
  late->addSymbol("Z");
  builder->beginContradiction();
  builder->appendPredicate(late->createPredicate(0));
  builder->endContradiction(1, "late", "");
  builder->commit();
  EXPECT_EQ(detector(), committed);
  EXPECT_THAT(names(), ElementsAre("a"));
}

// A declaration that runs out of memory leaves the builder as it was, so
// that declaring the same attribute again works and the pass commits whole.
TEST_F(ContentTest, DeclarationThatFailsCanBeRepeated) {
  if (!kCountsAllocations) {
    GTEST_SKIP() << "operator new belongs to the thread sanitizer here";
  }
  for (const bool symbolic : {true, false}) {
    for (const auto mode : {AllocationFailure::Mode::kNthOnly,
                            AllocationFailure::Mode::kFromNthOn}) {
      SCOPED_TRACE(symbolic ? "symbolic" : "numeric");
      // Optional because Rules takes its builder when constructed: each emplace() starts a new
      // pass with an empty builder, free of what an earlier round left behind.
      std::optional<Rules> rules;
      // The callables are, in order, the preparation, the step whose allocations are made to fail,
      // and the check that follows.
      const std::size_t failures = ForEachAllocationFailure(
          mode, [&] { rules.emplace(*catalog_).symbolic("a", {"X"}); },
          [&] {
            if (symbolic) {
              rules->builder().addSymbolicAttribute("b");
            } else {
              rules->builder().addNumericAttribute("b");
            }
          },
          [&](std::size_t n, bool) {
            SCOPED_TRACE(::testing::Message() << "allocation " << n);
            if (symbolic) {
              // Repeated whether or not the first attempt failed; after a success this is
              // harmless, because redeclaring a view starts it afresh.
              rules->symbolic("b", {"Y"});
              rules->rule("ab", {Sym("a", {"X"}), Sym("b", {"Y"})});
            } else {
              rules->numeric("b", 1, 9);
              rules->rule("ab", {Sym("a", {"X"}), Num("b", {{2, 2}})});
            }
            rules->commit();
            // A half-made "b" left by the failure could show up here as a missing, repeated or
            // misplaced name.
            EXPECT_THAT(names(), ElementsAre("a", "b"));
            FakeSettings settings;
            settings.set("a", "X");
            if (symbolic) {
              settings.set("b", "Y");
            } else {
              settings.set("b", 2);
            }
            EXPECT_THAT(check(std::move(settings)), ElementsAre("ab"));
          });
      // Without a single injected failure the checks above would have proved nothing.
      EXPECT_GT(failures, 0u);
    }
  }
}

// Closing a contradiction that runs out of memory keeps its predicates, so
// that closing it again adds it whole.
TEST_F(ContentTest, ClosingAContradictionThatFailsCanBeRepeated) {
  if (!kCountsAllocations) {
    GTEST_SKIP() << "operator new belongs to the thread sanitizer here";
  }
  std::optional<Rules> rules;
  const std::size_t failures = ForEachAllocationFailure(
      AllocationFailure::Mode::kNthOnly,
      [&] {
        rules.emplace(*catalog_).symbolic("a", {"X"});
        rules->builder().beginContradiction();
        rules->builder().appendPredicate(rules->make(Sym("a", {"X"})));
      },
      [&] {
        // The label has 25 characters, too long for the inline buffer of the common std::string
        // implementations, so copying it allocates and gives the call another place to fail.
        rules->builder().endContradiction(1, "a long label, on the heap",
                                          "and a long description too");
      },
      [&](std::size_t n, bool failed) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        // Closed again only after a failure, since a success has already closed it. The check
        // below expects the label exactly once, so it catches a lost contradiction as well as a
        // doubled one.
        if (failed) {
          rules->builder().endContradiction(1, "a long label, on the heap",
                                            "and a long description too");
        }
        rules->commit();
        EXPECT_THAT(check(FakeSettings().set("a", "X")),
                    ElementsAre("a long label, on the heap"));
      });
  EXPECT_GT(failures, 0u);
}

// A commit that runs out of memory installs nothing, and the builder keeps
// its whole pass: committing again installs every rule of it.
TEST_F(ContentTest, CommitThatFailsKeepsThePassForARetry) {
  if (!kCountsAllocations) {
    GTEST_SKIP() << "operator new belongs to the thread sanitizer here";
  }
  for (const auto mode : {AllocationFailure::Mode::kNthOnly,
                          AllocationFailure::Mode::kFromNthOn}) {
    std::optional<Rules> rules;
    std::shared_ptr<brel::IDetector> before;
    const std::size_t failures = ForEachAllocationFailure(
        mode,
        [&] {
          // Taken before the pass is built, so that a failed commit can be compared with the very
          // detector that was installed at the time.
          before = detector();
          rules.emplace(*catalog_)
              .symbolic("a", {"X", "Y"})
              .numeric("w", 0, 500)
              .rule("x", {Sym("a", {"X"})})
              .rule("heavy y", {Sym("a", {"Y"}), Num("w", {{300, 500}})});
        },
        [&] { rules->commit(); },
        [&](std::size_t n, bool failed) {
          SCOPED_TRACE(::testing::Message() << "allocation " << n);
          if (failed) {
            EXPECT_EQ(detector(), before);  // the old rules hold
          }
          // Runs in either case: after a failure it installs the kept pass, after a success the
          // builder ignores it.
          rules->commit();
          EXPECT_THAT(names(), ElementsAre("a", "w"));
          EXPECT_THAT(check(FakeSettings().set("a", "X")), ElementsAre("x"));
          // Needs both predicates of the rule to have survived: a is Y, and 400 lies within 300 to
          // 500.
          EXPECT_THAT(check(FakeSettings().set("a", "Y").set("w", 400)),
                      ElementsAre("heavy y"));
        });
    EXPECT_GT(failures, 0u);
  }
}

// Two open passes do not see each other's declarations, and commits do not merge: the second
// leaves only "b", because it replaces what the first installed.
TEST_F(ContentTest, BuildersAreIndependent) {
  auto first = catalog_->getBuilder();
  auto second = catalog_->getBuilder();
  first->addSymbolicAttribute("a");
  second->addSymbolicAttribute("b");
  first->commit();
  EXPECT_THAT(names(), ElementsAre("a"));
  second->commit();
  EXPECT_THAT(names(), ElementsAre("b"));
}

TEST_F(ContentTest, NodeBudgetComesFromTheCatalog) {
  // Reads the budget a newly created resolver starts with, which shows what the detector passes on
  // at that moment.
  auto budgetOf = [](const std::shared_ptr<brel::IDetector>& detector) {
    return std::dynamic_pointer_cast<brel::ReferenceResolver>(
               detector->createResolver())
        ->getNodeBudget();
  };
  EXPECT_EQ(catalog_->getNodeBudget(), brel::kDefaultNodeBudget);
  auto old = detector();
  EXPECT_EQ(budgetOf(old), brel::kDefaultNodeBudget);

  catalog_->setNodeBudget(40);
  // An empty pass is enough to install a new detector, so the old and the new one can be compared
  // under the same budget.
  Rules(*catalog_).commit();
  EXPECT_EQ(budgetOf(old), 40);  // older detectors follow the catalog too
  EXPECT_EQ(budgetOf(detector()), 40);
  // Budgets below 1 are raised to 1, here for the catalog and further down for a resolver given
  // -3.
  catalog_->setNodeBudget(0);
  EXPECT_EQ(catalog_->getNodeBudget(), 1);

  auto small = brel::ReferenceCatalog::Create({.nodeBudget = 7});
  EXPECT_EQ(budgetOf(small->getDetector()), 7);
  auto resolver = std::dynamic_pointer_cast<brel::ReferenceResolver>(
      small->getDetector()->createResolver());
  resolver->setNodeBudget(-3);
  EXPECT_EQ(resolver->getNodeBudget(), 1);
  EXPECT_EQ(resolver->getNodesExplored(), 0);
}

// A thread that asks again gets the detector it got before until a commit
// installs another; what it remembers keeps no detector alive, and catalogs,
// also one made where a released one was, never answer for each other.
TEST_F(ContentTest, GetDetectorFollowsCommitsAndKeepsNoDetectorAlive) {
  std::shared_ptr<brel::IDetector> first = catalog_->getDetector();
  EXPECT_EQ(catalog_->getDetector(), first);
  Rules(*catalog_).symbolic("a", {"X"}).commit();
  // A weak reference observes the replaced detector without keeping it alive. Once `first` is
  // reset, it expires only if neither the catalog nor the thread's memory of its last answer still
  // owns the detector.
  const std::weak_ptr<brel::IDetector> replaced = first;
  first.reset();
  EXPECT_TRUE(replaced.expired());
  const std::shared_ptr<brel::IDetector> second = catalog_->getDetector();
  EXPECT_EQ(second->getNameCount(), 1);
  EXPECT_EQ(catalog_->getDetector(), second);

  auto other = brel::ReferenceCatalog::Create();
  // Alternates between two catalogs on one thread, so an answer remembered for one would be caught
  // if it were given for the other.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(other->getDetector()->getNameCount(), 0);
    EXPECT_EQ(catalog_->getDetector(), second);
  }
  // The number of names differs in each round, so a detector remembered from the released catalog
  // would give itself away by its count.
  for (int names = 1; names <= 8; ++names) {
    // Released before the next one is created, so that the allocator can hand out the same address
    // again.
    other.reset();
    other = brel::ReferenceCatalog::Create();  // often where the last one was
    Rules rules(*other);
    for (int i = 0; i < names; ++i) {
      rules.symbolic(Numbered("n", i), {"X"});
    }
    rules.commit();
    EXPECT_EQ(other->getDetector()->getNameCount(), names);
  }
}

// Four readers check rules while the main thread commits. Each pass declares the same content, so
// a reader expects the same answer from whichever detector it gets, and a difference means it saw
// a detector half built or already gone.
TEST_F(ContentTest, DetectorsAreSharedAcrossThreadsWhileCommitsGoOn) {
  // Committed before the readers start; otherwise they could meet the empty first detector and
  // count failures.
  Rules(*catalog_)
      .symbolic("a", {"X", "Y"})
      .rule("x", {Sym("a", {"X", "Y", "X"})})
      .commit();
  std::atomic<bool> stop = false;
  std::atomic<int> failures = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        // Held for the whole round, so the commits made meanwhile cannot destroy the detector in
        // use.
        auto current = catalog_->getDetector();
        auto conflicts = std::make_shared<RecordingConflicts>();
        auto settings = std::make_shared<FakeSettings>();
        settings->set("a", "X");
        current->check(settings, conflicts);
        // The size is tested first, because the first report may be read only if there is one. The
        // repeated X in the expected text shows that predicates keep duplicates in order.
        if (conflicts->reports().size() != 1 ||
            conflicts->reports()[0].stack[0] != "a=X|Y|X") {
          ++failures;
        }
        auto a = current->getAttribute("a")->asSymbolic();
        bool valid = false;
        if (a->getSymbol(1, valid) != "Y" || !valid) ++failures;
      }
    });
  }
  for (int pass = 0; pass < 50; ++pass) {
    Rules(*catalog_)
        .symbolic("a", {"X", "Y"})
        .rule("x", {Sym("a", {"X", "Y", "X"})})
        .commit();
  }
  // The readers loop until this is set, so it must come before the joins; the joins in turn make
  // the failure count final before it is read.
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace kelv::testing
