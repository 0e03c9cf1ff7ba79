// The session's queries against doubles of the catalog and its detector:
// which calls they make, in which order, and what they hand the detector.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brel_mocks.h"
#include "brel_serversession.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/records.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;
namespace catalog = ::kelv::iface::brel;
using iface::log::ScopedLogCapture;
using ::kelv::testing::MakeStrict;
using ::kelv::testing::MockCatalog;
using ::kelv::testing::MockDetector;
using ::testing::ElementsAre;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::NotNull;
using ::testing::Return;
using ::testing::ReturnRef;
using ::testing::StrictMock;

// Runs a real session against strict doubles, so a call to the catalog or detector that no
// expectation covers fails the test. Members are built in order: the catalog double exists before
// it is installed, and it is installed before the session is created.
class SessionQueriesTest : public ::testing::Test {
 protected:
  // The body runs after the members are initialized, so both doubles exist. This is the fallback
  // for tests that do not care about the detector lookup; an expectation set later in a test is
  // matched first.
  SessionQueriesTest() {
    // Every query asks for the detector once, at its start.
    EXPECT_CALL(*catalog, getDetector()).WillRepeatedly(Return(detector));
  }

  // A symbolic attribute of the reference catalog's builder.
  std::shared_ptr<catalog::IAttribute> symbolic(
      const std::string& name, const std::vector<std::string>& symbols) {
    auto attribute = builder->addSymbolicAttribute(name);
    for (const std::string& symbol : symbols) attribute->addSymbol(symbol);
    return attribute;
  }

  std::shared_ptr<StrictMock<MockCatalog>> catalog = MakeStrict<MockCatalog>();
  std::shared_ptr<StrictMock<MockDetector>> detector =
      MakeStrict<MockDetector>();
  // Before the double colon only namespaces and types are looked up, so the first word is the
  // namespace and the braces hold the member.
  catalog::ScopedCatalog installed{catalog};
  std::shared_ptr<CHServerSession> session =
      std::make_shared<CHServerSession>("client", nullptr);
  // A separate reference catalog supplies real attributes and predicates for the doubles to hand
  // out; the session itself is given the double.
  std::shared_ptr<catalog::ICatalogBuilder> builder =
      catalog::MakeReferenceCatalog()->getBuilder();
  ScopedLogCapture capture{3};  // after the session: no construction trace
};

TEST_F(SessionQueriesTest, GetNamesCopiesTheNamesInIndexOrder) {
  std::vector<std::string> names = {"media_width", "fold", "vendor name"};
  {
    InSequence order;
    EXPECT_CALL(*catalog, getDetector()).WillOnce(Return(detector));
    EXPECT_CALL(*detector, getNameCount()).WillOnce(Return(3));
    for (std::int32_t i = 0; i < 3; ++i) {
      // Returns a reference into names, so the vector must not grow or go away before the query
      // has run.
      EXPECT_CALL(*detector, getNameAt(i))
          .WillOnce(ReturnRef(names[static_cast<std::size_t>(i)]));
    }
  }
  const std::vector<std::string> result = session->getNames();
  names[1] = "changed";  // the result holds copies
  EXPECT_THAT(result, ElementsAre("media_width", "fold", "vendor name"));
  EXPECT_THAT(capture.entries(), IsEmpty());
}

TEST_F(SessionQueriesTest, GetNamesWithoutNamesAsksForNone) {
  // A negative count is treated like zero. The strict detector would fail the test if a name were
  // requested.
  for (const std::int32_t count : {0, -1}) {
    SCOPED_TRACE(count);
    EXPECT_CALL(*detector, getNameCount()).WillOnce(Return(count));
    EXPECT_THAT(session->getNames(), IsEmpty());
  }
}

TEST_F(SessionQueriesTest, GetValuesAsksOncePerMarkedAttributeInNameOrder) {
  // Marked in an order that is not alphabetical, so the sequence below proves that the lookups
  // follow the names: fold, media_width, mirror, trimming.
  ch::DeliverSetAttributes attributes;
  attributes.setTrim(true);
  attributes.setMirror(true);
  attributes.setMediaWidth(true);
  attributes.setFold(true);
  attributes.setPlexity(false);  // there, but not marked
  {
    InSequence order;
    EXPECT_CALL(*catalog, getDetector()).WillOnce(Return(detector));
    EXPECT_CALL(*detector, getAttribute("fold"))
        .WillOnce(Return(symbolic("fold", {"NONE", "Z_FOLD"})));
    EXPECT_CALL(*detector, getAttribute("media_width"))
        .WillOnce(Return(nullptr));  // unknown to the catalog: left out
    EXPECT_CALL(*detector, getAttribute("mirror"))
        .WillOnce(Return(symbolic("mirror", {"TRUE"})));
    // An attribute without symbols stays in the result as an empty list, unlike media_width, which
    // the null pointer above leaves out altogether. Note that setTrim is looked up under the name
    // "trimming".
    EXPECT_CALL(*detector, getAttribute("trimming"))
        .WillOnce(Return(symbolic("trimming", {})));
  }
  ch::DeliverSetValues expected;
  expected.setFold({ch::Fold::kNone, ch::Fold::kZFold});
  // The symbol "TRUE" arrives as the boolean true.
  expected.setMirror({true});
  expected.setTrim({});
  EXPECT_EQ(session->getValues(attributes), expected);
  EXPECT_THAT(capture.entries(), IsEmpty());
}

TEST_F(SessionQueriesTest, GetValuesOfAnEmptyRecordAsksForNoAttribute) {
  ch::DeliverSetAttributes unmarked;
  unmarked.setFold(false);
  // Covers a record with nothing set and one with a mark set to false. Both still ask for the
  // detector once but look up no attribute.
  for (const ch::DeliverSetAttributes& attributes :
       {ch::DeliverSetAttributes(), unmarked}) {
    EXPECT_CALL(*catalog, getDetector()).WillOnce(Return(detector));
    EXPECT_TRUE(session->getValues(attributes).empty());
  }
}

// The detector reads through the view it receives and reports to the
// collector; both point at the call's records and are gone when it returns.
TEST_F(SessionQueriesTest, CheckReceivesTheViewAndTheCollectorOfTheCall) {
  ch::DeliverSet deliverSet;
  deliverSet.setStaple(ch::Staple::kOne);
  deliverSet.setMediaWidth(2100);
  // Only staple is marked. The media width is left unmarked on purpose, to show that it reads the
  // same in both rounds.
  ch::DeliverSetAttributes attributes;
  attributes.setStaple(true);
  const auto fold = builder->addSymbolicAttribute("fold")->createPredicate(0);
  fold->addSymbol("Z_FOLD");

  for (const bool withAttributes : {false, true}) {
    SCOPED_TRACE(withAttributes ? "with attributes" : "without attributes");
    // Weak references, so the test sees whether the query lets go of both objects without keeping
    // them alive itself.
    std::weak_ptr<catalog::ISettings> view;
    std::weak_ptr<catalog::IConflictBuilder> collector;
    // Starts at a value that neither round expects, so a state that was never read cannot pass.
    std::int32_t stapleState = -1;
    const std::string* staple = nullptr;
    std::int32_t width = 0;
    EXPECT_CALL(*catalog, getDetector()).WillOnce(Return(detector));
    EXPECT_CALL(*detector, check(NotNull(), NotNull()))
        .WillOnce([&](std::shared_ptr<catalog::ISettings> settings,
                      std::shared_ptr<catalog::IConflictBuilder> conflicts) {
          view = settings;
          collector = conflicts;
          stapleState = settings->getSymbolicValue("staple", staple);
          EXPECT_EQ(settings->getNumericValue("media_width", width), 1);
          // Push, report and pop are balanced, so releasing the collector logs nothing and the
          // final check for an empty log holds.
          conflicts->pushPredicate(fold);
          conflicts->setContradiction(3, "fold-staple", "description");
          conflicts->popPredicates(1);
        });
    const std::vector<ch::Contradiction> result =
        withAttributes ? session->getContradictions(deliverSet, attributes)
                       : session->getContradictions(deliverSet);
    EXPECT_TRUE(view.expired());
    EXPECT_TRUE(collector.expired());
    // The state is 1 when the value is read without attributes and 2 when staple is marked in
    // them; the string is examined only in the first case.
    EXPECT_EQ(stapleState, withAttributes ? 2 : 1);
    if (!withAttributes) {
      ASSERT_NE(staple, nullptr);
      // Read after the view has expired, so the string behind the pointer must not belong to the
      // view.
      EXPECT_EQ(*staple, "ONE");
    }
    EXPECT_EQ(width, 2100);
    ch::Contradiction expected;
    // The type that goes with code 3, which the double reported.
    expected.setType(ch::ContradictionType::kType2);
    expected.setLabel("fold-staple");
    ch::DeliverSetValues values;
    values.setFold({ch::Fold::kZFold});
    expected.setValues(values);
    EXPECT_THAT(result, ElementsAre(expected));
  }
  EXPECT_THAT(capture.entries(), IsEmpty());
}

TEST_F(SessionQueriesTest, CheckWithoutReportsGivesNoContradictions) {
  // Without an action the double's check just returns, so the collector receives nothing. The call
  // itself is still required exactly once.
  EXPECT_CALL(*detector, check(NotNull(), NotNull()));
  EXPECT_THAT(session->getContradictions(ch::DeliverSet()), IsEmpty());
}

// A detector that leaves predicates on the stack is reported while the
// query runs, not whenever the collector happens to be released.
TEST_F(SessionQueriesTest, UnbalancedStackIsReportedWithinTheCall) {
  const auto fold = builder->addSymbolicAttribute("fold")->createPredicate(0);
  EXPECT_CALL(*detector, check(NotNull(), NotNull()))
      .WillOnce([&](std::shared_ptr<catalog::ISettings>,
                    std::shared_ptr<catalog::IConflictBuilder> conflicts) {
        // Deliberately left without a matching pop, so one predicate remains when check returns.
        conflicts->pushPredicate(fold);
        conflicts->setContradiction(1, "left on the stack", "");
      });
  const auto result = session->getContradictions(ch::DeliverSet());
  EXPECT_THAT(capture.reports(),
              ElementsAre("Unbalanced predicate stack [size=1]"));
  // The log report does not cost the caller the result: the conflict recorded before the imbalance
  // was noticed is still returned.
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].getLabel(), "left on the stack");
}

}  // namespace
}  // namespace kelv::dorvani::brel
