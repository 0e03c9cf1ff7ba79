#include "iface/ao/active_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "iface/log/log_capture.h"

namespace kelv::iface::ao {
namespace {

using log::Entry;
using log::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::shared_ptr<IActiveObject> MakeActiveObject() {
  return IObjectFactory::GetObjectFactory()->createActiveObject();
}

// Waits until every job posted to `active` before the call has run.
void Drain(IActiveObject& active) {
  std::promise<void> done;
  std::future<void> ran = done.get_future();
  active.post([&done] { done.set_value(); });
  ran.get();
}

bool ReadySoon(std::future<void>& future) {
  return future.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

TEST(ActiveObjectTest, RunsEveryJobOnceInPostingOrderOneAtATimeOnItsWorker) {
  constexpr int kPosters = 4;
  constexpr int kJobs = 500;
  const auto active = MakeActiveObject();
  // Written only by the jobs, read after Drain.
  std::vector<std::vector<int>> ran(kPosters);
  std::set<std::thread::id> workers;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};

  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kJobs; ++i) {
        active->post([&, p, i] {
          if (running.fetch_add(1) != 0) overlapped = true;
          ran[p].push_back(i);
          workers.insert(std::this_thread::get_id());
          running.fetch_sub(1);
        });
      }
    });
  }
  for (std::thread& poster : posters) poster.join();
  Drain(*active);

  std::vector<int> expected(kJobs);
  for (int i = 0; i < kJobs; ++i) expected[i] = i;
  for (int p = 0; p < kPosters; ++p) EXPECT_EQ(ran[p], expected);
  EXPECT_FALSE(overlapped.load());
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_NE(*workers.begin(), std::this_thread::get_id());
}

TEST(ActiveObjectTest, JobPostedByAJobRunsAfterThoseAlreadyQueued) {
  const auto active = MakeActiveObject();
  std::vector<int> order;  // written only by the jobs
  IActiveObject& target = *active;
  std::promise<void> posted;  // job 1 waits until job 2 is queued behind it
  std::shared_future<void> second = posted.get_future().share();
  active->post([&, second] {
    second.wait();
    order.push_back(1);
    target.post([&] { order.push_back(3); });
  });
  active->post([&] { order.push_back(2); });
  posted.set_value();
  Drain(*active);  // job 3 is queued by now
  Drain(*active);
  EXPECT_THAT(order, ElementsAre(1, 2, 3));
}

TEST(ActiveObjectTest, ReleaseWaitsForTheQueuedJobsToFinish) {
  auto active = MakeActiveObject();
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  int ran = 0;  // written by the jobs, read after the release
  active->post([opened] { opened.wait(); });
  for (int i = 0; i < 100; ++i) active->post([&ran] { ++ran; });
  std::thread opener([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.set_value();
  });
  active.reset();  // with the jobs most likely still queued
  opener.join();
  EXPECT_EQ(ran, 100);
}

// Releasing the last reference on the worker itself must neither wait for
// the worker nor end the process; the jobs queued behind still run.
TEST(ActiveObjectTest, ReleasedOnItsOwnWorkerFinishesTheQueue) {
  enum class How { kByTheJobsCaptures, kByTheJobsBody };
  for (const How how : {How::kByTheJobsCaptures, How::kByTheJobsBody}) {
    SCOPED_TRACE(how == How::kByTheJobsCaptures ? "captures" : "body");
    auto active = MakeActiveObject();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    int ran = 0;  // written by the jobs

    active->post([opened] { opened.wait(); });
    if (how == How::kByTheJobsCaptures) {
      active->post([keep = active] {});
    } else {
      active->post([&active] { active.reset(); });
    }
    for (int i = 0; i < 10; ++i) active->post([&ran] { ++ran; });
    active->post([&done] { done.set_value(); });
    if (how == How::kByTheJobsCaptures) active.reset();
    gate.set_value();  // from here on only the worker touches `active`

    ASSERT_TRUE(ReadySoon(finished));
    EXPECT_EQ(ran, 10);
  }
}

TEST(ActiveObjectTest, EscapedExceptionIsReportedAndTheWorkerGoesOn) {
  ScopedLogCapture capture(0);
  const auto active = MakeActiveObject();
  bool after = false;  // written by the job, read after Drain
  active->post([] { throw std::runtime_error("boom %s"); });
  active->post([] { throw 7; });
  active->post([&after] { after = true; });
  Drain(*active);

  EXPECT_TRUE(after);
  EXPECT_THAT(capture.reports(),
              ElementsAre("Job failed [what=boom %s]",
                          "Job failed [what=unknown exception]"));
  for (const Entry& entry : capture.entries()) {
    EXPECT_EQ(entry.function, "kelv::iface::ao::ActiveObject::run");
    EXPECT_EQ(entry.component, "AO");
    EXPECT_EQ(entry.severity, 1);
  }
}

// The guard's report needs memory too; when that is gone as well the report
// is lost, but the worker neither ends the process nor stops.
TEST(ActiveObjectTest, WorkerGoesOnWhenTheReportOfAnEscapedExceptionFails) {
  if (!kelv::testing::kCountsAllocations) {
    GTEST_SKIP() << "operator new belongs to the thread sanitizer here";
  }
  ScopedLogCapture capture(0);
  const auto active = MakeActiveObject();
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::optional<kelv::testing::AllocationFailure> failure;  // the jobs' own
  std::atomic<bool> recovered{false};
  active->post([opened] { opened.wait(); });
  active->post([&failure] {
    failure.emplace(1, kelv::testing::AllocationFailure::Mode::kFromNthOn);
    throw 7;  // an exception that allocates nothing
  });
  active->post([&failure, &recovered] {
    failure.reset();
    recovered = true;
  });
  gate.set_value();
  while (!recovered) std::this_thread::yield();  // allocates nothing

  bool after = false;
  active->post([&after] { after = true; });
  Drain(*active);
  EXPECT_TRUE(after);
  EXPECT_THAT(capture.reports(), IsEmpty());  // the report could not be made
}

// A job holds the last reference, so the active object is released on its
// own worker: JoinWorkers() still waits for the queue behind it and joins
// the worker, after which none is left.
TEST(JoinWorkersTest, JoinsEveryWorkerIncludingOneReleasedOnItself) {
  ASSERT_TRUE(JoinWorkers());
  auto active = MakeActiveObject();
  auto other = MakeActiveObject();
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::vector<int> ran;  // written by the jobs, read after the join
  active->post([opened] { opened.wait(); });
  active->post([keep = active] {});  // the last reference, once reset below
  for (int i = 0; i < 10; ++i) active->post([&ran, i] { ran.push_back(i); });
  active.reset();
  EXPECT_EQ(WorkerCount(), 2u);
  // One active object is still held: the join stops at the timeout.
  EXPECT_FALSE(JoinWorkers(std::chrono::milliseconds(10)));

  bool onWorker = true;
  other->post([&onWorker] { onWorker = JoinWorkers(); });
  Drain(*other);
  EXPECT_FALSE(onWorker);  // a worker cannot wait for itself

  gate.set_value();
  std::thread releaser([keep = std::move(other)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    keep.reset();
  });
  EXPECT_TRUE(JoinWorkers());  // waits for the releaser's release
  EXPECT_EQ(WorkerCount(), 0u);
  std::vector<int> expected(10);
  for (int i = 0; i < 10; ++i) expected[i] = i;
  EXPECT_EQ(ran, expected);
  releaser.join();
}

TEST(ActiveObjectTest, EachActiveObjectHasAWorkerOfItsOwn) {
  const auto first = MakeActiveObject();
  const auto second = MakeActiveObject();
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::promise<void> done;
  std::future<void> secondRan = done.get_future();
  first->post([opened] { opened.wait(); });  // blocks the first worker
  second->post([&done] { done.set_value(); });
  EXPECT_TRUE(ReadySoon(secondRan));
  gate.set_value();
  Drain(*first);
}

}  // namespace
}  // namespace kelv::iface::ao
