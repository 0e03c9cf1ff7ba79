#include "brel_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "brel_mocks.h"
#include "brel_serversession.h"
#include "ch_server_test_peer.h"
#include "iface/ao/active_object.h"
#include "iface/brel/catalog.h"
#include "iface/ch/chi.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {

namespace {

using iface::ch::IChi;
using iface::ch::IServerSession;
using iface::log::Entry;
using iface::log::ScopedLogCapture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr const char* kServerFile = "brel_server.cpp";
constexpr const char* kSessionFile = "brel_serversession.cpp";

// (function, text) of every trace captured, in arrival order.
std::vector<std::pair<std::string, std::string>> TracesOf(
    const ScopedLogCapture& capture) {
  std::vector<std::pair<std::string, std::string>> traces;
  for (const Entry& entry : capture.entries()) {
    if (entry.kind == Entry::Kind::kTrace) {
      traces.emplace_back(entry.function, entry.text);
    }
  }
  return traces;
}

// Waits, boundedly, for something another thread does.
bool Eventually(const std::function<bool()>& done) {
  // The steady clock keeps the 20 second limit independent of changes to the wall time. The limit
  // only bounds a failing run, as the loop ends within about a millisecond of the condition
  // becoming true.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One step of a client scenario.
struct Op {
  enum Kind {
    kRegister,
    kUnregister,
    kDrop,
    kRegisterServer,
    kUnregisterServer
  };
  Kind kind;
  std::string name;  // kRegister
  // Counts the registrations of the whole scenario from 0, so after Register("first") and
  // Register("last") the last one is client 1. Dropping a client does not renumber the others.
  int client = 0;    // kUnregister, kDrop: index in registration order
};
Op Register(std::string name) { return {Op::kRegister, std::move(name)}; }
Op Unregister(int client) { return {Op::kUnregister, {}, client}; }
Op Drop(int client) { return {Op::kDrop, {}, client}; }
Op RegisterServer() { return {Op::kRegisterServer, {}}; }
Op UnregisterServer() { return {Op::kUnregisterServer, {}}; }

// Runs scenarios against one server and remembers each client's session twice: as the owning
// pointer the client would hold, and as a bare address that still identifies the session after the
// client let go.
class CHServerTest : public ::testing::Test {
 protected:
  // Steps run on the calling thread, but the list changes they cause happen later on the worker.
  // Clients accumulate over several calls within a test. An index that was never registered throws
  // from at(), and a dropped client must not be unregistered afterwards, because its pointer is
  // empty.
  void Run(const std::vector<Op>& ops) {
    for (const Op& op : ops) {
      switch (op.kind) {
        case Op::kRegister:
          clients_.push_back(server_->registerClient(op.name));
          // Appended together with clients_, so one index finds the same session in both.
          ids_.push_back(clients_.back().get());
          break;
        case Op::kUnregister:
          clients_.at(op.client)->unregisterClient();
          break;
        case Op::kDrop:
          // Empties the slot instead of erasing it, which keeps later indices valid.
          clients_.at(op.client).reset();
          break;
        case Op::kRegisterServer:
          server_->registerServer();
          break;
        case Op::kUnregisterServer:
          server_->unregisterServer();
          break;
      }
    }
  }

  // The listed sessions, once every job posted so far has run.
  std::vector<const IServerSession*> Listed() {
    std::vector<const IServerSession*> listed;
    // The owning pointers from the peer last only for this loop, so the returned addresses do not
    // prolong a session's life.
    for (const auto& session : CHServerTestPeer::Listed(*server_)) {
      listed.push_back(session.get());
    }
    return listed;
  }

  // The sessions of the clients `indices`, in that order.
  std::vector<const IServerSession*> Ids(const std::vector<int>& indices) {
    std::vector<const IServerSession*> ids;
    for (const int i : indices) ids.push_back(ids_.at(i));
    return ids;
  }

  std::shared_ptr<CHServer> server_ = CHServer::Construct();
  std::vector<std::shared_ptr<IServerSession>> clients_;
  std::vector<const IServerSession*> ids_;  // compared, never dereferenced
};

TEST_F(CHServerTest, JobsListAndUnlistSessionsInPostingOrder) {
  struct Case {
    const char* title;
    std::vector<Op> ops;
    std::vector<int> listed;  // clients, in list order
    std::vector<std::string> reports;
  };
  // In the double unregister case the list goes from 0, 1, 2 to 0, 2 with the first removal. The
  // second removal finds nothing, reports the name and leaves the list alone. The twin case shows
  // that sessions are matched by identity: removing client 0 leaves client 1, although the names
  // are equal.
  const Case cases[] = {
      {"equal names give independent sessions",
       {Register("twin"), Register("twin"), Unregister(0)},
       {1},
       {}},
      {"double unregister reports once and keeps the others in order",
       {Register("first"), Register("100%s%n"), Register("last"), Unregister(1),
        Unregister(1)},
       {0, 2},
       {"ServerSession for client (100%s%n) not found"}},
      {"unregister right after register: add runs before remove",
       {Register("quick"), Unregister(0)},
       {},
       {}},
      {"unregister twice right after register",
       {Register("twice"), Unregister(0), Unregister(0)},
       {},
       {"ServerSession for client (twice) not found"}},
      {"a dropped session stays listed",
       {Register("gone"), Register("kept"), Drop(0)},
       {0, 1},
       {}},
      {"registerClient works after unregisterServer",
       {RegisterServer(), UnregisterServer(), Register("late")},
       {0},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A new server and empty client lists make the indices of each case start at 0 again.
    server_ = CHServer::Construct();
    clients_.clear();
    ids_.clear();
    ScopedLogCapture capture;
    Run(c.ops);
    // Must come before the reports are read: fetching the list waits for the posted jobs, and
    // those jobs write the reports.
    EXPECT_EQ(Listed(), Ids(c.listed));
    EXPECT_EQ(capture.reports(), c.reports);
  }
}

TEST_F(CHServerTest, NotFoundReportInsertsTheClientNameAsPlainText) {
  ScopedLogCapture capture(0);
  // The first unregister removes the session silently; only the second one, which finds nothing,
  // produces the report compared below.
  Run({Register("%s%n%x%%) evil ("), Unregister(0), Unregister(0)});
  CHServerTestPeer::Drain(*server_);

  Entry expected;
  expected.kind = Entry::Kind::kReport;
  expected.severity = 1;
  expected.code = 11504;
  expected.file = kServerFile;
  expected.function = "kelv::dorvani::brel::CHServer::removeServerSession";
  expected.component = "BREL";
  expected.text = "ServerSession for client (%s%n%x%%) evil () not found";
  const std::vector<Entry> entries = capture.entries();
  ASSERT_EQ(entries.size(), 1u);
  // Taken from the actual entry so that edits to the server's source do not break the comparison;
  // the last check only asks for a positive line.
  expected.line = entries[0].line;
  EXPECT_EQ(entries[0], expected);
  EXPECT_GT(entries[0].line, 0);
}

TEST_F(CHServerTest, ReportsAndTracesCarryTheWholeClientName) {
  // The explicit length keeps the NUL in the middle. The visible characters and that NUL make 12,
  // and the 13th is the literal's own terminator, so the name also ends in a NUL. Text handled as
  // a C string would stop after "head".
  const std::string name("head\0tail%s\x1b", 13);
  ScopedLogCapture capture(2);
  Run({Register(name), Unregister(0), Unregister(0)});
  CHServerTestPeer::Drain(*server_);
  EXPECT_THAT(capture.reports(),
              ElementsAre("ServerSession for client (" + name + ") not found"));
  const std::vector<std::string> traces = capture.traces();
  for (const char* step : {"registerClient", "addServerSession",
                           "removeServerSession", "removeServerSession"}) {
    const std::string expected =
        "Client (" + name + "): CHServer::" + std::string(step);
    // Both unregister calls run a remove job, and each job traces its step whether or not it finds
    // the session, hence 2 for removal and 1 for the other steps.
    EXPECT_EQ(std::count(traces.begin(), traces.end(), expected),
              std::string_view(step) == "removeServerSession" ? 2 : 1)
        << step;
  }
}

TEST_F(CHServerTest, TracesEveryStepAtItsLevel) {
  const std::string name = "c%s";
  // In the order the steps below produce them. Entries 3 and 6, the calls a client makes itself,
  // already appear at level 1; the rest need level 2, and level 3 adds nothing.
  const std::vector<std::pair<std::string, std::string>> all = {
      {"kelv::dorvani::brel::CHServer::Construct", "Construct"},
      {"kelv::dorvani::brel::CHServer::CHServer", ""},
      {"kelv::dorvani::brel::CHServer::registerServer", ""},
      {"kelv::dorvani::brel::CHServer::registerClient",
       "Client (c%s): CHServer::registerClient"},
      {"kelv::dorvani::brel::CHServerSession::CHServerSession", ""},
      {"kelv::dorvani::brel::CHServer::addServerSession",
       "Client (c%s): CHServer::addServerSession"},
      {"kelv::dorvani::brel::CHServerSession::unregisterClient",
       "unregisterClient"},
      {"kelv::dorvani::brel::CHServer::removeServerSession",
       "Client (c%s): CHServer::removeServerSession"},
      {"kelv::dorvani::brel::CHServer::unregisterServer", ""},
  };
  struct Case {
    int level;
    std::vector<std::pair<std::string, std::string>> traces;
  };
  const Case cases[] = {
      {0, {}},
      {1, {all[3], all[6]}},
      {2, all},
      {3, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "trace level " << c.level);
    ScopedLogCapture capture(c.level);
    {
      // Created after the capture starts, so that the construction traces are included. The block
      // also ends the server and session before the comparison, which would therefore show any
      // trace written on destruction.
      auto server = CHServer::Construct();
      server->registerServer();
      auto session = server->registerClient(name);
      CHServerTestPeer::Drain(*server);  // fixes the order of the job traces
      session->unregisterClient();
      CHServerTestPeer::Drain(*server);
      server->unregisterServer();
    }
    EXPECT_THAT(TracesOf(capture), ElementsAreArray(c.traces));
    for (const Entry& entry : capture.entries()) {
      EXPECT_EQ(entry.component, "BREL");
      // The trailing colons matter: "CHServerSession::" does not occur in
      // "CHServer::addServerSession", so server functions are not mistaken for session functions.
      const bool session =
          entry.function.find("CHServerSession::") != std::string::npos;
      EXPECT_EQ(entry.file, session ? kSessionFile : kServerFile);
    }
    EXPECT_THAT(capture.reports(), IsEmpty());
  }
}

TEST_F(CHServerTest, RegistrationHandsTheHostTheServerUntilWithdrawn) {
  std::weak_ptr<CHServer> watch = server_;
  server_->registerServer();
  server_->registerServer();  // may be called again
  EXPECT_EQ(IChi::GetRegisteredServer().get(), server_.get());

  server_.reset();  // the host's registration keeps it alive
  ASSERT_FALSE(watch.expired());
  auto session = IChi::GetRegisteredServer()->registerClient("via host");
  // Without this wait a pending add job could still own the server when the test expects it to be
  // gone.
  CHServerTestPeer::Drain(*watch.lock());  // the add job holds it too
  // The temporary pointer from lock() keeps the server alive during its own withdrawal. It is
  // released at the end of this statement, so the expiry can be checked without waiting.
  watch.lock()->unregisterServer();
  EXPECT_EQ(IChi::GetRegisteredServer(), nullptr);
  EXPECT_TRUE(watch.expired());

  session->unregisterClient();  // the server is gone: nothing to unlist from
}

TEST_F(CHServerTest, OperationsOfAnUnownedServerThrowBadWeakPtr) {
  struct Case {
    const char* title;
    std::function<void(CHServer&)> call;
  };
  // Makes a new session per call. It needs no callback, because none of the calls below
  // unregisters it.
  const auto session = [] {
    return std::make_shared<CHServerSession>("x", nullptr);
  };
  const Case cases[] = {
      {"registerServer", [](CHServer& s) { s.registerServer(); }},
      {"registerClient", [](CHServer& s) { s.registerClient("x"); }},
      {"addServerSession", [&](CHServer& s) { s.addServerSession(session()); }},
      {"removeServerSession",
       [&](CHServer& s) { s.removeServerSession(session()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ScopedLogCapture capture(0);
    // No shared pointer owns this server, so it cannot obtain one to itself, which the
    // registration and the list jobs need. The checks after the throw make sure that nothing was
    // half done: no session listed, no report written and no server registered with the host.
    CHServer unowned;
    EXPECT_THROW(c.call(unowned), std::bad_weak_ptr);
    EXPECT_THAT(CHServerTestPeer::Listed(unowned), IsEmpty());
    EXPECT_THAT(capture.reports(), IsEmpty());  // no remove job ran
    EXPECT_EQ(IChi::GetRegisteredServer(), nullptr);
  }
}

TEST_F(CHServerTest, HoldsTheCatalogWithoutCallingIt) {
  auto catalog = kelv::testing::MakeStrict<kelv::testing::MockCatalog>();
  const std::weak_ptr<iface::brel::ICatalog> watch = catalog;
  std::optional<iface::brel::ScopedCatalog> installed;
  installed.emplace(std::move(catalog));
  // The fixture's own server was built before the catalog was installed, so a new one is needed to
  // pick it up.
  server_ = CHServer::Construct();
  Run({Register("a")});
  installed.reset();  // only the server and the session hold it now
  EXPECT_FALSE(watch.expired());

  // Unregistering and dropping the client removes the session as a possible holder. Once the jobs
  // have drained, the server alone must account for the catalog still being alive.
  Run({Unregister(0), Drop(0)});
  CHServerTestPeer::Drain(*server_);
  EXPECT_FALSE(watch.expired());
  server_.reset();
  EXPECT_TRUE(watch.expired());  // a strict double: no call was made on it
}

TEST_F(CHServerTest, DroppedSessionLivesUntilTheServerIsDestroyed) {
  Run({Register("dropped")});
  const std::weak_ptr<IServerSession> watch = clients_[0];
  Run({Drop(0)});
  // Lets the add job finish, so that it is the list that holds the session and not the job. It
  // also leaves the test with the only reference to the server, which the reset below relies on.
  CHServerTestPeer::Drain(*server_);
  EXPECT_FALSE(watch.expired());
  server_.reset();
  EXPECT_TRUE(watch.expired());
}

TEST_F(CHServerTest, SessionUnregisteringAfterTheServerIsGoneDoesNothing) {
  Run({Register("outlives")});
  const std::weak_ptr<CHServer> watch = server_;
  // A pending add job would still own the server, and the reset below would then not destroy it.
  CHServerTestPeer::Drain(*server_);
  server_.reset();
  ASSERT_TRUE(watch.expired());

  // Starts after the server is gone, so the two traces come from the session's own calls. No
  // report follows, since no remove job exists to miss the session.
  ScopedLogCapture capture(2);
  clients_[0]->unregisterClient();
  clients_[0]->unregisterClient();
  EXPECT_THAT(capture.traces(),
              ElementsAre("unregisterClient", "unregisterClient"));
  EXPECT_THAT(capture.reports(), IsEmpty());
}

TEST_F(CHServerTest, LastReferenceReleasedByAJobDestroysTheServerOnItsWorker) {
  // Client 0 lets go of a session that stays listed, so the list becomes its only owner. Client 1
  // keeps a session that is no longer listed.
  Run({Register("listed"), Drop(0)});
  Run({Register("unlisting"), Unregister(1)});
  const std::weak_ptr<CHServer> watch = server_;
  std::weak_ptr<CHServerSession> listed;  // the session its client let go
  {
    // The block releases these owning pointers. Kept any longer, they would prevent the listed
    // session from expiring with the server.
    const auto sessions = CHServerTestPeer::Listed(*server_);
    ASSERT_EQ(sessions.size(), 1u);
    listed = sessions[0];
  }

  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  // The job owns a copy of the server pointer and blocks the worker, so the test can give up its
  // own reference first and leave the last one to the worker.
  CHServerTestPeer::Post(*server_,
                         [server = server_, opened] { opened.wait(); });
  server_.reset();  // the gate job holds the last reference now
  ASSERT_FALSE(watch.expired());
  ScopedLogCapture capture;
  gate.set_value();

  // Discarding the job destroys the server, its active object and the
  // sessions it listed, all on the worker: it must neither wait for itself
  // nor end the process.
  EXPECT_TRUE(Eventually([&] { return listed.expired(); }));
  // Needs no wait of its own: a weak pointer expires before the object's destructor runs, and the
  // listed session is only released in the course of that destruction.
  EXPECT_TRUE(watch.expired());
  EXPECT_THAT(capture.reports(), IsEmpty());

  // The client that unregistered still holds a working session.
  clients_[1]->unregisterClient();
}

// The list jobs run on the worker, where a failure reaches no caller: they
// must not fail once posted. With every allocation on the worker failing from
// just before the job on, the add job still lists the session and the
// remove job still unlists it; only their traces are lost. Beside 32 listed
// sessions the add job has to grow the list's index (it doubles when the
// entries outnumber its chains), and cannot: the session is listed all the
// same, after the others, and found again by its remove job.
TEST(CHServerListJobsTest, PostedListJobsHoldWithoutMemoryOnTheWorker) {
  if (!kelv::testing::kCountsAllocations) {
    GTEST_SKIP() << "operator new belongs to the thread sanitizer here";
  }
  using kelv::testing::AllocationFailure;
  for (const std::size_t neighbours : {0U, 32U}) {
    for (const bool add : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << (add ? "add job" : "remove job") << " beside "
                   << neighbours << " listed sessions");
      ScopedLogCapture capture(2);
      const auto server = CHServer::Construct();
      std::shared_ptr<IServerSession> session;
      if (!add) session = server->registerClient("leaving");
      std::vector<std::shared_ptr<IServerSession>> others;
      for (std::size_t i = 0; i < neighbours; ++i) {
        others.push_back(server->registerClient("neighbour"));
      }
      CHServerTestPeer::Drain(*server);

      std::promise<void> gate;
      std::shared_future<void> opened = gate.get_future().share();
      std::optional<AllocationFailure> failure;  // armed on the worker only
      std::atomic<bool> disarmed{false};
      std::size_t failures = 0;
      CHServerTestPeer::Post(*server, [opened] { opened.wait(); });
      CHServerTestPeer::Post(*server, [&failure] {
        failure.emplace(1, AllocationFailure::Mode::kFromNthOn);
      });
      if (add) {
        session = server->registerClient("joining");
      } else {
        session->unregisterClient();
      }
      CHServerTestPeer::Post(*server, [&failure, &disarmed, &failures] {
        failures = failure->failures();
        failure.reset();
        disarmed = true;
      });
      capture.clear();
      gate.set_value();
      while (!disarmed) std::this_thread::yield();  // allocates nothing
      EXPECT_GT(failures, 0U);  // the trace, at least, found no memory

      std::vector<const IServerSession*> expected;
      for (const auto& other : others) expected.push_back(other.get());
      if (add) expected.push_back(session.get());
      std::vector<const IServerSession*> listed;
      for (const auto& entry : CHServerTestPeer::Listed(*server)) {
        listed.push_back(entry.get());
      }
      EXPECT_EQ(listed, expected);
      if (add) {
        session->unregisterClient();  // found: no report
        expected.pop_back();
        EXPECT_EQ(CHServerTestPeer::Listed(*server).size(), expected.size());
      }
      EXPECT_THAT(capture.reports(), IsEmpty());
    }
  }
}

// As a host's main returns: the client unregisters and the host drops the
// server while the remove job, which holds the last reference, waits. The
// server then ends on its worker; joining the workers waits for the job,
// trace included, and leaves no thread running.
TEST(CHServerShutdownTest, JoiningTheWorkersWaitsForTheLastRemoveJob) {
  // Ends workers left over from earlier tests, so that the counts below refer to this server's
  // worker only.
  ASSERT_TRUE(iface::ao::JoinWorkers());
  ScopedLogCapture capture(2);
  auto server = CHServer::Construct();
  auto session = server->registerClient("last");
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  // Blocks the worker ahead of the remove job. This job captures only the gate and not the server,
  // so the reference that survives the resets belongs to the remove job.
  CHServerTestPeer::Post(*server, [opened] { opened.wait(); });
  session->unregisterClient();
  const std::weak_ptr<CHServer> watch = server;
  session.reset();
  server.reset();
  EXPECT_FALSE(watch.expired());  // held by the remove job
  EXPECT_EQ(iface::ao::WorkerCount(), 1u);
  // Opened before joining, because the join waits for the worker and the worker waits for the
  // gate.
  gate.set_value();

  ASSERT_TRUE(iface::ao::JoinWorkers());
  EXPECT_EQ(iface::ao::WorkerCount(), 0u);
  // Can be checked directly, since the joined worker has already discarded the job and with it the
  // last reference.
  EXPECT_TRUE(watch.expired());
  EXPECT_THAT(capture.traces(),
              Contains("Client (last): CHServer::removeServerSession"));
  EXPECT_THAT(capture.reports(), IsEmpty());
}

}  // namespace
}  // namespace kelv::dorvani::brel
