/*
 * Drives Builder against mock catalog objects and checks both the calls that reach the catalog and
 * the reports that are made. The fixture's mocks are strict, so a call without an expectation
 * fails the test, and leaving an expectation out is how a test says that nothing may happen.
 * Helpers declare attributes, hand out predicates and pair each captured report with the function
 * that made it. Where order matters, an InSequence object binds the expectations to the order in
 * which they are written. The tests go from declarations through contradictions to commit and
 * release, and end with exceptions and absent catalog objects.
 */
#include "brel_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "brel_mocks.h"
#include "iface/chconfigi/records.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

using ::kelv::iface::chconfigi::ContradictionType;
using ::kelv::iface::chconfigi::NumericPredicate;
using ::kelv::iface::chconfigi::Predicate;
using ::kelv::iface::chconfigi::Range;
using ::kelv::iface::chconfigi::SymbolicPredicate;
using ::kelv::iface::chconfigi::SymbolList;
using ::kelv::iface::log::Entry;
using ::kelv::iface::log::ScopedLogCapture;
using ::kelv::testing::MakeNice;
using ::kelv::testing::MakeStrict;
using ::kelv::testing::MockCatalogBuilder;
using ::kelv::testing::MockNumericAttribute;
using ::kelv::testing::MockNumericPredicate;
using ::kelv::testing::MockSymbolicAttribute;
using ::kelv::testing::MockSymbolicPredicate;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::Return;
using ::testing::StrictMock;

using Report = std::pair<std::string, std::string>;  // function, text

// The function names expected in Entry::function. Comparing them along with the text tells apart
// reports that different methods make with the same text.
constexpr char kConvert[] = "kelv::dorvani::brel::Convert";
constexpr char kConstruct[] = "kelv::dorvani::brel::Builder::Builder";
constexpr char kDestruct[] = "kelv::dorvani::brel::Builder::~Builder";
constexpr char kCreateNumeric[] =
    "kelv::dorvani::brel::Builder::createNumericAttribute";
constexpr char kCreateSymbolic[] =
    "kelv::dorvani::brel::Builder::createSymbolicAttribute";
constexpr char kAdd[] = "kelv::dorvani::brel::Builder::addContradiction";
constexpr char kCommit[] = "kelv::dorvani::brel::Builder::commit";

// An unsupported type. The tests expect it to be closed with code 3, the same as kType2, so only
// the report, which names the number 7, tells the two apart.
const auto kBadType = static_cast<ContradictionType>(7);

// Tests that expect addRange(1, 2) without naming a range rely on this default.
Predicate Num(const std::string& name, std::vector<Range> ranges = {{1, 2}}) {
  return NumericPredicate(name, std::move(ranges));
}

// Leaving `symbols` out gives the one symbol "A"; a predicate without symbols needs an explicit
// {}.
Predicate Sym(const std::string& name, SymbolList symbols = {"A"}) {
  return SymbolicPredicate(name, std::move(symbols));
}

// The catalog predicate as the catalog builder receives it.
template <typename T>
std::shared_ptr<kelv::iface::brel::IPredicate> Base(std::shared_ptr<T> p) {
  // The implicit conversion shares ownership and gives appendPredicate() the pointer type it is
  // matched against; equality then means the very same predicate object.
  return p;
}

// gtest makes a new fixture for each test, so each starts with an open builder that has declared
// nothing. Many tests end without a commit; the report their builder makes on release then comes
// after the last check and does not affect them.
class BuilderTest : public ::testing::Test {
 protected:
  using NumericAttribute = std::shared_ptr<StrictMock<MockNumericAttribute>>;
  using SymbolicAttribute = std::shared_ptr<StrictMock<MockSymbolicAttribute>>;

  // Declares `name` numeric on the builder; the returned double is strict.
  NumericAttribute declareNumeric(const std::string& name) {
    auto attribute = MakeStrict<MockNumericAttribute>();
    // The expectations allow one call each, so declaring the name in the catalog a second time
    // would fail the test. The bounds are left open because the bounds test checks them.
    EXPECT_CALL(*catalog_, addNumericAttribute(name))
        .WillOnce(Return(attribute));
    EXPECT_CALL(*attribute, setLowerBound(_));
    EXPECT_CALL(*attribute, setUpperBound(_));
    builder_->createNumericAttribute(name, Range(0, 100));
    return attribute;
  }

  SymbolicAttribute declareSymbolic(const std::string& name) {
    auto attribute = MakeStrict<MockSymbolicAttribute>();
    EXPECT_CALL(*catalog_, addSymbolicAttribute(name))
        .WillOnce(Return(attribute));
    // One call only, for the "A" passed below. Any later call on the returned attribute needs an
    // expectation of its own.
    EXPECT_CALL(*attribute, addSymbol(_));
    builder_->createSymbolicAttribute(name, {"A"});
    return attribute;
  }

  // Expects one createPredicate(0) on `attribute` and returns the predicate
  // it hands out, strict.
  static std::shared_ptr<StrictMock<MockNumericPredicate>> expectPredicate(
      MockNumericAttribute& attribute) {
    // When the caller has an InSequence in scope, the expectation set here joins it at the point
    // of the call. The place of this helper among the caller's expectations is therefore part of
    // what is checked.
    auto predicate = MakeStrict<MockNumericPredicate>();
    EXPECT_CALL(attribute, createPredicate(0)).WillOnce(Return(predicate));
    return predicate;
  }

  static std::shared_ptr<StrictMock<MockSymbolicPredicate>> expectPredicate(
      MockSymbolicAttribute& attribute) {
    auto predicate = MakeStrict<MockSymbolicPredicate>();
    EXPECT_CALL(attribute, createPredicate(0)).WillOnce(Return(predicate));
    return predicate;
  }

  void commit() {
    // Set just before the call, so a catalog commit that came earlier in the test would have
    // failed. Tests that order the commit, or look at the state during it, set their own
    // expectation.
    EXPECT_CALL(*catalog_, commit());
    builder_->commit();
  }

  // The reports captured so far, as (function, text).
  std::vector<Report> reports() const {
    // Built from the entries, since the capture's own reports() gives the texts without the
    // function names.
    std::vector<Report> result;
    for (const Entry& entry : log_.entries()) {
      if (entry.kind == Entry::Kind::kReport) {
        result.emplace_back(entry.function, entry.text);
      }
    }
    return result;
  }

  ScopedLogCapture log_;  // first: outlives the builder's destructor
  std::shared_ptr<StrictMock<MockCatalogBuilder>> catalog_ =
      MakeStrict<MockCatalogBuilder>();
  std::unique_ptr<Builder> builder_ = std::make_unique<Builder>(catalog_);
};

// The two unsupported values, 7 and -1, must both fall back to code 3 and add one report each,
// while the three supported types report nothing.
TEST_F(BuilderTest, ConvertMapsConfiguredTypesToCatalogCodes) {
  const struct {
    ContradictionType type;
    std::int32_t code;
    std::vector<Report> reports;
  } cases[] = {
      {ContradictionType::kType0, 1, {}},
      {ContradictionType::kType1, 2, {}},
      {ContradictionType::kType2, 3, {}},
      {kBadType, 3, {{kConvert, "Unsupported type [type=7]"}}},
      {static_cast<ContradictionType>(-1),
       3,
       {{kConvert, "Unsupported type [type=-1]"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // Without this, the report for type 7 would still be in the log when type -1 is checked.
    log_.clear();
    EXPECT_EQ(Convert(c.type), c.code);
    EXPECT_EQ(reports(), c.reports);
  }
  // The log was cleared at the start of each turn, so what is left is the single report of the
  // last case, type -1.
  const std::vector<Entry> entries = log_.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].severity, 1);
  EXPECT_EQ(entries[0].code, 11504);
  EXPECT_EQ(entries[0].component, "BREL");
}

TEST_F(BuilderTest, NumericAttributeGetsLowerThenUpperBoundUnchanged) {
  // A rising, a reversed and a single-value range. The expected bounds come from the range's own
  // getters, so the builder must neither swap nor refuse them: {300, 60} has to arrive as lower
  // 300, upper 60.
  const Range cases[] = {{60, 300}, {300, 60}, {-5, -5}};
  int n = 0;
  for (const Range& range : cases) {
    SCOPED_TRACE(n);
    // All cases share one builder, so each needs a new name ("weight0", "weight1", "weight2"); a
    // repeated one would be reported as a second declaration.
    const std::string name = "weight" + std::to_string(n++);
    auto attribute = MakeStrict<MockNumericAttribute>();
    InSequence order;
    EXPECT_CALL(*catalog_, addNumericAttribute(name))
        .WillOnce(Return(attribute));
    EXPECT_CALL(*attribute, setLowerBound(range.getLowerBound()));
    EXPECT_CALL(*attribute, setUpperBound(range.getUpperBound()));
    builder_->createNumericAttribute(name, range);
  }
  EXPECT_THAT(reports(), IsEmpty());
}

TEST_F(BuilderTest, SymbolicAttributeGetsSymbolsInListOrder) {
  // An unsorted list, one with a duplicate and an empty one. The builder must not sort or merge
  // symbols, and an empty list still declares the attribute.
  const SymbolList cases[] = {{"B", "A", "C"}, {"A", "A", "B"}, {}};
  int n = 0;
  for (const SymbolList& symbols : cases) {
    SCOPED_TRACE(n);
    const std::string name = "surface" + std::to_string(n++);
    auto attribute = MakeStrict<MockSymbolicAttribute>();
    InSequence order;
    EXPECT_CALL(*catalog_, addSymbolicAttribute(name))
        .WillOnce(Return(attribute));
    // For {"A", "A", "B"} this sets two expectations for "A". Each takes one call, so the
    // duplicate has to arrive as a call of its own.
    for (const std::string& symbol : symbols) {
      EXPECT_CALL(*attribute, addSymbol(symbol));
    }
    builder_->createSymbolicAttribute(name, symbols);
  }
  EXPECT_THAT(reports(), IsEmpty());
}

TEST_F(BuilderTest, AttributeDeclaredTwiceIsReportedAndFirstDeclarationKept) {
  const auto numeric = declareNumeric("weight");
  const auto symbolic = declareSymbolic("surface");

  // No second catalog declaration: the strict catalog builder expects none.
  builder_->createNumericAttribute("weight", Range(1, 2));
  builder_->createSymbolicAttribute("surface", {"X"});
  EXPECT_THAT(reports(),
              ElementsAre(Pair(kCreateNumeric, ""), Pair(kCreateSymbolic, "")));

  // Predicates go to the first declarations.
  auto n = expectPredicate(*numeric);
  // Both predicates are expected on the attributes from the first declarations. Had the repeats
  // replaced them, these createPredicate() calls would not come.
  auto s = expectPredicate(*symbolic);
  EXPECT_CALL(*n, addRange(_, _));
  EXPECT_CALL(*s, addSymbol(_));
  EXPECT_CALL(*catalog_, beginContradiction());
  EXPECT_CALL(*catalog_, appendPredicate(_)).Times(2);
  EXPECT_CALL(*catalog_, endContradiction(1, "l", "d"));
  builder_->addContradiction({Num("weight"), Sym("surface")},
                             ContradictionType::kType0, "l", "d");
  // The two reports are those of the repeated declarations; the contradiction itself added none.
  EXPECT_EQ(reports().size(), 2u);
}

TEST_F(BuilderTest, OneNameMayBeDeclaredOnceOfEachKind) {
  const auto numeric = declareNumeric("tray");
  const auto symbolic = declareSymbolic("tray");
  EXPECT_THAT(reports(), IsEmpty());

  // The symbolic predicate comes first here, though the numeric attribute was declared first. Each
  // "tray" must be resolved by the kind of its predicate, and the list alone sets the order.
  InSequence order;
  EXPECT_CALL(*catalog_, beginContradiction());
  auto s = expectPredicate(*symbolic);
  // "T1" is not among the declared symbols, yet it must pass to the predicate unchanged and
  // without a report.
  EXPECT_CALL(*s, addSymbol("T1"));
  EXPECT_CALL(*catalog_, appendPredicate(Base(s)));
  auto n = expectPredicate(*numeric);
  EXPECT_CALL(*n, addRange(3, 4));
  EXPECT_CALL(*catalog_, appendPredicate(Base(n)));
  EXPECT_CALL(*catalog_, endContradiction(2, "l", "d"));
  builder_->addContradiction({Sym("tray", {"T1"}), Num("tray", {{3, 4}})},
                             ContradictionType::kType1, "l", "d");
  EXPECT_THAT(reports(), IsEmpty());
}

TEST_F(BuilderTest, SetSymbolsEnabledFlagsEachSymbolInOrder) {
  const auto attribute = declareSymbolic("staple");
  {
    // The inner block ends the sequence once the three expectations are set; they keep their order
    // after that, across the separate calls below.
    InSequence order;
    EXPECT_CALL(*attribute, setSymbolEnabled("B", false));
    // The builder does not compare the names with the declared symbols; an unknown one goes to the
    // attribute like the others.
    EXPECT_CALL(*attribute, setSymbolEnabled("NEVER_DECLARED", false));
    EXPECT_CALL(*attribute, setSymbolEnabled("A", true));
  }
  builder_->setSymbolsEnabled("staple", {"B", "NEVER_DECLARED"}, false);
  builder_->setSymbolsEnabled("staple", {"A"}, true);
  // An empty list must make no call: the three expectations are used up by now, and the attribute
  // is strict.
  builder_->setSymbolsEnabled("staple", {}, true);
  EXPECT_THAT(reports(), IsEmpty());
}

TEST_F(BuilderTest, SetSymbolsEnabledIgnoresNamesWithoutSymbolicAttribute) {
  const auto symbolic = declareSymbolic("staple");
  declareNumeric("weight");
  // Strict doubles: any setSymbolEnabled here fails the test.
  builder_->setSymbolsEnabled("weight", {"A"}, false);
  builder_->setSymbolsEnabled("undeclared", {"A"}, false);
  commit();
  // The name is declared, but commit() has ended the pass, so it must now be ignored as silently
  // as an undeclared one.
  builder_->setSymbolsEnabled("staple", {"A"}, false);
  EXPECT_THAT(reports(), IsEmpty());
}

TEST_F(BuilderTest, ContradictionReachesCatalogInConfiguredOrder) {
  const auto width = declareNumeric("width");
  const auto staple = declareSymbolic("staple");
  const auto fold = declareSymbolic("fold");

  // Each predicate must be created, filled and appended before the next one is created. The order
  // is that of the contradiction (staple, width, fold), not that of the declarations (width,
  // staple, fold).
  InSequence order;
  EXPECT_CALL(*catalog_, beginContradiction());
  auto p1 = expectPredicate(*staple);
  EXPECT_CALL(*p1, addSymbol("CORNER"));
  EXPECT_CALL(*p1, addSymbol("DUAL"));
  EXPECT_CALL(*catalog_, appendPredicate(Base(p1)));
  auto p2 = expectPredicate(*width);
  EXPECT_CALL(*p2, addRange(100, 200));
  EXPECT_CALL(*p2, addRange(900, 300));  // reversed bounds pass unchanged
  EXPECT_CALL(*catalog_, appendPredicate(Base(p2)));
  auto p3 = expectPredicate(*fold);
  EXPECT_CALL(*catalog_, appendPredicate(Base(p3)));  // no symbols
  EXPECT_CALL(*catalog_, endContradiction(3, "label", "description"));

  builder_->addContradiction(
      {Sym("staple", {"CORNER", "DUAL"}),
       Num("width", {{100, 200}, {900, 300}}), Sym("fold", {})},
      ContradictionType::kType2, "label", "description");
  EXPECT_THAT(reports(), IsEmpty());
}

// An empty list holds no unsound predicate, so the contradiction is not refused: it is opened and
// closed with nothing appended in between.
TEST_F(BuilderTest, ContradictionWithoutPredicatesIsStillAdded) {
  const struct {
    ContradictionType type;
    std::int32_t code;
  } cases[] = {{ContradictionType::kType0, 1},
               {ContradictionType::kType1, 2},
               {ContradictionType::kType2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    InSequence order;
    EXPECT_CALL(*catalog_, beginContradiction());
    EXPECT_CALL(*catalog_, endContradiction(c.code, "", "why"));
    builder_->addContradiction({}, c.type, "", "why");
  }
  EXPECT_THAT(reports(), IsEmpty());
}

TEST_F(BuilderTest, UnsupportedTypeIsReportedAfterPredicatesAndClosedAsThree) {
  const auto width = declareNumeric("width");
  InSequence order;
  EXPECT_CALL(*catalog_, beginContradiction());
  auto p = expectPredicate(*width);
  EXPECT_CALL(*p, addRange(1, 2));
  // The action runs in the middle of addContradiction() and looks at the log there. While the
  // predicate is being appended, the type must not have been reported yet.
  EXPECT_CALL(*catalog_, appendPredicate(Base(p))).WillOnce([this] {
    EXPECT_THAT(reports(), IsEmpty());
  });
  // By now the report must be present. Together with the check above, this places it after the
  // last predicate and before the contradiction is closed.
  EXPECT_CALL(*catalog_, endContradiction(3, "l", "d")).WillOnce([this] {
    EXPECT_THAT(reports(),
                ElementsAre(Pair(kConvert, "Unsupported type [type=7]")));
  });
  builder_->addContradiction({Num("width")}, kBadType, "l", "d");
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(BuilderTest, ContradictionWithAnUnsoundPredicateIsNotAddedAtAll) {
  // Strict doubles throughout: no beginContradiction, appendPredicate,
  // endContradiction nor createPredicate may happen.
  declareNumeric("num");
  // Each name is declared for one kind only, so Num("sym") and Sym("num") below name attributes
  // that exist but are of the wrong kind.
  declareSymbolic("sym");
  const struct {
    const char* what;
    std::vector<Predicate> predicates;
    // The type is converted even when the predicates have already ruled the contradiction out: the
    // last case expects both reports, the predicate's first.
    ContradictionType type;
    // In the order they are made. A predicate of neither kind gives two reports, the unknown type
    // and then the one each unsound predicate gives, so the case with three unsound predicates
    // among four expects four reports.
    std::vector<Report> reports;
  } errors[] = {
      {"undeclared numeric",
       {Num("nowhere")},
       ContradictionType::kType0,
       {{kAdd, ""}}},
      {"undeclared symbolic",
       {Sym("nowhere")},
       ContradictionType::kType0,
       {{kAdd, ""}}},
      {"numeric predicate on a symbolic attribute",
       {Num("sym")},
       ContradictionType::kType1,
       {{kAdd, ""}}},
      {"symbolic predicate on a numeric attribute",
       {Sym("num")},
       ContradictionType::kType1,
       {{kAdd, ""}}},
      {"neither kind",
       {Predicate()},
       ContradictionType::kType2,
       {{kAdd, "Unknown predicate type"}, {kAdd, ""}}},
      {"one unsound predicate among sound ones",
       {Num("num"), Sym("nowhere"), Sym("sym")},
       ContradictionType::kType0,
       {{kAdd, ""}}},
      {"every unsound predicate is reported, in order",
       {Predicate(), Num("num"), Num("nowhere"), Sym("num")},
       ContradictionType::kType0,
       {{kAdd, "Unknown predicate type"}, {kAdd, ""}, {kAdd, ""}, {kAdd, ""}}},
      {"unsupported type reported after the predicates",
       {Num("nowhere")},
       kBadType,
       {{kAdd, ""}, {kConvert, "Unsupported type [type=7]"}}},
  };
  // All cases run on the same builder, so a refused contradiction must also leave nothing behind
  // that would change the outcome of the next one.
  for (const auto& e : errors) {
    SCOPED_TRACE(e.what);
    log_.clear();
    builder_->addContradiction(e.predicates, e.type, "l", "d");
    EXPECT_EQ(reports(), e.reports);
  }
}

TEST_F(BuilderTest, BuilderStaysOpenAfterARejectedContradiction) {
  const auto width = declareNumeric("width");
  // Both predicates name "width", which is declared numeric only. The symbolic one is unsound and
  // takes the sound one down with it, so the strict mocks see no call.
  builder_->addContradiction({Num("width"), Sym("width")},
                             ContradictionType::kType0, "bad", "");
  ASSERT_EQ(reports().size(), 1u);

  InSequence order;
  EXPECT_CALL(*catalog_, beginContradiction());
  auto p = expectPredicate(*width);
  EXPECT_CALL(*p, addRange(1, 2));
  EXPECT_CALL(*catalog_, appendPredicate(Base(p)));
  EXPECT_CALL(*catalog_, endContradiction(1, "good", ""));
  // Part of the sequence, so the commit must come after the good contradiction has been closed.
  EXPECT_CALL(*catalog_, commit());
  builder_->addContradiction({Num("width")}, ContradictionType::kType0, "good",
                             "");
  builder_->commit();
  // Still the one report of the refused contradiction: neither the good one nor the commit added
  // to it.
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(BuilderTest, SameContradictionTwiceIsAddedTwice) {
  const auto width = declareNumeric("width");
  InSequence order;
  // Both rounds are set up before the first call and lie in one sequence, so the first
  // contradiction must be closed before the second is opened. Each round hands out its own
  // predicate, which shows that the builder asks for a new one instead of reusing the first.
  for (int i = 0; i < 2; ++i) {
    EXPECT_CALL(*catalog_, beginContradiction());
    auto p = expectPredicate(*width);
    EXPECT_CALL(*p, addRange(1, 2));
    EXPECT_CALL(*catalog_, appendPredicate(Base(p)));
    EXPECT_CALL(*catalog_, endContradiction(1, "l", "d"));
  }
  for (int i = 0; i < 2; ++i) {
    builder_->addContradiction({Num("width")}, ContradictionType::kType0, "l",
                               "d");
  }
  EXPECT_THAT(reports(), IsEmpty());
}

TEST_F(BuilderTest, CommitDropsAttributesBeforeCatalogCommitThenEnds) {
  std::weak_ptr<MockNumericAttribute> numeric;
  std::weak_ptr<MockSymbolicAttribute> symbolic;
  // Lambdas instead of Return(attribute), because Return() would keep a copy of the pointer inside
  // the expectation. The weak pointers could then not expire, and the check during commit would
  // fail.
  EXPECT_CALL(*catalog_, addNumericAttribute("w")).WillOnce([&numeric] {
    auto attribute = MakeNice<MockNumericAttribute>();
    numeric = attribute;
    return attribute;
  });
  EXPECT_CALL(*catalog_, addSymbolicAttribute("s")).WillOnce([&symbolic] {
    auto attribute = MakeNice<MockSymbolicAttribute>();
    symbolic = attribute;
    return attribute;
  });
  builder_->createNumericAttribute("w", Range(0, 1));
  builder_->createSymbolicAttribute("s", {"A"});
  // Shows that the builder itself keeps the attributes alive until the commit, as the weak
  // pointers do not own them. Without this, the expiry seen later would say nothing about
  // commit().
  ASSERT_FALSE(numeric.expired());
  ASSERT_FALSE(symbolic.expired());

  // The checks run inside the catalog's commit(), so they see whether the attributes were dropped
  // before that call and not merely by the time it returned.
  EXPECT_CALL(*catalog_, commit()).WillOnce([&] {
    EXPECT_TRUE(numeric.expired());
    EXPECT_TRUE(symbolic.expired());
  });
  builder_->commit();
  EXPECT_EQ(catalog_.use_count(), 1);  // the catalog builder is released
  builder_.reset();                    // committed: released silently
  EXPECT_THAT(reports(), IsEmpty());
}

TEST_F(BuilderTest, BuilderReleasedWithoutCommitReportsOnceAndCommitsNothing) {
  declareNumeric("w");
  // The catalog builder already holds a finished contradiction when the builder is released, and
  // even so the release must not commit it.
  EXPECT_CALL(*catalog_, beginContradiction());
  EXPECT_CALL(*catalog_, endContradiction(_, _, _));
  builder_->addContradiction({}, ContradictionType::kType0, "l", "d");

  builder_.reset();  // the strict catalog builder expects no commit()
  EXPECT_THAT(reports(), ElementsAre(Pair(kDestruct, "")));
  EXPECT_EQ(catalog_.use_count(), 1);
}

// A declaration whose catalog calls throw half way leaves the builder as it
// was: the name counts as undeclared (no duplicate report, predicates and
// flags on it are refused), commit() refuses the pass, which the catalog
// builder holds part of, until the declaration is repeated.
TEST_F(BuilderTest, DeclarationThatThrowsHalfWayIsUndoneUntilRepeated) {
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic" : "numeric");
    catalog_ = MakeStrict<MockCatalogBuilder>();
    // The new builder is made first and the old one is destroyed by the assignment, so a report
    // from its destructor is in the log before the clear() below.
    builder_ = std::make_unique<Builder>(catalog_);
    log_.clear();  // the uncommitted builder it replaced
    // gmock accepts an action that takes no arguments for a method that has some, so one lambda
    // serves both addSymbol() and setLowerBound().
    const auto throwing = [] { throw std::bad_alloc(); };
    auto failing = MakeStrict<MockSymbolicAttribute>();
    auto failingNumeric = MakeStrict<MockNumericAttribute>();
    if (symbolic) {
      EXPECT_CALL(*catalog_, addSymbolicAttribute("s"))
          .WillOnce(Return(failing));
      EXPECT_CALL(*failing, addSymbol("A"));
      // "A" has been accepted when "B" throws, so the catalog is left with an attribute that has
      // one of its two symbols.
      EXPECT_CALL(*failing, addSymbol("B")).WillOnce(throwing);
      EXPECT_THROW(builder_->createSymbolicAttribute("s", {"A", "B"}),
                   std::bad_alloc);
    } else {
      EXPECT_CALL(*catalog_, addNumericAttribute("s"))
          .WillOnce(Return(failingNumeric));
      // The first of the two setters throws. No setUpperBound() is expected, so the builder must
      // not go on after the exception.
      EXPECT_CALL(*failingNumeric, setLowerBound(1)).WillOnce(throwing);
      EXPECT_THROW(builder_->createNumericAttribute("s", Range(1, 2)),
                   std::bad_alloc);
    }
    // The strict doubles expect no call for these.
    builder_->setSymbolsEnabled("s", {"A"}, false);
    builder_->addContradiction({symbolic ? Sym("s") : Num("s")},
                               ContradictionType::kType0, "l", "d");
    builder_->commit();
    // Three calls give two reports: setSymbolsEnabled() ignores the unknown name silently, while
    // the contradiction and the commit are each refused with one.
    EXPECT_THAT(reports(), ElementsAre(Pair(kAdd, ""), Pair(kCommit, "")));

    // The repeat declares afresh, and the pass commits.
    if (symbolic) {
      declareSymbolic("s");
    } else {
      declareNumeric("s");
    }
    commit();
    // No new report: the repeat must not count as a duplicate, and it lifts the refusal to commit.
    EXPECT_EQ(reports().size(), 2u);
  }
}

// When the catalog's own call throws, nothing reached the catalog: the
// builder needs no repeat to commit.
TEST_F(BuilderTest, DeclarationWhoseCatalogCallThrowsLeavesNoTrace) {
  // The return type is spelled out because a lambda that only throws would be deduced to return
  // void, which does not fit a method that returns a pointer.
  EXPECT_CALL(*catalog_, addSymbolicAttribute("s"))
      .WillOnce([](const std::string&)
                    -> std::shared_ptr<kelv::iface::brel::ISymbolicAttribute> {
        throw std::bad_alloc();
      });
  EXPECT_THROW(builder_->createSymbolicAttribute("s", {"A"}), std::bad_alloc);
  commit();
  EXPECT_THAT(reports(), IsEmpty());
}

// A commit whose catalog commit throws keeps the catalog builder, which
// holds the pass, so that committing again commits it.
TEST_F(BuilderTest, CommitThatThrowsCanBeRetried) {
  declareNumeric("w");
  // The first action serves the failing commit and the second the retry; a third catalog commit
  // would fail the test.
  EXPECT_CALL(*catalog_, commit())
      .WillOnce([] { throw std::bad_alloc(); })
      .WillOnce(Return());
  EXPECT_THROW(builder_->commit(), std::bad_alloc);
  // The test holds one reference itself, so a count above one means that the builder has not let
  // go after the failure.
  EXPECT_GT(catalog_.use_count(), 1);  // still the builder's
  builder_->commit();
  EXPECT_EQ(catalog_.use_count(), 1);
  builder_.reset();  // Committed: no report
  EXPECT_THAT(reports(), IsEmpty());
}

// A pass that an exception aborts releases its builder while the exception
// unwinds: that release commits nothing and reports nothing. Outside
// unwinding the report is made, and never throws out of the destructor when
// it cannot be.
TEST_F(BuilderTest, ReleaseDuringUnwindingOrWithoutMemoryIsSilent) {
  try {
    // Moving the builder into a local of the try block has it destroyed while the exception
    // unwinds, before the handler is entered. builder_ is left empty and adds no release of its
    // own.
    const std::unique_ptr<Builder> held = std::move(builder_);
    throw std::runtime_error("the provider gave up");
  } catch (const std::runtime_error&) {
  }
  EXPECT_THAT(reports(), IsEmpty());

  if (kelv::testing::kCountsAllocations) {
    builder_ = std::make_unique<Builder>(catalog_);
    // Armed only after the new builder exists, so the failures hit its release and not its
    // construction.
    kelv::testing::AllocationFailure failure(
        1, kelv::testing::AllocationFailure::Mode::kFromNthOn);
    builder_.reset();
    // Shows that the release did try to allocate. Without this check, the empty log would look the
    // same if no report had been attempted at all.
    EXPECT_GT(failure.failures(), 0u);
    // Disarmed before the check, since reading the log and matching it may allocate as well.
    failure.disarm();
    EXPECT_THAT(reports(), IsEmpty());
  }
}

TEST_F(BuilderTest, BuilderWithoutCatalogBuilderReportsAndCallsNothing) {
  // Works through catalog_ and builder_, so it must be called after both have been replaced for
  // the case at hand.
  const auto declared = [this] {
    declareNumeric("num");
    declareSymbolic("sym");
    commit();
  };
  const struct {
    const char* what;
    bool committed;
    std::vector<Report> first;
  } states[] = {
      {"constructed empty", false, {{kConstruct, ""}}},
      {"committed", true, {}},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.what);
    // The previous builder is released before the clear(), so what its destructor reports cannot
    // end up among the reports of the new state.
    builder_.reset();
    log_.clear();
    if (state.committed) {
      catalog_ = MakeStrict<MockCatalogBuilder>();
      builder_ = std::make_unique<Builder>(catalog_);
      declared();
    } else {
      builder_ = std::make_unique<Builder>(nullptr);
    }
    EXPECT_EQ(reports(), state.first);

    // Strict doubles: none of these may reach the catalog.
    log_.clear();
    builder_->createNumericAttribute("num", Range(0, 1));
    builder_->createSymbolicAttribute("sym", {"A"});
    builder_->setSymbolsEnabled("sym", {"A"}, false);  // silent
    // Looked at one by one, these predicates would give several reports, the unknown type among
    // them. The single one expected means that the builder refuses the call before it looks at the
    // predicates.
    builder_->addContradiction({Num("num"), Predicate()},
                               ContradictionType::kType0, "l", "d");
    builder_->commit();
    builder_->commit();
    builder_.reset();  // silent
    // Six calls and a release give five reports: the second commit() is reported like the first,
    // and setSymbolsEnabled() and the release stay silent.
    EXPECT_THAT(
        reports(),
        ElementsAre(Pair(kCreateNumeric, ""), Pair(kCreateSymbolic, ""),
                    Pair(kAdd, ""), Pair(kCommit, ""), Pair(kCommit, "")));
  }
}

TEST_F(BuilderTest, CatalogHandingOutNoObjectIsReportedAndNeverCalled) {
  EXPECT_CALL(*catalog_, addNumericAttribute("w")).WillOnce(Return(nullptr));
  EXPECT_CALL(*catalog_, addSymbolicAttribute("s")).WillOnce(Return(nullptr));
  builder_->createNumericAttribute("w", Range(0, 1));
  builder_->createSymbolicAttribute("s", {"A"});
  EXPECT_THAT(reports(),
              ElementsAre(Pair(kCreateNumeric, ""), Pair(kCreateSymbolic, "")));

  // Neither name was declared, so a predicate on them is unsound.
  log_.clear();
  builder_->setSymbolsEnabled("s", {"A"}, false);
  builder_->addContradiction({Num("w")}, ContradictionType::kType0, "l", "d");
  EXPECT_THAT(reports(), ElementsAre(Pair(kAdd, "")));

  // A predicate the catalog does not make is reported and not appended.
  log_.clear();
  const auto width = declareNumeric("width");
  InSequence order;
  EXPECT_CALL(*catalog_, beginContradiction());
  // The attribute is sound, so the contradiction is already open when the catalog returns no
  // predicate. It must still be closed, here with nothing appended, so that the catalog builder is
  // not left inside an open contradiction.
  EXPECT_CALL(*width, createPredicate(0)).WillOnce(Return(nullptr));
  EXPECT_CALL(*catalog_, endContradiction(1, "l", "d"));
  builder_->addContradiction({Num("width")}, ContradictionType::kType0, "l",
                             "d");
  EXPECT_THAT(reports(), ElementsAre(Pair(kAdd, "")));
}

}  // namespace
}  // namespace kelv::dorvani::brel
