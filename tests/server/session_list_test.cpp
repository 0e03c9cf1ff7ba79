#include "brel_session_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "brel_serversession.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

using Sessions = std::vector<std::shared_ptr<CHServerSession>>;

Sessions MakeSessions(std::size_t count) {
  Sessions sessions;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = "s";
    name += std::to_string(i);  // appended: g++ -O3 warns on "s" + to_string
    sessions.push_back(std::make_shared<CHServerSession>(name, nullptr));
  }
  return sessions;
}

// What the list promises, kept the plain way: a vector searched from the
// front.
class Model {
 public:
  void add(const std::shared_ptr<CHServerSession>& session) {
    listed_.push_back(session);
  }
  bool remove(const CHServerSession* session) {
    const auto found =
        std::find_if(listed_.begin(), listed_.end(),
                     [&](const auto& entry) { return entry.get() == session; });
    if (found == listed_.end()) return false;
    listed_.erase(found);
    return true;
  }
  bool holds(const CHServerSession* session) const {
    return std::any_of(listed_.begin(), listed_.end(), [&](const auto& entry) {
      return entry.get() == session;
    });
  }
  const Sessions& listed() const { return listed_; }

 private:
  Sessions listed_;
};

// Random adds and removes over a pool of sessions, some listed several
// times, some never; the list must agree with the model on every remove and
// on the whole order, through the growth of its index.
TEST(SessionListTest, AgreesWithAFrontToBackSearchOnEveryStep) {
  struct Case {
    const char* title;
    std::size_t pool;  // distinct sessions
    int steps;
  };
  const Case cases[] = {
      {"few sessions, each listed many times", 6, 600},
      {"many sessions: the index grows, shrinks nothing", 3000, 12000},
  };
  iface::log::ScopedLogCapture quiet(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const Sessions pool = MakeSessions(c.pool);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, c.pool - 1);
    SessionList list;
    Model model;
    for (int step = 0; step < c.steps; ++step) {
      const std::shared_ptr<CHServerSession>& session = pool[pick(random)];
      // Adds outweigh removes at first, so that the list grows large.
      if (random() % 8 < (step < c.steps / 2 ? 5U : 3U)) {
        // A session no entry holds may say so, as a new one does.
        const bool listed = model.holds(session.get());
        SessionList::Prepared prepared =
            SessionList::Prepare(session, !listed && random() % 2 == 0
                                              ? SessionList::Known::kUnlisted
                                              : SessionList::Known::kAnything);
        list.add(prepared);
        model.add(session);
        list.add(prepared);  // taken: adding it again does nothing
      } else {
        ASSERT_EQ(list.remove(session.get()), model.remove(session.get()))
            << "step " << step;
      }
      if (step % 97 == 0) {
        ASSERT_EQ(list.sessions(), model.listed());
      }
    }
    EXPECT_EQ(list.sessions(), model.listed());
    EXPECT_EQ(list.size(), model.listed().size());
    for (const auto& session : pool) {
      while (model.remove(session.get())) {
        ASSERT_TRUE(list.remove(session.get()));
      }
      EXPECT_FALSE(list.remove(session.get()));
    }
    EXPECT_EQ(list.size(), 0U);
  }
}

// A copy of a prepared session is a node of its own: each copy lists the
// session once, as each copy of a posted job would.
TEST(SessionListTest, CopiesOfAPreparedSessionAreIndependent) {
  iface::log::ScopedLogCapture quiet(0);
  const Sessions pool = MakeSessions(2);
  SessionList list;
  SessionList::Prepared first = SessionList::Prepare(pool[0]);
  SessionList::Prepared copy = first;
  SessionList::Prepared other = SessionList::Prepare(pool[1]);
  list.add(first);
  list.add(other);
  list.add(copy);
  EXPECT_EQ(list.sessions(), (Sessions{pool[0], pool[1], pool[0]}));
  EXPECT_TRUE(list.remove(pool[0].get()));  // the earliest entry goes
  EXPECT_EQ(list.sessions(), (Sessions{pool[1], pool[0]}));
}

// With no memory the index cannot grow: its chains get longer, and every
// add and remove still does what the model does.
TEST(SessionListTest, AnIndexThatCannotGrowKeepsEveryOutcome) {
  if (!kelv::testing::kCountsAllocations) {
    GTEST_SKIP() << "operator new belongs to the thread sanitizer here";
  }
  iface::log::ScopedLogCapture quiet(0);
  constexpr std::size_t kSessions = 500;
  const Sessions pool = MakeSessions(kSessions);
  std::vector<SessionList::Prepared> prepared;
  Model model;
  for (std::size_t i = 0; i < 2 * kSessions; ++i) {
    const auto& session = pool[(i * 7) % kSessions];  // each one twice
    prepared.push_back(SessionList::Prepare(session));
    model.add(session);
  }
  // Every third session unlisted once, in an order of its own.
  std::vector<const CHServerSession*> removals;
  for (std::size_t i = 0; i < kSessions; i += 3) {
    removals.push_back(pool[(i * 11) % kSessions].get());
  }
  std::vector<char> expected;
  for (const CHServerSession* session : removals) {
    expected.push_back(model.remove(session) ? 1 : 0);
  }
  std::vector<char> removed(removals.size(), 0);

  SessionList list;
  std::size_t failures = 0;
  {
    kelv::testing::AllocationFailure failure(
        1, kelv::testing::AllocationFailure::Mode::kFromNthOn);
    for (SessionList::Prepared& p : prepared) list.add(p);
    for (std::size_t i = 0; i < removals.size(); ++i) {
      removed[i] = list.remove(removals[i]) ? 1 : 0;
    }
    failures = failure.failures();
  }
  EXPECT_GT(failures, 0U);  // the index tried to grow
  EXPECT_EQ(removed, expected);
  EXPECT_EQ(list.sessions(), model.listed());
  // Once memory is back the index grows again.
  SessionList::Prepared late = SessionList::Prepare(pool[0]);
  list.add(late);
  model.add(pool[0]);
  EXPECT_TRUE(list.remove(pool[1].get()) == model.remove(pool[1].get()));
  EXPECT_EQ(list.sessions(), model.listed());
}

}  // namespace
}  // namespace kelv::dorvani::brel
