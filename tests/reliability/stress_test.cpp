// Clients that come and go beside many long-lived sessions, on several
// threads, while a configuration provider commits rule sets in turn; every
// answer is compared with what one thread alone gets from the rules that
// were in force during the call. At the end the server's worker must drain
// what the clients left within a bound, and the list must hold exactly the
// long-lived sessions, in their order; then those leave too.
//
// The length and the load come from the environment, so that the same test
// runs briefly in every build (the defaults: 2 s, 10,000 long-lived
// sessions, 4 client threads) and for as long as wanted by hand, with
// BREL_STRESS_SECONDS, BREL_STRESS_LISTED and BREL_STRESS_CLIENTS set for
// the program (the README gives the command).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "brel_builder_server.h"
#include "brel_server.h"
#include "brel_serversession.h"
#include "ch_server_test_peer.h"
#include "configure.h"
#include "generator.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/chi.h"
#include "iface/ch/records.h"
#include "iface/log/log_capture.h"
#include "vocabulary.h"

namespace kelv::dorvani::brel {
namespace {

namespace ch = ::kelv::iface::ch;
using ::kelv::iface::log::ScopedLogCapture;
using ::testing::IsEmpty;
using Clock = std::chrono::steady_clock;

// How long the worker may take to run what is queued once the clients have
// stopped: far more than it needs, so that only a worker that falls behind
// without end (or hangs) fails.
constexpr auto kDrainBound = std::chrono::seconds(30);

long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 ? value : fallback;
}

// One request a client makes; each is asked in every way a session offers.
enum class Ask { kNames, kValues, kPlain, kQueried, kResolve };
constexpr Ask kAsks[] = {Ask::kNames, Ask::kValues, Ask::kPlain, Ask::kQueried,
                         Ask::kResolve};

// Everything a session answers about one deliver set.
struct Answers {
  std::vector<std::string> names;
  ch::DeliverSetValues values;
  std::vector<ch::Contradiction> plain;
  std::vector<ch::Contradiction> queried;
  ch::DeliverSet resolution;
};

// The attributes whose allowed values a client asks for.
ch::DeliverSetAttributes Asked() {
  ch::DeliverSetAttributes asked;
  asked.setOutputLocation(true);
  asked.setStaple(true);
  asked.setMediaWeight(true);
  asked.setPlexity(true);
  return asked;
}

// What `session` answers to `ask` about `request`: the one field of the
// answers the ask fills.
Answers Answer(ch::IServerSession& session, Ask ask,
               const workbench::Records& request) {
  Answers got;
  switch (ask) {
    case Ask::kNames:
      got.names = session.getNames();
      break;
    case Ask::kValues:
      got.values = session.getValues(Asked());
      break;
    case Ask::kPlain:
      got.plain = session.getContradictions(request.deliverSet);
      break;
    case Ask::kQueried:
      got.queried =
          session.getContradictions(request.deliverSet, request.queried);
      break;
    case Ask::kResolve:
      got.resolution =
          session.resolveContradictions(request.deliverSet, request.queried);
      break;
  }
  return got;
}

// Whether the field that `ask` fills is the same in both.
bool SameAnswer(Ask ask, const Answers& got, const Answers& expected) {
  switch (ask) {
    case Ask::kNames:
      return got.names == expected.names;
    case Ask::kValues:
      return got.values == expected.values;
    case Ask::kPlain:
      return got.plain == expected.plain;
    case Ask::kQueried:
      return got.queried == expected.queried;
    case Ask::kResolve:
      return got.resolution == expected.resolution;
  }
  return false;
}

// One generated rule set in three variants (all rules, every other one, the
// first half), the deliver sets generated for it, and what one session
// answers about each of them under each variant, alone on a catalog.
struct Reference {
  workbench::RuleSet rules;
  std::vector<std::vector<bool>> variants;
  std::vector<workbench::Records> requests;
  std::vector<std::vector<Answers>> answers;  // [variant][request]
};

Reference MakeReference() {
  Reference reference;
  workbench::Generated generated = workbench::Generate(
      {.contradictions = 64, .seed = 21, .mix = workbench::Mix::kMixed});
  reference.rules = std::move(generated.rules);
  const std::size_t count = reference.rules.contradictions.size();
  std::vector<bool> all(count, true);
  std::vector<bool> everyOther(count, false);
  std::vector<bool> firstHalf(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    everyOther[i] = i % 2 == 0;
    firstHalf[i] = i < count / 2;
  }
  reference.variants = {all, everyOther, firstHalf};
  for (const workbench::DeliverSetEntry& entry : generated.job.deliverSets) {
    reference.requests.push_back(workbench::ToRecords(entry));
  }
  for (const std::vector<bool>& keep : reference.variants) {
    const iface::brel::ScopedCatalog installed(
        iface::brel::ReferenceCatalog::Create());
    workbench::Configure(reference.rules,
                         *BuilderServer::Construct()->createBuilder(), keep);
    const auto session = std::make_shared<CHServerSession>("alone", nullptr);
    std::vector<Answers>& answers = reference.answers.emplace_back();
    for (const workbench::Records& request : reference.requests) {
      answers.push_back(
          {session->getNames(), session->getValues(Asked()),
           session->getContradictions(request.deliverSet),
           session->getContradictions(request.deliverSet, request.queried),
           session->resolveContradictions(request.deliverSet,
                                          request.queried)});
    }
  }
  return reference;
}

// Runs every job posted to `server` before the call, waiting at most
// `bound`; returns how long it took, or nothing when the bound passed.
std::optional<Clock::duration> DrainWithin(CHServer& server,
                                           Clock::duration bound) {
  const auto start = Clock::now();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> drained = done->get_future();
  CHServerTestPeer::Post(server, [done] { done->set_value(); });
  if (drained.wait_for(bound) != std::future_status::ready) {
    return std::nullopt;
  }
  return Clock::now() - start;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

TEST(StressTest, ClientsComeAndGoWhileRulesChangeAndTheWorkerKeepsUp) {
  const auto seconds = FromEnvironment("BREL_STRESS_SECONDS", 2);
  const auto listed =
      static_cast<std::size_t>(FromEnvironment("BREL_STRESS_LISTED", 10000));
  const auto clients =
      static_cast<int>(FromEnvironment("BREL_STRESS_CLIENTS", 4));
  ScopedLogCapture capture(0);  // reports only; none is expected
  const Reference reference = MakeReference();
  const std::size_t variants = reference.variants.size();
  {
    // The variants answer differently, so that an answer from the wrong
    // rules shows.
    std::size_t differing = 0;
    for (std::size_t r = 0; r < reference.requests.size(); ++r) {
      differing +=
          reference.answers[0][r].plain != reference.answers[1][r].plain ||
                  reference.answers[0][r].resolution !=
                      reference.answers[2][r].resolution
              ? 1
              : 0;
    }
    ASSERT_GT(differing, reference.requests.size() / 4);
  }

  // The catalog the provider commits into: variant `m % variants` is in
  // force once commit m is done; `started` and `done` tell which commits a
  // call may have seen.
  const iface::brel::ScopedCatalog installed(
      iface::brel::ReferenceCatalog::Create());
  const auto provider = BuilderServer::Construct();
  const auto commit = [&](std::int64_t m) {
    workbench::Configure(reference.rules, *provider->createBuilder(),
                         reference.variants[m % variants]);
  };
  std::atomic<std::int64_t> started{0};
  std::atomic<std::int64_t> done{0};
  commit(0);

  const auto server = CHServer::Construct();
  std::vector<std::shared_ptr<ch::IServerSession>> longLived;
  for (std::size_t i = 0; i < listed; ++i) {
    longLived.push_back(
        server->registerClient("long-lived " + std::to_string(i)));
  }
  ASSERT_TRUE(DrainWithin(*server, kDrainBound).has_value());

  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> compared{0};
  std::atomic<std::int64_t> unconstrained{0};  // every variant was possible
  std::atomic<std::int64_t> registrations{0};
  std::atomic<std::int64_t> mismatches{0};
  std::mutex firstMutex;
  std::string first;  // the first mismatch, described

  std::thread committer([&] {
    for (std::int64_t m = 1; !stop.load(); ++m) {
      started.store(m);
      commit(m);
      done.store(m);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<std::uint32_t>(t) + 1);
      std::int64_t n = 0;
      while (!stop.load()) {
        // Half the time a new client that asks a little and leaves, half
        // the time one of the long-lived sessions, shared with the others.
        const bool fresh = random() % 2 == 0 || longLived.empty();
        std::shared_ptr<ch::IServerSession> session =
            fresh ? server->registerClient("client " + std::to_string(t) + "/" +
                                           std::to_string(n++) + " %s")
                  : longLived[random() % longLived.size()];
        if (fresh) registrations.fetch_add(1);
        const int asks = static_cast<int>(random() % 4);
        for (int a = 0; a < asks; ++a) {
          const std::size_t r = random() % reference.requests.size();
          const Ask ask = kAsks[random() % std::size(kAsks)];
          // The answer must be that of a variant in force at some moment of
          // the call: one committed by commit `before` to `after`.
          const std::int64_t before = done.load();
          const Answers got = Answer(*session, ask, reference.requests[r]);
          const std::int64_t after = started.load();
          if (after - before + 1 >= static_cast<std::int64_t>(variants)) {
            unconstrained.fetch_add(1);
          }
          bool matched = false;
          for (std::int64_t m = before; m <= after && !matched; ++m) {
            matched = SameAnswer(ask, got, reference.answers[m % variants][r]);
          }
          compared.fetch_add(1);
          if (!matched) {
            mismatches.fetch_add(1);
            const std::lock_guard lock(firstMutex);
            if (first.empty()) {
              first = "request " + std::to_string(r) + ", ask " +
                      std::to_string(static_cast<int>(ask)) + ", commits " +
                      std::to_string(before) + " to " + std::to_string(after);
            }
          }
        }
        if (fresh) session->unregisterClient();
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  committer.join();

  // The clients are gone: what they left on the worker drains in bounds,
  // and only the long-lived sessions stay listed, in their order.
  const std::optional<Clock::duration> drained =
      DrainWithin(*server, kDrainBound);
  ASSERT_TRUE(drained.has_value()) << "the worker did not drain in time";
  {
    const auto sessions = CHServerTestPeer::Listed(*server);
    ASSERT_EQ(sessions.size(), longLived.size());
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      ASSERT_EQ(sessions[i].get(), longLived[i].get()) << "position " << i;
    }
  }
  // Then the long-lived sessions leave too, in an order of their own.
  std::shuffle(longLived.begin(), longLived.end(), std::mt19937(5));
  for (const auto& session : longLived) session->unregisterClient();
  const std::optional<Clock::duration> emptied =
      DrainWithin(*server, kDrainBound);
  ASSERT_TRUE(emptied.has_value()) << "the worker did not drain in time";
  EXPECT_THAT(CHServerTestPeer::Listed(*server), IsEmpty());

  EXPECT_EQ(mismatches.load(), 0) << "first: " << first;
  EXPECT_GT(compared.load(), 0);
  EXPECT_GT(done.load(), 0);  // rules changed while clients asked
  EXPECT_THAT(capture.reports(), IsEmpty());
  std::cout << "[ stress ] " << seconds << " s, " << clients << " clients, "
            << listed << " long-lived sessions: " << compared.load()
            << " answers compared (" << unconstrained.load()
            << " while every variant was possible), " << registrations.load()
            << " registrations, " << done.load() << " commits; drained in "
            << Milliseconds(*drained) << " ms, emptied in "
            << Milliseconds(*emptied) << " ms\n";
}

}  // namespace
}  // namespace kelv::dorvani::brel
