// What the module does when memory runs out: every allocation of a
// configuration pass, of each session operation (with a cold, a warm and a
// stale resolve cache) and of a client's registration fails in turn, once
// or from there on, until a run needs none of them.
//
// After each run: nothing crashed or ended the process; the rules in force
// are those before the run unless the run committed; no report was made
// (an allocation failure is no fault of the caller, the configuration or
// the catalog); and repeating the run without a failure gives exactly what
// a clean run gives. LeakSanitizer (asan preset) checks at exit that no run
// leaked. Under the thread sanitizer, which owns operator new, the tests
// are skipped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "brel_builder_server.h"
#include "brel_server.h"
#include "brel_serversession.h"
#include "ch_server_test_peer.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/chi.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/configuration.h"
#include "iface/log/log_capture.h"
#include "printer_line.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;
namespace cfg = ::kelv::iface::chconfigi;
using ::kelv::iface::log::ScopedLogCapture;
using ::kelv::testing::AllocationFailure;
using ::kelv::testing::ForEachAllocationFailure;
using ::testing::IsEmpty;

constexpr AllocationFailure::Mode kModes[] = {
    AllocationFailure::Mode::kNthOnly, AllocationFailure::Mode::kFromNthOn};

const char* NameOf(AllocationFailure::Mode mode) {
  return mode == AllocationFailure::Mode::kNthOnly ? "n-th only"
                                                   : "from n-th on";
}

// What a session answers about the deliver sets below: the whole outcome a
// client sees, compared between runs.
struct Answers {
  std::vector<std::string> names;
  ch::DeliverSetValues values;
  std::vector<std::vector<ch::Contradiction>> plain;
  std::vector<std::vector<ch::Contradiction>> queried;
  std::vector<ch::DeliverSet> resolutions;

  friend bool operator==(const Answers&, const Answers&) = default;
};

// One request of a client.
struct Request {
  ch::DeliverSet deliverSet;
  ch::DeliverSetAttributes queried;
};

// Requests on the printer line: clean, resolved by plain paper, by the
// stapler tray with a queried tray and direction, and by a media change.
std::vector<Request> Requests() {
  std::vector<Request> requests(4);
  ch::DeliverSet& clean = requests[0].deliverSet;
  clean.setStaple(ch::Staple::kOne);
  clean.setOutputLocation("STAPLER_1_TRAY");
  clean.setFeedDirection(ch::FeedDirection::kLef);
  ch::DeliverSet& film = requests[1].deliverSet;
  film.setPlexity(ch::Plexity::kDuplex);
  film.setSurface(ch::Surface::kTransparentFilm);
  film.setOutputLocation("STACKER_1_TRAY1");
  ch::DeliverSet& stapled = requests[2].deliverSet;
  stapled.setStaple(ch::Staple::kTwo);
  stapled.setOutputLocation("STACKER_1_TRAY1");
  stapled.setFeedDirection(ch::FeedDirection::kSef);
  requests[2].queried.setOutputLocation(true);
  requests[2].queried.setFeedDirection(true);
  ch::DeliverSet& wide = requests[3].deliverSet;
  wide.setMediaWidth(3200);
  wide.setMediaHeight(4500);
  wide.setOutputLocation("STAPLER_1_TRAY");
  wide.setInputLocation("BYPASS_TRAY");
  return requests;
}

// The attributes whose values a client asks for.
ch::DeliverSetAttributes Asked() {
  ch::DeliverSetAttributes asked;
  asked.setOutputLocation(true);
  asked.setMediaWeight(true);
  asked.setStaple(true);
  return asked;
}

// A session operation, run once per request.
enum class Operation {
  kGetNames,
  kGetValues,
  kGetContradictions,
  kGetQueriedContradictions,
  kResolve
};
constexpr Operation kOperations[] = {
    Operation::kGetNames, Operation::kGetValues, Operation::kGetContradictions,
    Operation::kGetQueriedContradictions, Operation::kResolve};

// The state of the session's cached resolve defaults before the operation.
enum class Cache {
  kCold,   // never resolved
  kWarm,   // resolved on the current rules
  kStale,  // resolved on rules that a later pass replaced
};
constexpr Cache kCaches[] = {Cache::kCold, Cache::kWarm, Cache::kStale};

class AllocationFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!::kelv::testing::kCountsAllocations) {
      GTEST_SKIP() << "operator new belongs to the thread sanitizer here";
    }
    configure();
    clean_ = answers(*server_->registerClient("reference"));
  }

  // One configuration pass of the printer line.
  void configure() {
    const std::shared_ptr<cfg::IBuilder> builder =
        configuration_->createBuilder();
    ::kelv::examples::DeclarePrinterLine(*builder);
    builder->commit();
  }

  std::shared_ptr<iface::brel::IDetector> detector() {
    return iface::brel::ICatalog::GetCatalog()->getDetector();
  }

  // Everything `session` answers about the requests.
  static Answers answers(ch::IServerSession& session) {
    Answers a;
    a.names = session.getNames();
    a.values = session.getValues(Asked());
    for (const Request& r : Requests()) {
      a.plain.push_back(session.getContradictions(r.deliverSet));
      a.queried.push_back(session.getContradictions(r.deliverSet, r.queried));
      a.resolutions.push_back(
          session.resolveContradictions(r.deliverSet, r.queried));
    }
    return a;
  }

  // Runs `operation` of `session` on every request.
  static void run(Operation operation, ch::IServerSession& session) {
    if (operation == Operation::kGetNames) {
      session.getNames();
      return;
    }
    if (operation == Operation::kGetValues) {
      session.getValues(Asked());
      return;
    }
    for (const Request& r : Requests()) {
      switch (operation) {
        case Operation::kGetContradictions:
          session.getContradictions(r.deliverSet);
          break;
        case Operation::kGetQueriedContradictions:
          session.getContradictions(r.deliverSet, r.queried);
          break;
        default:
          session.resolveContradictions(r.deliverSet, r.queried);
          break;
      }
    }
  }

  // A new session whose resolve cache is in the state `cache`.
  std::shared_ptr<ch::IServerSession> sessionWith(Cache cache) {
    auto session = server_->registerClient("client");
    if (cache != Cache::kCold) {
      run(Operation::kResolve, *session);
    }
    if (cache == Cache::kStale) {
      configure();
    }
    return session;
  }

  // Lets the server's worker finish the list jobs of the clients made so
  // far, so that none of them takes the failing allocation of a run that is
  // not about registration.
  void settle() { CHServerTestPeer::Drain(*server_); }

  // Reports the number of failed runs, for the figures of the loop.
  static void record(const char* what, std::size_t runs) {
    std::cout << "[ allocation failures ] " << what << ": " << runs << "\n";
    RecordProperty(what, static_cast<int>(runs));
  }

  iface::brel::ScopedCatalog installed_{iface::brel::MakeReferenceCatalog()};
  std::shared_ptr<BuilderServer> configuration_ = BuilderServer::Construct();
  std::shared_ptr<CHServer> server_ = CHServer::Construct();
  Answers clean_;  // what every session answers on the line's rules
};

TEST_F(AllocationFailureTest, ConfigurationPass) {
  for (const auto mode : kModes) {
    SCOPED_TRACE(NameOf(mode));
    std::shared_ptr<iface::brel::IDetector> before;
    std::optional<ScopedLogCapture> capture;
    const std::size_t runs = ForEachAllocationFailure(
        mode,
        [&] {
          settle();
          before = detector();
          capture.emplace(2);
        },
        [&] { configure(); },
        [&](std::size_t n, bool failed) {
          SCOPED_TRACE(::testing::Message() << "allocation " << n);
          if (failed) {
            EXPECT_EQ(detector(), before);  // the old rules hold
          }
          EXPECT_THAT(capture->reports(), IsEmpty());
          capture.reset();
          configure();
          EXPECT_TRUE(answers(*server_->registerClient("after")) == clean_);
        });
    EXPECT_GT(runs, 0U);
    record(NameOf(mode), runs);
  }
}

// Every call of a pass that throws is repeated at once, as a provider that
// retries does: each declaration being all or nothing, the pass commits the
// same rules as one that never failed.
TEST_F(AllocationFailureTest, ConfigurationPassRepeatingEachFailedCall) {
  // Forwards to a builder, repeating a call that throws until it returns.
  class Retrying final : public cfg::IBuilder {
   public:
    explicit Retrying(std::shared_ptr<cfg::IBuilder> builder)
        : builder_(std::move(builder)) {}
    void createNumericAttribute(const std::string& name,
                                const cfg::Range& range) override {
      retry([&] { builder_->createNumericAttribute(name, range); });
    }
    void createSymbolicAttribute(const std::string& name,
                                 const cfg::SymbolList& symbols) override {
      retry([&] { builder_->createSymbolicAttribute(name, symbols); });
    }
    void setSymbolsEnabled(const std::string& name,
                           const cfg::SymbolList& symbols,
                           bool enabled) override {
      retry([&] { builder_->setSymbolsEnabled(name, symbols, enabled); });
    }
    void addContradiction(const std::vector<cfg::Predicate>& predicates,
                          cfg::ContradictionType type, const std::string& label,
                          const std::string& description) override {
      retry([&] {
        builder_->addContradiction(predicates, type, label, description);
      });
    }
    void commit() override {
      retry([&] { builder_->commit(); });
    }

   private:
    static void retry(const std::function<void()>& call) {
      for (;;) {
        try {
          call();
          return;
        } catch (const std::bad_alloc&) {  // only one allocation fails
        }
      }
    }
    std::shared_ptr<cfg::IBuilder> builder_;
  };

  std::optional<ScopedLogCapture> capture;
  std::shared_ptr<cfg::IBuilder> builder;
  const std::size_t runs = ForEachAllocationFailure(
      AllocationFailure::Mode::kNthOnly,
      [&] {
        settle();
        builder = configuration_->createBuilder();
        capture.emplace(2);
      },
      [&] {
        Retrying retrying(builder);
        ::kelv::examples::DeclarePrinterLine(retrying);
        retrying.commit();
      },
      [&](std::size_t n, bool) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        EXPECT_THAT(capture->reports(), IsEmpty());
        capture.reset();
        builder.reset();
        EXPECT_TRUE(answers(*server_->registerClient("after")) == clean_);
      });
  EXPECT_GT(runs, 0U);
  record("repeating each failed call", runs);
}

TEST_F(AllocationFailureTest, SessionOperations) {
  std::size_t total = 0;
  for (const auto mode : kModes) {
    for (const Cache cache : kCaches) {
      for (const Operation operation : kOperations) {
        SCOPED_TRACE(::testing::Message()
                     << NameOf(mode) << ", cache " << static_cast<int>(cache)
                     << ", operation " << static_cast<int>(operation));
        std::shared_ptr<ch::IServerSession> session;
        std::shared_ptr<iface::brel::IDetector> before;
        std::optional<ScopedLogCapture> capture;
        const std::size_t runs = ForEachAllocationFailure(
            mode,
            [&] {
              session = sessionWith(cache);
              settle();
              before = detector();
              capture.emplace(3);
            },
            [&] { run(operation, *session); },
            [&](std::size_t n, bool) {
              SCOPED_TRACE(::testing::Message() << "allocation " << n);
              EXPECT_EQ(detector(), before);
              EXPECT_THAT(capture->reports(), IsEmpty());
              capture.reset();
              // The same session answers as a clean one does.
              EXPECT_TRUE(answers(*session) == clean_);
            });
        EXPECT_GT(runs, 0U);
        total += runs;
      }
    }
  }
  record("session operations", total);
}

TEST_F(AllocationFailureTest, Registration) {
  // Clients that stay listed around the one that comes and goes: its remove
  // job must find it among them and leave them in their order.
  std::vector<std::shared_ptr<ch::IServerSession>> staying;
  for (const char* name : {"before", "client", "beside"}) {
    staying.push_back(server_->registerClient(name));
  }
  // What a clean registration traces, and what the server lists after it.
  std::vector<std::string> cleanTraces;
  CHServerTestPeer::Drain(*server_);  // the jobs of the set-up's clients
  {
    ScopedLogCapture capture(2);
    auto session = server_->registerClient("client");
    CHServerTestPeer::Drain(*server_);  // fixes the order of the traces
    session->unregisterClient();
    CHServerTestPeer::Drain(*server_);
    cleanTraces = capture.traces();
  }
  const auto listedBefore = CHServerTestPeer::Listed(*server_);

  for (const auto mode : kModes) {
    SCOPED_TRACE(NameOf(mode));
    std::shared_ptr<ch::IServerSession> session;
    bool unregistered = false;
    const auto before = detector();
    std::optional<ScopedLogCapture> capture;
    const std::size_t runs = ForEachAllocationFailure(
        mode,
        [&] {
          session.reset();
          unregistered = false;
          capture.emplace(2);
        },
        [&] {
          session = server_->registerClient("client");
          session->unregisterClient();
          unregistered = true;
        },
        [&](std::size_t n, bool) {
          SCOPED_TRACE(::testing::Message() << "allocation " << n);
          CHServerTestPeer::Drain(*server_);
          if (session != nullptr && !unregistered) {
            // Registered, and the unregistration failed before it posted
            // its job: the session is listed, and unregistering again
            // unlists it.
            auto listed = CHServerTestPeer::Listed(*server_);
            EXPECT_EQ(listed.size(), listedBefore.size() + 1);
            session->unregisterClient();
            CHServerTestPeer::Drain(*server_);
          }
          EXPECT_EQ(CHServerTestPeer::Listed(*server_), listedBefore);
          EXPECT_THAT(capture->reports(), IsEmpty());  // no "not found"
          EXPECT_EQ(detector(), before);
          capture.reset();

          ScopedLogCapture repeat(2);
          auto again = server_->registerClient("client");
          CHServerTestPeer::Drain(*server_);
          again->unregisterClient();
          CHServerTestPeer::Drain(*server_);
          EXPECT_EQ(repeat.traces(), cleanTraces);
          EXPECT_EQ(CHServerTestPeer::Listed(*server_), listedBefore);
        });
    EXPECT_GT(runs, 0U);
    record(NameOf(mode), runs);
  }
}

}  // namespace
}  // namespace kelv::dorvani::brel
