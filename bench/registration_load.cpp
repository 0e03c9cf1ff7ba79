// Registration under load: short-lived clients register and unregister with
// a contradiction-handling server while 10,000 or 100,000 long-lived
// sessions stay listed, and the server's worker has to keep up.
//
// The clients. A client holds up to eight sessions at a time and, on each
// iteration, unregisters and drops a random one of them (a slot may be
// empty) and registers a new one in its place, so that sessions leave the
// list in an order of their own, not only from its end; names are
// generated, of 1 to 40 bytes. Each size has its own server, made once for
// the program, whose long-lived sessions have generated names too.
//
// BM_ComeAndGo/listed:<n>/iterations:<i>/real_time/threads:<t>: t client
// threads make i registrations each while the worker runs the list jobs as
// they come. The time is the clients' own, per iteration (one registration,
// and one unregistration but for the first few). Counters:
//   drain_ms   how long the worker still needed, once the last client had
//              stopped, to run every list job posted (a marker session's
//              jobs, posted after all others, run last);
//   worker_us  from the clients' start until the worker had drained, per
//              registration;
//   allocs     per iteration, of a client thread.
//
// BM_DrainBacklog/listed:<n> (n also 0 and 1,000, for the floor): the
// worker is held while one client makes
// 20,000 registrations, so that all 40,000 list jobs are queued when it
// stops (as when clients outpace the worker); the time is that of the
// worker draining them, from the release to the last job. Counters:
// "ns_per_pair" (the drain over 20,000), "worker_allocs" (allocations of
// the worker per registration and unregistration).
//
// `bench_registration_load --smoke` (first argument) runs each at its
// smallest lists only, with fewer registrations.
//
// Both report "cores" (the machine's) and "usable" (those the program may
// run on, as taskset leaves it).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "brel_server.h"
#include "ch_server_test_peer.h"
#include "iface/ao/active_object.h"
#include "iface/ch/chi.h"
#include "smoke_flag.h"
#include "usable_cpus.h"

namespace kelv::bench {
namespace {

using dorvani::brel::CHServer;
using dorvani::brel::CHServerTestPeer;
using iface::ch::IServerSession;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kHeld = 8;         // sessions a client holds at once
constexpr std::size_t kNames = 4096;     // generated names per client
constexpr std::uint32_t kNameSeed = 21;  // the same names on every run
constexpr int kBacklog = 20000;          // registrations held back

// `count` names of 1 to 40 bytes: letters, digits, spaces, punctuation and
// the odd '%', as clients' names come.
std::vector<std::string> Names(std::size_t count, std::uint32_t seed) {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.:/%";
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> length(1, 40);
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kAlphabet - 2);
  std::vector<std::string> names(count);
  for (std::string& name : names) {
    name.resize(length(random));
    for (char& c : name) c = kAlphabet[letter(random)];
  }
  return names;
}

// Waits until the worker of `server` has run every job posted before the
// call: a marker session's add and remove jobs come after them, and the
// session ends when its remove job has run and been dropped.
void Drain(CHServer& server) {
  std::weak_ptr<IServerSession> marker;
  {
    std::shared_ptr<IServerSession> session = server.registerClient("marker");
    session->unregisterClient();
    marker = session;
  }
  while (!marker.expired()) std::this_thread::yield();
}

// A server with `listed` long-lived sessions, listed and drained.
struct Loaded {
  std::shared_ptr<CHServer> server;
  std::vector<std::shared_ptr<IServerSession>> sessions;
};

std::mutex loadedMutex;
std::map<std::int64_t, Loaded>& AllLoaded() {
  static std::map<std::int64_t, Loaded> all;
  return all;
}

CHServer& LoadedServer(std::int64_t listed) {
  std::lock_guard lock(loadedMutex);
  Loaded& loaded = AllLoaded()[listed];
  if (loaded.server == nullptr) {
    loaded.server = CHServer::Construct();
    const std::vector<std::string> names =
        Names(static_cast<std::size_t>(listed), kNameSeed + 1);
    for (const std::string& name : names) {
      loaded.sessions.push_back(loaded.server->registerClient(name));
    }
    Drain(*loaded.server);
  }
  return *loaded.server;
}

// What the client threads of one run share, to time the worker's drain
// once the last of them stops.
struct Run {
  std::atomic<int> running{0};
  std::atomic<bool> drained{false};
  Clock::time_point start;
  double drainMs = 0;
  double totalUs = 0;
};
Run run;

// A short-lived client's sessions (see the top of the file).
class Client {
 public:
  Client(CHServer& server, int index)
      : server_(server),
        names_(
            Names(kNames, kNameSeed + 100 + static_cast<std::uint32_t>(index))),
        random_(static_cast<std::uint32_t>(index) + 3) {}

  // Unregisters a random held session, if any, and registers another.
  void step() {
    std::shared_ptr<IServerSession>& session = held_[slot_(random_)];
    if (session != nullptr) session->unregisterClient();
    session = server_.registerClient(names_[next_]);
    next_ = (next_ + 1) % names_.size();
  }

  // Unregisters and drops every held session.
  void stop() {
    for (std::shared_ptr<IServerSession>& session : held_) {
      if (session != nullptr) session->unregisterClient();
      session.reset();
    }
  }

 private:
  CHServer& server_;
  const std::vector<std::string> names_;
  std::mt19937 random_;
  std::uniform_int_distribution<std::size_t> slot_{0, kHeld - 1};
  std::array<std::shared_ptr<IServerSession>, kHeld> held_;
  std::size_t next_ = 0;
};

void CountCores(benchmark::State& state) {
  state.counters["cores"] = benchmark::Counter(
      std::thread::hardware_concurrency(), benchmark::Counter::kAvgThreads);
  state.counters["usable"] = benchmark::Counter(
      static_cast<double>(UsableCpus()), benchmark::Counter::kAvgThreads);
}

void BM_ComeAndGo(benchmark::State& state) {
  CHServer& server = LoadedServer(state.range(0));
  Client client(server, state.thread_index());

  if (state.thread_index() == 0) {
    run.running = state.threads();
    run.drained = false;
    run.start = Clock::now();
  }
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    client.step();
  }
  const std::size_t allocations = ::kelv::testing::ThreadAllocations() - before;
  client.stop();

  if (run.running.fetch_sub(1) == 1) {  // the last client to stop
    const Clock::time_point stopped = Clock::now();
    Drain(server);
    const Clock::time_point drained = Clock::now();
    run.drainMs =
        std::chrono::duration<double, std::milli>(drained - stopped).count();
    run.totalUs =
        std::chrono::duration<double, std::micro>(drained - run.start).count();
    run.drained = true;
  }
  while (!run.drained) std::this_thread::yield();

  const auto iterations = static_cast<double>(state.iterations());
  state.counters["drain_ms"] =
      benchmark::Counter(run.drainMs, benchmark::Counter::kAvgThreads);
  state.counters["worker_us"] =
      benchmark::Counter(run.totalUs / (iterations * state.threads()),
                         benchmark::Counter::kAvgThreads);
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations) / iterations,
                         benchmark::Counter::kAvgThreads);
  CountCores(state);
}

void BM_DrainBacklog(benchmark::State& state) {
  CHServer& server = LoadedServer(state.range(0));
  Client client(server, 0);
  double drainNs = 0;
  std::size_t workerAllocations = 0;
  for (auto _ : state) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::size_t first = 0;
    std::size_t last = 0;
    CHServerTestPeer::Post(server, [opened, &first] {
      opened.wait();
      first = ::kelv::testing::ThreadAllocations();
    });
    for (int i = 0; i < kBacklog; ++i) client.step();
    client.stop();
    std::promise<void> done;
    std::future<void> drained = done.get_future();
    CHServerTestPeer::Post(server, [&done, &last] {
      last = ::kelv::testing::ThreadAllocations();
      done.set_value();
    });
    const Clock::time_point start = Clock::now();
    gate.set_value();
    drained.wait();
    const auto elapsed = Clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    drainNs += std::chrono::duration<double, std::nano>(elapsed).count();
    workerAllocations += last - first;
  }
  const double pairs =
      static_cast<double>(state.iterations()) * (kBacklog + kHeld);
  state.counters["ns_per_pair"] = drainNs / pairs;
  state.counters["worker_allocs"] =
      static_cast<double>(workerAllocations) / pairs;
  CountCores(state);
}

// `smoke`: the smallest lists and fewer registrations, for a short run that
// shows both benchmarks work (tools/bench.sh --smoke).
void Register(bool smoke) {
  auto* comeAndGo = benchmark::RegisterBenchmark("BM_ComeAndGo", BM_ComeAndGo)
                        ->ArgName("listed")
                        ->Arg(10000);
  if (!smoke) {
    comeAndGo->Arg(100000);
  }
  comeAndGo->Iterations(smoke ? 2000 : 20000)
      ->Threads(1)
      ->Threads(2)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  auto* drain = benchmark::RegisterBenchmark("BM_DrainBacklog", BM_DrainBacklog)
                    ->ArgName("listed")
                    ->Arg(0)
                    ->Arg(1000);
  if (!smoke) {
    drain->Arg(10000)->Arg(100000);
  }
  drain->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace kelv::bench

int main(int argc, char** argv) {
  const int code =
      kelv::bench::RunBenchmarks(argc, argv, kelv::bench::Register);
  if (code != 0) {
    return code;
  }
  // The servers go with their sessions, and their workers with them.
  kelv::bench::AllLoaded().clear();
  return kelv::iface::ao::JoinWorkers(std::chrono::seconds(60)) ? 0 : 1;
}
