#include "brel_conflicts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/records.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;
namespace catalog = ::kelv::iface::brel;
using iface::log::Entry;
using iface::log::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::string_literals;

// Predicates as the reference catalog makes them.
class Predicates {
 public:
  // Adds an attribute called name to the shared builder and fills a fresh predicate from it. The
  // same name may be asked for twice on one object: the fixture and a test both make a "fold"
  // predicate, and the two stay separate.
  std::shared_ptr<catalog::IPredicate> symbolic(
      const std::string& name, const std::vector<std::string>& symbols) {
    auto predicate = builder_->addSymbolicAttribute(name)->createPredicate(0);
    for (const std::string& symbol : symbols) predicate->addSymbol(symbol);
    return predicate;
  }
  // Each pair is passed on as lower and upper bound. An empty list is valid and gives a predicate
  // without ranges, which a record must show as an empty list and not as a missing value.
  std::shared_ptr<catalog::IPredicate> numeric(
      const std::string& name,
      const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) {
    auto predicate = builder_->addNumericAttribute(name)->createPredicate(0);
    for (const auto& [lower, upper] : ranges) {
      predicate->addRange(lower, upper);
    }
    return predicate;
  }

 private:
  // Lives as long as this object, so the tests that expect a predicate to have expired also depend
  // on the builder keeping no owning reference to the predicates it made.
  std::shared_ptr<catalog::ICatalogBuilder> builder_ =
      catalog::MakeReferenceCatalog()->getBuilder();
};

// Builds the record a report should leave behind. There is no parameter for the description, since
// records do not carry it; leaving out values stands for a report made on an empty stack.
ch::Contradiction Record(ch::ContradictionType type, const std::string& label,
                         ch::DeliverSetValues values = {}) {
  ch::Contradiction contradiction;
  contradiction.setType(type);
  contradiction.setLabel(label);
  contradiction.setValues(std::move(values));
  return contradiction;
}

// Member order matters here: make comes before the predicates it creates, and records before the
// builder that is given its address. Destruction runs the other way round, so the collector goes
// while records still exists.
class AConflictBuilderTest : public ::testing::Test {
 protected:
  // Pushes fold, staple and media_weight, in this order.
  void pushThree() {
    // The pushes copy the pointers, so the fixture stays an owner of all three predicates. A test
    // that wants to see one freed must reset its own pointer too.
    builder->pushPredicate(fold);
    builder->pushPredicate(staple);
    builder->pushPredicate(weight);
  }
  // The values of fold alone, of fold and staple, of all three.
  static ch::DeliverSetValues Values(int predicates) {
    // Cumulative: 0 gives an empty set, 2 gives fold and staple without media_weight. The
    // constants repeat the symbols and ranges of the fixture's predicates below, so change both
    // together.
    ch::DeliverSetValues values;
    if (predicates >= 1) values.setFold({ch::Fold::kZFold});
    if (predicates >= 2) values.setStaple({ch::Staple::kOne, ch::Staple::kTwo});
    if (predicates >= 3) values.setMediaWeight({{300, 400}, {500, 600}});
    return values;
  }

  Predicates make;
  std::shared_ptr<catalog::IPredicate> fold = make.symbolic("fold", {"Z_FOLD"});
  std::shared_ptr<catalog::IPredicate> staple =
      make.symbolic("staple", {"ONE", "TWO"});
  std::shared_ptr<catalog::IPredicate> weight =
      make.numeric("media_weight", {{300, 400}, {500, 600}});
  std::vector<ch::Contradiction> records;
  std::shared_ptr<AConflictBuilder> builder =
      std::make_shared<AConflictBuilder>(&records);
};

// Codes 1, 2 and 3 map to kType0, kType1 and kType2. The codes outside that range still yield a
// record, of kType2, and add one log report that names the code received.
TEST_F(AConflictBuilderTest, CatalogCodesMapToClientTypes) {
  struct Case {
    std::int32_t code;
    ch::ContradictionType type;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {1, ch::ContradictionType::kType0, {}},
      {2, ch::ContradictionType::kType1, {}},
      {3, ch::ContradictionType::kType2, {}},
      {4,
       ch::ContradictionType::kType2,
       {"Incorrect contradiction type [type=4]"}},
      {0,
       ch::ContradictionType::kType2,
       {"Incorrect contradiction type [type=0]"}},
      {-1,
       ch::ContradictionType::kType2,
       {"Incorrect contradiction type [type=-1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Emptied in place, because the collector goes on writing to this same vector through its
    // pointer.
    records.clear();
    ScopedLogCapture capture;
    // The %s checks that the label is stored as plain text and not used as a format. The third
    // argument must appear nowhere in the record.
    builder->setContradiction(c.code, "label %s", "not kept");
    EXPECT_THAT(records, ElementsAre(Record(c.type, "label %s")));
    EXPECT_EQ(capture.reports(), c.reports);
  }
}

TEST_F(AConflictBuilderTest, RecordHoldsTheValuesOfEveryStackedPredicate) {
  const auto tray = make.symbolic("output_location", {"PRINTER_TOP"});
  const auto none = make.numeric("number_of_sheets", {});
  pushThree();
  builder->pushPredicate(tray);
  builder->pushPredicate(none);
  ScopedLogCapture capture;
  builder->setContradiction(2, "staple-fold", "description");
  ch::DeliverSetValues expected = Values(3);
  expected.setOutputLocation({"PRINTER_TOP"});
  expected.setNumberOfSheets({});  // a predicate without ranges: an empty list
  EXPECT_THAT(records, ElementsAre(Record(ch::ContradictionType::kType1,
                                          "staple-fold", expected)));
  // Three predicates from pushThree plus tray and none make five, so the stack ends empty and
  // neither this pop nor the later release has anything to report.
  builder->popPredicates(5);
  EXPECT_THAT(capture.entries(), IsEmpty());
}

TEST_F(AConflictBuilderTest, LaterPredicateOnOneAttributeReplacesTheEarlier) {
  builder->pushPredicate(fold);
  // A second predicate on the same attribute name. The record must hold HALF_FOLD and GATE_FOLD
  // only: the values of the upper predicate replace Z_FOLD and are not merged with it.
  builder->pushPredicate(make.symbolic("fold", {"HALF_FOLD", "GATE_FOLD"}));
  builder->setContradiction(1, "two folds", "");
  ch::DeliverSetValues expected;
  expected.setFold({ch::Fold::kHalfFold, ch::Fold::kGateFold});
  EXPECT_THAT(records, ElementsAre(Record(ch::ContradictionType::kType0,
                                          "two folds", expected)));
  // Only the record's values were replaced; both predicates are still on the stack and have to be
  // popped.
  builder->popPredicates(2);
}

TEST_F(AConflictBuilderTest, ReportsLeaveTheStackAsItIs) {
  // With nothing pushed, a report is still valid and gives a record with no values.
  builder->setContradiction(1, "empty stack", "");
  builder->pushPredicate(fold);
  builder->pushPredicate(staple);
  builder->setContradiction(1, "first", "");
  builder->setContradiction(3, "second", "");
  ScopedLogCapture capture;
  // Had a report removed a predicate, this pop would log that it takes too many; had one added a
  // predicate, the release on the next line would log an unbalanced stack.
  builder->popPredicates(2);  // both still there
  builder.reset();
  EXPECT_THAT(capture.entries(), IsEmpty());
  EXPECT_THAT(
      records,
      ElementsAre(Record(ch::ContradictionType::kType0, "empty stack"),
                  Record(ch::ContradictionType::kType0, "first", Values(2)),
                  Record(ch::ContradictionType::kType2, "second", Values(2))));
}

// Each case pushes three predicates, pops, reports, and releases the
// collector: the record shows what is left, the release reports the rest.
TEST_F(AConflictBuilderTest, PopRemovesFromTheTopAndNeverGrowsTheStack) {
  struct Case {
    std::int32_t pop;
    int left;
    std::vector<std::string> reports;
  };
  // Popping 4 of 3 empties the stack and logs once, so the release then stays quiet. Negative
  // counts remove nothing and are not reported by the pop; only the release complains, with size
  // 3. The two limits of the type guard against arithmetic that overflows, such as negating the
  // smallest value.
  const Case cases[] = {
      {0, 3, {"Unbalanced predicate stack [size=3]"}},
      {1, 2, {"Unbalanced predicate stack [size=2]"}},
      {3, 0, {}},
      {4, 0, {"Popping too many predicates [size=3, pop=4]"}},
      {std::numeric_limits<std::int32_t>::max(),
       0,
       {"Popping too many predicates [size=3, pop=2147483647]"}},
      {-1, 3, {"Unbalanced predicate stack [size=3]"}},
      {std::numeric_limits<std::int32_t>::min(),
       3,
       {"Unbalanced predicate stack [size=3]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pop);
    records.clear();
    // The previous round released its collector, so each case needs a new one on the same vector.
    builder = std::make_shared<AConflictBuilder>(&records);
    pushThree();
    ScopedLogCapture capture;
    builder->popPredicates(c.pop);
    // Has to come between the pop and the release: its record is the only view of what the pop
    // left.
    builder->setContradiction(1, "after", "");
    builder.reset();
    EXPECT_THAT(records, ElementsAre(Record(ch::ContradictionType::kType0,
                                            "after", Values(c.left))));
    EXPECT_EQ(capture.reports(), c.reports);
  }
}

// Stacks deeper than the collector keeps in itself, popped back across that
// depth: records take their values bottom to top (the last predicate on an
// attribute wins), pops release the predicates they remove, and reports in
// a row append in order however many there are.
TEST_F(AConflictBuilderTest, DeepStacksAndManyReportsKeepTheirOrder) {
  constexpr int kDepth = 20;
  // Weak references, so that this list can tell when the collector lets go of a predicate without
  // keeping it alive itself.
  std::vector<std::weak_ptr<catalog::IPredicate>> pushed;
  for (int i = 0; i < kDepth; ++i) {
    // The range carries the predicate's position, so a record shows which one supplied its value.
    auto weight = make.numeric("media_weight", {{i, i}});
    pushed.push_back(weight);
    builder->pushPredicate(std::move(weight));
  }
  // The values with the bottom `depth` predicates on the stack.
  auto valuesAt = [](int depth) {
    ch::DeliverSetValues values;
    // The top of a stack of depth n is the predicate with index n - 1, and it wins: at depth 10
    // the record holds {9, 9}.
    values.setMediaWeight({{depth - 1, depth - 1}});
    return values;
  };
  ScopedLogCapture capture;
  std::vector<ch::Contradiction> expected;
  for (const int pop : {0, 1, 9, 3, 6}) {  // depths 20, 19, 10, 7, 1
    builder->popPredicates(pop);
    const int depth = static_cast<int>(pushed.size()) - pop;
    // Walks over the predicates just popped. Going from depth 19 to 10, these are indices 10 to
    // 18.
    for (int i = depth; i < static_cast<int>(pushed.size()); ++i) {
      EXPECT_TRUE(pushed[static_cast<std::size_t>(i)].expired()) << i;
    }
    // Keeps the list as long as the stack, since the next round computes its depth from this size.
    pushed.resize(static_cast<std::size_t>(depth));
    // The pops must leave at least one predicate, as they do here with a final depth of 1; back()
    // on an empty list would be undefined.
    EXPECT_FALSE(pushed.back().expired());
    for (int report = 0; report < 3; ++report) {
      const std::string label = "at " + std::to_string(depth);
      builder->setContradiction(1, label, "");
      expected.push_back(
          Record(ch::ContradictionType::kType0, label, valuesAt(depth)));
    }
  }
  builder->popPredicates(1);
  builder.reset();
  EXPECT_THAT(capture.entries(), IsEmpty());
  EXPECT_EQ(records, expected);  // fifteen records, in report order
}

TEST_F(AConflictBuilderTest, ReleaseReportsAnUnbalancedStackAndFreesIt) {
  const std::weak_ptr<catalog::IPredicate> watched = weight;
  pushThree();
  // Drops the fixture's own reference after the push, so that the collector's copy decides whether
  // watched expires.
  weight.reset();
  ScopedLogCapture capture;
  builder.reset();
  EXPECT_TRUE(watched.expired());
  const std::vector<Entry> entries = capture.entries();
  // Stops the test here if the count is wrong, because the lines below index the first entry.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, Entry::Kind::kReport);
  EXPECT_EQ(entries[0].text, "Unbalanced predicate stack [size=3]");
  EXPECT_EQ(entries[0].function,
            "kelv::dorvani::brel::AConflictBuilder::~AConflictBuilder");
  EXPECT_EQ(entries[0].file, "brel_conflicts.cpp");
  EXPECT_EQ(entries[0].component, "BREL");
  EXPECT_EQ(entries[0].code, 11504);
}

// A stack left by a check that an exception cut short is no fault of the
// catalog's: releasing the collector while the exception unwinds reports
// nothing. And the report of a release outside unwinding never throws out of
// the destructor, even when it cannot be made.
TEST_F(AConflictBuilderTest, ReleaseDuringUnwindingOrWithoutMemoryIsSilent) {
  pushThree();
  ScopedLogCapture capture;
  try {
    // Moves the only owner into the try block, so the throw destroys the collector during
    // unwinding, with three predicates still on its stack.
    const std::shared_ptr<AConflictBuilder> held = std::move(builder);
    throw std::runtime_error("the check failed half way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_THAT(capture.reports(), IsEmpty());

  if (kelv::testing::kCountsAllocations) {
    // The first collector is gone. Making and filling the new one takes memory, so both steps come
    // before allocations start to fail.
    builder = std::make_shared<AConflictBuilder>(&records);
    pushThree();
    kelv::testing::AllocationFailure failure(
        1, kelv::testing::AllocationFailure::Mode::kFromNthOn);
    builder.reset();  // the report needs memory, and there is none
    // Shows that the release did try to allocate; without this, the silence checked below could
    // merely mean that no report was attempted.
    EXPECT_GT(failure.failures(), 0u);
    // Allocation must work again before the matcher below runs, as it needs memory itself.
    failure.disarm();
    EXPECT_THAT(capture.reports(), IsEmpty());
  }
}

TEST_F(AConflictBuilderTest, ReportsNameTheirOperation) {
  ScopedLogCapture capture;
  // Code 4 causes the first entry, and popping from the empty stack the second, so each operation
  // logs exactly once.
  builder->setContradiction(4, "x", "");
  builder->popPredicates(1);
  const std::vector<Entry> entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].function,
            "kelv::dorvani::brel::AConflictBuilder::setContradiction");
  EXPECT_EQ(entries[1].function,
            "kelv::dorvani::brel::AConflictBuilder::popPredicates");
  EXPECT_EQ(entries[1].text, "Popping too many predicates [size=0, pop=1]");
}

TEST(ConflictQueryTest, NotesReportsOnlyAndIgnoresThePredicates) {
  Predicates make;
  auto predicate = make.symbolic("fold", {"Z_FOLD"});
  const std::weak_ptr<catalog::IPredicate> watched = predicate;
  ConflictQuery query;
  // Captures above level 2, where reports are traced, so an unwanted trace from a push or pop
  // would show up as well.
  ScopedLogCapture capture(3);
  query.pushPredicate(std::move(predicate));
  EXPECT_TRUE(watched.expired());  // released at once
  // Nothing is kept on a stack, so neither an excessive nor a negative count is an error here,
  // unlike a pop of 5 on an empty AConflictBuilder.
  query.popPredicates(5);
  query.popPredicates(-1);
  EXPECT_FALSE(query.hasContradiction());
  EXPECT_THAT(capture.entries(), IsEmpty());
}

TEST(ConflictQueryTest, EachReportSetsFoundAndTracesAtLevelTwo) {
  for (const int level : {1, 2}) {
    SCOPED_TRACE(level);
    ConflictQuery query;
    ScopedLogCapture capture(level);
    // Code 4 draws no report here, although AConflictBuilder logs it. The % signs must reach the
    // trace unchanged.
    query.setContradiction(4, "staple %s", "two staples %d");  // type ignored
    EXPECT_TRUE(query.hasContradiction());
    query.setContradiction(1, "second", "");
    EXPECT_TRUE(query.hasContradiction());
    // The s suffix keeps the embedded null characters: the label has nine characters, and the
    // trace must hold them all instead of ending after "head".
    query.setContradiction(1, "head\0tail"s, "\0after"s);
    EXPECT_THAT(capture.reports(), IsEmpty());
    // Below level 2 the reports still set the flag but leave no trace.
    if (level < 2) {
      EXPECT_THAT(capture.traces(), IsEmpty());
      continue;
    }
    EXPECT_THAT(
        capture.traces(),
        ElementsAre("Found contradiction [label=staple %s]: two "
                    "staples %d",
                    "Found contradiction [label=second]: ",
                    "Found contradiction [label=head\0tail]: \0after"s));
    for (const Entry& entry : capture.entries()) {
      EXPECT_EQ(entry.function,
                "kelv::dorvani::brel::ConflictQuery::setContradiction");
    }
  }
}

}  // namespace
}  // namespace kelv::dorvani::brel
