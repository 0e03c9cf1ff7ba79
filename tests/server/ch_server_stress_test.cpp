#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "brel_server.h"
#include "brel_serversession.h"
#include "ch_server_test_peer.h"
#include "iface/ch/chi.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

using iface::ch::IChi;
using iface::ch::IServerSession;
using iface::log::Entry;
using iface::log::ScopedLogCapture;
using ::testing::IsEmpty;

std::size_t CountTraces(const ScopedLogCapture& capture,
                        const std::string& function) {
  std::size_t count = 0;
  for (const Entry& entry : capture.entries()) {
    if (entry.kind == Entry::Kind::kTrace && entry.function == function) {
      ++count;
    }
  }
  return count;
}

// Clients on many threads register, unregister and let go of their
// sessions while the host registers and withdraws the server and takes and
// drops references to it. Afterwards exactly the sessions that were never
// unregistered are listed, each client's in its own posting order.
TEST(CHServerStressTest, ManyThreadsEndWithExactlyTheExpectedSessionsListed) {
  constexpr int kClients = 8;
  constexpr int kRounds = 200;
  ScopedLogCapture capture(2);
  auto server = CHServer::Construct();

  // Per client thread, in registration order.
  std::vector<std::vector<std::weak_ptr<IServerSession>>> stayListed(kClients);
  std::vector<std::vector<std::weak_ptr<IServerSession>>> dropped(kClients);
  std::vector<std::vector<std::shared_ptr<IServerSession>>> kept(kClients);

  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int r = 0; r < kRounds; ++r) {
        auto session = server->registerClient(std::to_string(t) + "/" +
                                              std::to_string(r) + "%s");
        switch (r % 4) {
          case 0:  // unregistered and released at once
            session->unregisterClient();
            break;
          case 1:  // released while listed
            stayListed[t].push_back(session);
            dropped[t].push_back(session);
            break;
          case 2:  // kept and listed
            stayListed[t].push_back(session);
            kept[t].push_back(session);
            break;
          default:  // kept, but unregistered
            session->unregisterClient();
            kept[t].push_back(session);
            break;
        }
      }
    });
  }
  threads.emplace_back([&] {
    while (!go.load()) std::this_thread::yield();
    for (int r = 0; r < kRounds; ++r) {
      server->registerServer();
      if (std::shared_ptr<IChi> registered = IChi::GetRegisteredServer()) {
        registered->registerClient("host")->unregisterClient();
      }
      server->unregisterServer();
    }
  });
  go.store(true);
  for (std::thread& thread : threads) thread.join();

  // Which client posted each expected session, and in which position.
  std::map<const IServerSession*, std::pair<int, std::size_t>> expected;
  for (int t = 0; t < kClients; ++t) {
    for (std::size_t i = 0; i < stayListed[t].size(); ++i) {
      const std::shared_ptr<IServerSession> session = stayListed[t][i].lock();
      ASSERT_NE(session, nullptr) << "a listed session was released";
      expected.emplace(session.get(), std::make_pair(t, i));
    }
  }
  {
    const auto listed = CHServerTestPeer::Listed(*server);
    ASSERT_EQ(listed.size(), expected.size());
    std::vector<std::size_t> next(kClients, 0);  // per client: next position
    for (const auto& session : listed) {
      const auto found = expected.find(session.get());
      ASSERT_NE(found, expected.end()) << session->getClientName();
      const auto [t, position] = found->second;
      EXPECT_EQ(position, next[t]) << session->getClientName();
      next[t] = position + 1;
    }
  }

  const std::size_t registered = kClients * kRounds + kRounds;
  const std::size_t unregistered = kClients * kRounds / 2 + kRounds;
  EXPECT_EQ(
      CountTraces(capture, "kelv::dorvani::brel::CHServer::addServerSession"),
      registered);
  EXPECT_EQ(CountTraces(capture,
                        "kelv::dorvani::brel::CHServer::removeServerSession"),
            unregistered);
  EXPECT_THAT(capture.reports(), IsEmpty());

  // The list held the sessions their clients let go, until now.
  server.reset();
  for (const auto& sessions : dropped) {
    for (const auto& session : sessions) EXPECT_TRUE(session.expired());
  }
}

}  // namespace
}  // namespace kelv::dorvani::brel
