// Linked into every test program: after the last test, joins the workers of
// the active-object library as a host does at shutdown, and fails the
// program when one is left (something still holds a server, or a worker
// still runs its queue), so that no test leaves a thread behind.

#include <gtest/gtest.h>

#include <chrono>

#include "iface/ao/active_object.h"

namespace {

class WorkerCheck final : public ::testing::Environment {
 public:
  void TearDown() override {
    EXPECT_TRUE(kelv::iface::ao::JoinWorkers(std::chrono::seconds(60)))
        << "an active object outlived the tests";
    EXPECT_EQ(kelv::iface::ao::WorkerCount(), 0U);
  }
};

// gtest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new WorkerCheck);

}  // namespace
