/*
 * Checks the text formatting helper and a client session without a server behind it. Formatting is
 * tested at its length limit, on failure and from several threads. The session tests replace the
 * server's callback with a mock, so they see which object a session hands over when it unregisters
 * and how often. Sessions come from a shared-pointer factory because unregistering needs a shared
 * owner, and log captures show what is traced at which level.
 */
#include "brel_serversession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

using iface::log::Entry;
using iface::log::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MockFunction;

// Returned in place of the whole text when formatting fails or the result is too long; nothing is
// cut short and nothing is thrown.
const std::string kMalformed =
    "<malformed format string, incorrect number of arguments or msg doesn't "
    "fit in buffer>";

TEST(FormatStringTest, FormatsWholeTextsUpTo8191CharactersAndNothingLonger) {
  const std::string longest(8191, 'x');
  const std::string tooLong(8192, 'x');
  struct Case {
    const char* title;
    std::string formatted;
    std::string expected;
  };
  // The limit applies to the finished text, not to one argument: 8191 characters plus "!" make
  // 8192 and fail. The NUL case expects three characters, so the result's length cannot come from
  // searching for a terminator.
  const Case cases[] = {
      {"plain text", formatString("unregisterClient"), "unregisterClient"},
      {"arguments", formatString("%s=%d%%", "weight", 80), "weight=80%"},
      {"a % in an argument stays text", formatString("(%s)", "%s%n"), "(%s%n)"},
      {"8191 characters", formatString("%s", longest.c_str()), longest},
      {"8191 through a field width", formatString("%8191d", 7),
       std::string(8190, ' ') + "7"},
      {"8192 characters", formatString("%s", tooLong.c_str()), kMalformed},
      {"8192 through a field width", formatString("%8192d", 7), kMalformed},
      {"8191 characters and one more", formatString("%s!", longest.c_str()),
       kMalformed},
      {"an encoding error (a negative result)", formatString("%ls", L"\u00e9"),
       kMalformed},  // not in the C locale
      {"a NUL character counts", formatString("a%cb", 0),
       std::string("a\0b", 3)},
      {"an empty text", formatString("%s", ""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.formatted, c.expected);
  }
}

TEST(FormatStringTest, FixedTextIsSafeToCreateFromManyThreadsAtOnce) {
  const std::string tooLong(9000, 'x');
  // Sized before any thread starts, so the references the threads hold stay valid and each thread
  // writes only its own element.
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::string& result : results) {
    threads.emplace_back(
        [&result, &tooLong] { result = formatString("%s", tooLong.c_str()); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& result : results) EXPECT_EQ(result, kMalformed);
}

class CHServerSessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<CHServerSession> MakeSession(const std::string& name) {
    return std::make_shared<CHServerSession>(name,
                                             unregistered_.AsStdFunction());
  }

  // The callbacks made from this mock refer back to it, so no session may unregister after the
  // fixture is gone.
  MockFunction<void(std::shared_ptr<CHServerSession>)> unregistered_;
};

TEST_F(CHServerSessionTest, ConstructionCopiesTheNameAndTracesAtLevelTwo) {
  for (const int level : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "trace level " << level);
    ScopedLogCapture capture(level);
    std::string name = "client%d";
    const auto session = MakeSession(name);
    // The session must hold its own copy of the name, so changing the caller's string has no
    // effect on it.
    name = "changed";
    EXPECT_EQ(session->getClientName(), "client%d");
    const std::vector<Entry> entries = capture.entries();
    if (level < 2) {
      EXPECT_THAT(entries, IsEmpty());
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, Entry::Kind::kTrace);
    EXPECT_EQ(entries[0].function,
              "kelv::dorvani::brel::CHServerSession::CHServerSession");
    EXPECT_EQ(entries[0].component, "BREL");
    EXPECT_EQ(entries[0].file, "brel_serversession.cpp");
    EXPECT_EQ(entries[0].text, "");
  }
}

TEST_F(CHServerSessionTest, UnregisterClientHandsTheCallbackTheSessionItself) {
  const auto session = MakeSession("client");
  // Shared pointers compare by address, so only this very session matches, not another one with an
  // equal name.
  EXPECT_CALL(unregistered_, Call(session)).Times(2);
  ScopedLogCapture capture(1);
  session->unregisterClient();
  session->unregisterClient();  // nothing marks the session closed
  EXPECT_THAT(capture.traces(),
              ElementsAre("unregisterClient", "unregisterClient"));
  for (const Entry& entry : capture.entries()) {
    EXPECT_EQ(entry.function,
              "kelv::dorvani::brel::CHServerSession::unregisterClient");
  }
}

TEST_F(CHServerSessionTest, UnregisterClientFailsWithoutSharedOwnerOrCallback) {
  EXPECT_CALL(unregistered_, Call).Times(0);
  // On the stack no shared pointer owns the session, so it cannot produce one to itself and throws
  // before the callback is reached.
  CHServerSession unowned("unowned", unregistered_.AsStdFunction());
  EXPECT_THROW(unowned.unregisterClient(), std::bad_weak_ptr);

  // Here the owner exists, so the call gets as far as the empty callback and fails there instead.
  const auto noCallback = std::make_shared<CHServerSession>("none", nullptr);
  EXPECT_THROW(noCallback->unregisterClient(), std::bad_function_call);
}

}  // namespace
}  // namespace kelv::dorvani::brel
