// The resolution flow of a session against catalog doubles, where the calls
// are the behaviour: what the search sees of the media size, what a failed
// search returns, what a clean deliver set never touches, and where the
// session's lock is held.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "brel_mocks.h"
#include "brel_serversession.h"
#include "iface/brel/catalog.h"
#include "iface/ch/records.h"
#include "iface/log/log_capture.h"
#include "resolution_doubles.h"

namespace kelv::testing {
namespace {

namespace ch = ::kelv::iface::ch;
using ::kelv::dorvani::brel::CHServerSession;
using ::kelv::iface::log::ScopedLogCapture;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Return;

// A state as the search saw it.
struct Seen {
  // Minus one lies outside the states the cases expect (0 and 2), so a field the resolver double
  // did not fill in fails its comparison.
  std::int32_t mediaWidth = -1;
  std::int32_t mediaHeight = -1;
  std::int32_t fold = -1;
};

// Members are built in declaration order and the constructor body runs last: the mock catalog
// needs the detector of catalog_, and it is installed before the session exists. Destruction runs
// the other way, so the fixture's session handle goes before the installed catalog.
class FlowDoublesTest : public ::testing::Test {
 protected:
  FlowDoublesTest() {
    catalog_.everyAttribute();
    // The flag is read when check() runs, not here, so a test can still switch the contradiction
    // off in its body.
    ON_CALL(*detector(), check(_, _))
        .WillByDefault([this](std::shared_ptr<brel::ISettings> settings,
                              std::shared_ptr<brel::IConflictBuilder> found) {
          checked_ = settings;
          if (contradict_) found->setContradiction(2, "label", "description");
        });
    ON_CALL(*detector(), createResolver()).WillByDefault(Return(resolver_));
    ON_CALL(*resolver_, resolve(_, _))
        .WillByDefault([](std::shared_ptr<brel::ISettings>,
                          std::shared_ptr<brel::IResolveSet> resolveSet) {
          resolveSet->setFinished(true);  // a search that changes nothing
          return true;
        });
  }

  const std::shared_ptr<::testing::NiceMock<MockDetector>>& detector() {
    return catalog_.detector();
  }

  static ch::DeliverSet Contradicting() {
    ch::DeliverSet d;
    d.setPlexity(ch::Plexity::kDuplex);
    return d;
  }

  // Whether a resolution on another thread completes while the caller
  // waits; a lock held by the caller would keep it from finishing.
  bool anotherThreadResolves() {
    // Shared with the thread, because after a timed-out wait this frame is gone while the thread
    // may still set the value.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // Detached rather than joined: if the caller does hold the lock, a join would hang the test,
    // whereas the wait below gives up after 20 seconds and returns false.
    std::thread([session = session_, done]() mutable {
      session->resolveContradictions(Contradicting(), {});
      session.reset();  // before the caller may end the test
      done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(20)) ==
           std::future_status::ready;
  }

  DetectorDouble catalog_;
  std::shared_ptr<::testing::NiceMock<MockCatalog>> mockCatalog_ = [this] {
    auto catalog = MakeNice<MockCatalog>();
    ON_CALL(*catalog, getDetector()).WillByDefault(Return(catalog_.detector()));
    return catalog;
  }();
  brel::ScopedCatalog installed_{mockCatalog_};
  std::shared_ptr<::testing::NiceMock<MockResolver>> resolver_ =
      MakeNice<MockResolver>();
  std::shared_ptr<CHServerSession> session_ = std::make_shared<CHServerSession>(
      "doubles", [](std::shared_ptr<CHServerSession>) {});
  bool contradict_ = true;
  std::shared_ptr<brel::ISettings> checked_;
};

// The resolver double records the state each setting shows during the search. One given dimension
// is enough to open both, so the three rows with a media size expect state 2 twice; without any,
// the two states are 0, while the queried fold still reads 2.
TEST_F(FlowDoublesTest, AMediaSizeIsOpenForTheSearchButWeighedAsTheClientSaid) {
  struct Case {
    const char* label;
    bool width, height;  // which dimensions the deliver set has
    Seen seen;
    bool mediaListed;
  };
  const Case cases[] = {
      {"width only", true, false, {2, 2, 2}, true},
      {"height only", false, true, {2, 2, 2}, true},
      {"both", true, true, {2, 2, 2}, true},
      {"neither", false, false, {0, 0, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ch::DeliverSet deliverSet = Contradicting();
    if (c.width) deliverSet.setMediaWidth(2970);
    if (c.height) deliverSet.setMediaHeight(4200);
    ch::DeliverSetAttributes attributes;
    attributes.setFold(true);
    attributes.setMediaHeight(false);  // a mark the search overrides
    const ch::DeliverSetAttributes original = attributes;

    Seen seen;
    // Each pass adds an expectation, and Google Mock tries the newest first, so the action that
    // runs is the one bound to this pass's locals. WillOnce also fails the pass if the search is
    // not reached or runs twice.
    EXPECT_CALL(*resolver_, resolve(_, _))
        .WillOnce([&](std::shared_ptr<brel::ISettings> settings,
                      std::shared_ptr<brel::IResolveSet> resolveSet) {
          EXPECT_EQ(settings, checked_);  // the view of the check
          EXPECT_NE(resolveSet, nullptr);
          std::int32_t value = 0;
          const std::string* symbol = nullptr;
          seen.mediaWidth = settings->getNumericValue("media_width", value);
          seen.mediaHeight = settings->getNumericValue("media_height", value);
          seen.fold = settings->getSymbolicValue("fold", symbol);
          resolveSet->setFinished(true);
          return true;
        });
    ScopedLogCapture capture(3);
    session_->resolveContradictions(deliverSet, attributes);
    EXPECT_EQ(seen.mediaWidth, c.seen.mediaWidth);
    EXPECT_EQ(seen.mediaHeight, c.seen.mediaHeight);
    EXPECT_EQ(seen.fold, c.seen.fold);
    EXPECT_EQ(attributes, original);
    // fold is queried (weight 1), plexity set (2), and the media size
    // counts as set (4).
    const std::string media =
        "Added attribute to resolver [name=media_size, queried=no, "
        "weight=4].";
    const std::vector<std::string> traces = capture.traces();
    EXPECT_EQ(std::count(traces.begin(), traces.end(), media),
              c.mediaListed ? 1 : 0);
    EXPECT_THAT(capture.reports(), IsEmpty());
  }
}

// The search writes two predicates and then returns false. It is reported as failed although the
// set was marked finished, and the predicates written so far still shape the result.
TEST_F(FlowDoublesTest, AFailedSearchIsReportedAndReturnsWhatWasWritten) {
  ch::DeliverSet deliverSet = Contradicting();
  deliverSet.setMediaWidth(2970);
  deliverSet.setMediaHeight(4200);
  EXPECT_CALL(*resolver_, resolve(_, _))
      .WillOnce([](std::shared_ptr<brel::ISettings>,
                   std::shared_ptr<brel::IResolveSet> resolveSet) {
        resolveSet->setFinished(true);
        resolveSet->addPredicate(Sym("plexity", {"SIMPLEX"}));
        resolveSet->addPredicate(Num("media_width", {{2100, 2100}}));
        return false;
      });
  ScopedLogCapture capture;
  const ch::DeliverSet result = session_->resolveContradictions(deliverSet, {});
  EXPECT_THAT(capture.reports(),
              ElementsAre("Could not resolve all contradictions."));
  ch::DeliverSet expected;
  expected.setPlexity(ch::Plexity::kSimplex);
  expected.setMediaWidth(2100);
  // No height was offered and the client's was 4200: the 2970 is filled in by the session to go
  // with the width of 2100, giving the A4 size as a pair.
  expected.setMediaHeight(2970);
  EXPECT_EQ(result, expected);
}

TEST_F(FlowDoublesTest, NoResolverCountsAsAFailedSearch) {
  ON_CALL(*detector(), createResolver()).WillByDefault(Return(nullptr));
  ScopedLogCapture capture;
  EXPECT_EQ(session_->resolveContradictions(Contradicting(), {}),
            ch::DeliverSet());
  // The first report is the one a failed search gives; with no resolver to work on the settings a
  // second one follows, and ElementsAre also checks their order.
  EXPECT_THAT(capture.reports(),
              ElementsAre("Could not resolve all contradictions.",
                          "Settings could not be resolved."));
}

TEST_F(FlowDoublesTest, ACleanDeliverSetIsCheckedOnceAndNothingElse) {
  contradict_ = false;
  // These expectations set no action, so the calls still run the fixture's defaults; check()
  // therefore reads contradict_ and finds nothing. A second fetch of the detector, an attribute
  // lookup or a request for a resolver would fail the test.
  EXPECT_CALL(*mockCatalog_, getDetector()).Times(1);
  EXPECT_CALL(*detector(), check(_, _)).Times(1);
  EXPECT_CALL(*detector(), getAttribute(_)).Times(0);  // no defaults built
  EXPECT_CALL(*detector(), createResolver()).Times(0);
  ch::DeliverSet deliverSet = Contradicting();
  deliverSet.setMediaWidth(2100);
  ScopedLogCapture capture(3);
  EXPECT_EQ(session_->resolveContradictions(deliverSet, {}), ch::DeliverSet());
  EXPECT_THAT(capture.traces(), ElementsAre("Check for contradictions.",
                                            "No contradictions found."));
}

// From inside the outer check and the outer search a second thread runs a whole resolution on the
// same session. It finishes only if the outer call holds no lock that the second one needs;
// otherwise the flag stays false after the timeout.
TEST_F(FlowDoublesTest, TheLockIsNotHeldDuringTheCheckOrTheSearch) {
  const std::thread::id caller = std::this_thread::get_id();
  bool duringCheck = false;
  bool duringSearch = false;
  ON_CALL(*detector(), check(_, _))
      .WillByDefault([&](std::shared_ptr<brel::ISettings>,
                         std::shared_ptr<brel::IConflictBuilder> found) {
        found->setContradiction(2, "label", "");
        // The nested resolution comes through this same double on its own thread. Without the test
        // for the caller it would start yet another resolution, and so on without end.
        if (std::this_thread::get_id() == caller) {
          duringCheck = anotherThreadResolves();
        }
      });
  ON_CALL(*resolver_, resolve(_, _))
      .WillByDefault([&](std::shared_ptr<brel::ISettings>,
                         std::shared_ptr<brel::IResolveSet> resolveSet) {
        if (std::this_thread::get_id() == caller) {
          duringSearch = anotherThreadResolves();
        }
        resolveSet->setFinished(true);
        return true;
      });
  session_->resolveContradictions(Contradicting(), {});
  EXPECT_TRUE(duringCheck);
  EXPECT_TRUE(duringSearch);
}

// A resolver may keep the defaults handed to it: they stay whole after the
// call, after the session rebuilt its defaults for another detector and
// after the same thread resolved again.
TEST_F(FlowDoublesTest, DefaultsAResolverKeepsOutliveTheCallAndTheCache) {
  struct Kept {
    std::shared_ptr<brel::IPredicate> predicate;
    std::string name;
    Strings symbols;
    Ranges ranges;
  };
  std::vector<Kept> kept;
  EXPECT_CALL(*resolver_, addDefault(_))
      .WillRepeatedly([&](std::shared_ptr<brel::IPredicate> predicate) {
        kept.push_back({predicate, predicate->getAttributeName(),
                        SymbolsOf(predicate), RangesOf(predicate)});
      });
  ch::DeliverSet deliverSet = Contradicting();
  deliverSet.setOutputLocation("PRINTER_TOP");
  deliverSet.setMediaWeight(300);
  session_->resolveContradictions(deliverSet, {});
  // The expectation above would accept zero calls, and the final loop passes on an empty list, so
  // the count has to be asserted.
  ASSERT_GE(kept.size(), 3U);  // plexity, output_location, media_weight
  ::testing::Mock::VerifyAndClearExpectations(resolver_.get());

  // The cleared expectation no longer adds to the list, while the ON_CALL defaults of the resolver
  // stay in force. The new detector needs its own actions because the fixture's constructor
  // prepared only the first one.
  DetectorDouble next;
  next.everyAttribute();
  ON_CALL(*next.detector(), check(_, _))
      .WillByDefault([](std::shared_ptr<brel::ISettings>,
                        std::shared_ptr<brel::IConflictBuilder> found) {
        found->setContradiction(2, "label", "description");
      });
  ON_CALL(*next.detector(), createResolver()).WillByDefault(Return(resolver_));
  ON_CALL(*mockCatalog_, getDetector()).WillByDefault(Return(next.detector()));
  // Attributes are asked for when defaults are built, so a call here shows that the session left
  // its old defaults for new ones.
  EXPECT_CALL(*next.detector(), getAttribute(_)).Times(::testing::AtLeast(1));
  session_->resolveContradictions(deliverSet, {});  // new defaults
  session_->resolveContradictions(deliverSet, {});
  session_.reset();
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.predicate->getAttributeName(), k.name);
    EXPECT_EQ(SymbolsOf(k.predicate), k.symbols);
    EXPECT_EQ(RangesOf(k.predicate), k.ranges);
  }
}

TEST_F(FlowDoublesTest, AnExceptionLeavesTheCallAndReleasesTheLock) {
  // Only the first call throws; the helper thread's resolution then gets a working resolver, so a
  // false result below points to the lock and not to the catalog.
  EXPECT_CALL(*detector(), createResolver())
      .WillOnce([]() -> std::shared_ptr<brel::IResolver> {
        throw std::runtime_error("catalog failure");
      })
      .WillRepeatedly(Return(resolver_));
  EXPECT_THROW(session_->resolveContradictions(Contradicting(), {}),
               std::runtime_error);
  EXPECT_TRUE(anotherThreadResolves());  // prepared under the lock again
}

}  // namespace
}  // namespace kelv::testing
