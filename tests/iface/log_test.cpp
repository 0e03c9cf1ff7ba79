/*
 * Exercises logging from the formatting of a message to its arrival at the current sink.
 * dus_trc_msg and dus_sds_fatal build the texts, dus_trc_log and dus_sds_log pass them on with
 * their origin, and the tests read the outcome from a ScopedLogCapture, a RecordingSink or
 * captured stderr. WholeText marks a string so that %s keeps its embedded NUL bytes, and Printf
 * gives the reference text for the other conversions. Sink and trace level outlive a single test,
 * so tests that set them directly put the previous ones back.
 */
#include "iface/log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "iface/base/mutex.h"
#include "iface/log/log_capture.h"

namespace kelv::iface::log {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// A sink that keeps the texts it receives.
class RecordingSink final : public ISink {
 public:
  void write(const Entry& entry) override {
    base::MutexLock lock(mutex_);
    texts_.push_back(entry.text);
  }
  // Returns a copy made under the lock, so the caller can inspect it while other threads go on
  // writing.
  std::vector<std::string> texts() {
    base::MutexLock lock(mutex_);
    return texts_;
  }

 private:
  base::Mutex mutex_;
  std::vector<std::string> texts_ KELV_GUARDED_BY(mutex_);
};

// The origin is fixed because the capture tests compare only texts.
void Trace(const std::string& text) {
  dus_trc_log("test.cpp", 1, "Trace", "TEST", text);
}

TEST(LogTest, ReportsAndTracesCarryTheirOriginAndFormattedText) {
  ScopedLogCapture capture(1);
  // The argument itself looks like a format. It must come out literally, which would fail if the
  // finished message were formatted a second time.
  dus_sds_log("a.cpp", 12, "ns::Report", "BREL",
              dus_sds_fatal(1, 11504, "Unknown symbol [value=%s].", "%n%s"));
  dus_trc_log("b.cpp", 34, "ns::Trace", "AO", dus_trc_msg("%d-%s", 3, "x"));
  // Null file, function and component are accepted; the expected entry below leaves those fields
  // at their defaults.
  dus_sds_log(nullptr, 0, nullptr, nullptr, dus_sds_fatal(2, 7, "%s", ""));

  Entry report;
  report.kind = Entry::Kind::kReport;
  report.severity = 1;
  report.code = 11504;
  report.file = "a.cpp";
  report.line = 12;
  report.function = "ns::Report";
  report.component = "BREL";
  report.text = "Unknown symbol [value=%n%s].";
  // Kind, severity and code stay unset here, so a trace has to match the defaults of Entry.
  Entry trace;
  trace.file = "b.cpp";
  trace.line = 34;
  trace.function = "ns::Trace";
  trace.component = "AO";
  trace.text = "3-x";
  Entry anonymous;
  anonymous.kind = Entry::Kind::kReport;
  anonymous.severity = 2;
  anonymous.code = 7;
  EXPECT_THAT(capture.entries(), ElementsAre(report, trace, anonymous));
  EXPECT_THAT(capture.reports(),
              ElementsAre("Unknown symbol [value=%n%s].", ""));
  EXPECT_THAT(capture.traces(), ElementsAre("3-x"));
}

TEST(LogTest, FormatsTextsOfAnyLengthAndGivesEmptyTextOnAFormatError) {
  // Long enough that a small fixed buffer would cut it off.
  const std::string longText(20000, 'y');
  EXPECT_EQ(dus_trc_msg("%s", longText.c_str()), longText);
  EXPECT_EQ(dus_sds_fatal(1, 2, "%s!", longText.c_str()).message,
            longText + "!");
  // A character the C locale cannot encode fails the conversion.
  EXPECT_EQ(dus_trc_msg("%ls", L"\u00e9"), "");
  EXPECT_EQ(dus_sds_fatal(1, 2, "%ls", L"\u00e9").message, "");
}

// printf's text of `format` and its arguments, for comparing with ours.
std::string Printf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  // vsnprintf cuts longer output to 511 characters and a NUL, so the texts compared through this
  // helper must stay shorter than that.
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // A negative result means a failed conversion, and the empty string matches what our own
  // functions give then.
  return written < 0 ? std::string() : std::string(buffer);
}

TEST(LogTest, WholeTextKeepsEveryByteAndThePlainArgumentStopsAtTheNul) {
  // The explicit length matters: built from the literal alone, the string would end at the NUL and
  // hold just "head".
  const std::string name("head\0tail", 9);
  const std::string control("\x01\x1b[2J\xff\xfe", 7);  // not UTF-8 either
  // The temporary WholeText lives until the end of the full expression, so the mark is still in
  // place while the message is formatted.
  EXPECT_EQ(dus_trc_msg("Client (%s): x", WholeText(name).c_str()),
            "Client (" + name + "): x");
  EXPECT_EQ(dus_sds_fatal(1, 2, "[value=%s].", WholeText(name).c_str()).message,
            "[value=" + name + "].");
  // Two marked texts in one format, and a plain copy beside them.
  const std::string copy = name;
  // The copy has the same bytes as the marked name but is not marked itself, so it still stops at
  // its NUL and prints "head".
  EXPECT_EQ(dus_trc_msg("%s|%s|%s", WholeText(name).c_str(),
                        WholeText(control).c_str(), copy.c_str()),
            name + "|" + control + "|head");
  // Width and precision as for any %s; the precision counts the NUL.
  EXPECT_EQ(dus_trc_msg("<%12s><%-11s><%.6s><%*.*s>", WholeText(name).c_str(),
                        WholeText(name).c_str(), WholeText(name).c_str(), -10,
                        5, WholeText(name).c_str()),
            "<   " + name + "><" + name + "  ><" + name.substr(0, 6) + "><" +
                name.substr(0, 5) + "     >");
  // Once the mark is gone the text is a C string again.
  EXPECT_EQ(dus_trc_msg("%s", name.c_str()), "head");
}

TEST(LogTest, WhileATextIsMarkedEveryOtherConversionIsPrintfs) {
  const std::string other = "unrelated";
  // Has to stay alive until the table is built. Without it the rows would still pass, but would no
  // longer test the marked path.
  const WholeText mark(other);  // the formats below take the marked path
  const wchar_t wide[] = L"wide";
  int pointee = 0;
  // Where a row calls both functions, format and arguments must be identical, so change the two
  // calls together.
  const struct {
    std::string ours;
    std::string printfs;
  } cases[] = {
      {dus_trc_msg("%d %i %+5d %-5d| %05d %hhd %hd %ld %lld", -42, 7, 3, -3, 9,
                   static_cast<signed char>(-2), static_cast<short>(-300), -5L,
                   -6LL),
       Printf("%d %i %+5d %-5d| %05d %hhd %hd %ld %lld", -42, 7, 3, -3, 9,
              static_cast<signed char>(-2), static_cast<short>(-300), -5L,
              -6LL)},
      {dus_trc_msg("%u %x %#X %#o %lu %llx %zu %zd %jd %td %hhu", 4000000000u,
                   255u, 255u, 8u, 1UL, 0xabcULL, std::size_t{12},
                   static_cast<ssize_t>(-12), std::intmax_t{-9},
                   std::ptrdiff_t{-3}, static_cast<unsigned char>(200)),
       Printf("%u %x %#X %#o %lu %llx %zu %zd %jd %td %hhu", 4000000000u, 255u,
              255u, 8u, 1UL, 0xabcULL, std::size_t{12},
              static_cast<ssize_t>(-12), std::intmax_t{-9}, std::ptrdiff_t{-3},
              static_cast<unsigned char>(200))},
      {dus_trc_msg("%f %.2f %10.3e %g %G %a %Lf %F", 3.5, 2.125, 12345.678,
                   0.0001, 1e20, 1.0, 2.5L, 1.5),
       Printf("%f %.2f %10.3e %g %G %a %Lf %F", 3.5, 2.125, 12345.678, 0.0001,
              1e20, 1.0, 2.5L, 1.5)},
      {dus_trc_msg("%c%5c%-3c| %ls %p %% %s %10s %-4s| %.2s %*d %.*s %*.*f",
                   'a', 'b', 'c', wide, static_cast<void*>(&pointee), "x",
                   "right", "l", "cut", 6, 42, 3, "precision", 8, 2, 3.14159),
       Printf("%c%5c%-3c| %ls %p %% %s %10s %-4s| %.2s %*d %.*s %*.*f", 'a',
              'b', 'c', wide, static_cast<void*>(&pointee), "x", "right", "l",
              "cut", 6, 42, 3, "precision", 8, 2, 3.14159)},
      {dus_trc_msg("no conversion at all"), "no conversion at all"},
      {dus_trc_msg("%ls", L"\u00e9"), ""},  // a format error, as unmarked
  };
  for (const auto& c : cases) EXPECT_EQ(c.ours, c.printfs);
}

TEST(LogTest, DefaultSinkEscapesTheNulOfAWholeText) {
  const std::string name("head\0tail\n", 10);
  // Null selects the default sink. The one it replaces is kept so that it can be put back before
  // the check.
  const std::shared_ptr<ISink> previous = SetSink(nullptr);
  ::testing::internal::CaptureStderr();
  dus_trc_log("f.cpp", 1, "ns::F", "BREL",
              dus_trc_msg("Client (%s)", WholeText(name).c_str()));
  const std::string written = ::testing::internal::GetCapturedStderr();
  SetSink(previous);
  // The NUL and the newline from the name each become a four-character escape; the real newline at
  // the end is the one that closes the entry.
  EXPECT_EQ(written, "TRACE BREL ns::F f.cpp:1: Client (head\\x00tail\\x0a)\n");
}

TEST(LogTest, TraceLevelEnablesLevelsOneToItself) {
  struct Case {
    int set;
    // What GetTraceLevel gives after the set, which differs from the requested level when that is
    // negative.
    int reads;
    int level;
    bool enabled;
  };
  // With level 2 set, levels 1 and 2 are enabled and 3 is not. Level 0 is not enabled even at 3,
  // and setting -1 reads back as 0.
  const Case cases[] = {
      {0, 0, 1, false}, {2, 2, 1, true},  {2, 2, 2, true},
      {2, 2, 3, false}, {3, 3, 0, false}, {-1, 0, 1, false},
  };
  const int original = GetTraceLevel();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "level " << c.set << ", asking for " << c.level);
    const int before = GetTraceLevel();
    // The setter returns the level it replaces, which is what lets callers restore it.
    EXPECT_EQ(SetTraceLevel(c.set), before);
    EXPECT_EQ(GetTraceLevel(), c.reads);
    EXPECT_EQ(trace_enabled(c.level), c.enabled);
  }
  SetTraceLevel(original);
}

TEST(LogTest, DefaultSinkWritesOneEscapedLinePerEntryToStderr) {
  const std::shared_ptr<ISink> previous = SetSink(nullptr);
  ::testing::internal::CaptureStderr();
  dus_trc_log("f.cpp", 7, "ns::F", "BREL", "two\nlines\x7f");
  // The carriage return sits in the function name, so this shows that the origin is escaped as
  // well as the text.
  dus_sds_log("g.cpp", 9, "ns::G\r", "BREL", dus_sds_fatal(1, 2, "%s", "bad"));
  const std::string written = ::testing::internal::GetCapturedStderr();
  SetSink(previous);
  EXPECT_EQ(written,
            "TRACE BREL ns::F f.cpp:7: two\\x0alines\\x7f\n"
            "FATAL BREL ns::G\\x0d g.cpp:9: bad\n");
}

TEST(LogCaptureTest, NestedCapturesTakeTurnsAndRestoreSinkAndLevel) {
  const auto recording = std::make_shared<RecordingSink>();
  // Installed beneath both captures. At the end it holds only "after", which shows that a capture
  // does not pass entries on to the sink it replaced.
  const std::shared_ptr<ISink> previous = SetSink(recording);
  const int level = SetTraceLevel(1);
  {
    ScopedLogCapture outer(3);
    EXPECT_EQ(GetTraceLevel(), 3);
    Trace("outer 1");
    {
      ScopedLogCapture inner;  // leaves the level as it is
      EXPECT_EQ(GetTraceLevel(), 3);
      Trace("inner");
      EXPECT_THAT(inner.traces(), ElementsAre("inner"));
    }
    // Reaches the outer capture only if the end of the inner one put the outer sink back.
    Trace("outer 2");
    EXPECT_THAT(outer.traces(), ElementsAre("outer 1", "outer 2"));
    outer.clear();
    EXPECT_THAT(outer.entries(), IsEmpty());
  }
  // The outer capture raised the level to 3, and its destructor must bring back the 1 set before
  // it.
  EXPECT_EQ(GetTraceLevel(), 1);
  Trace("after");
  EXPECT_THAT(recording->texts(), ElementsAre("after"));
  SetTraceLevel(level);
  SetSink(previous);
}

TEST(LogCaptureTest, ReceivesEntriesFromEveryThread) {
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  ScopedLogCapture capture(1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        // Even rounds trace and odd ones report, so 8 threads with 200 rounds give 1600 entries,
        // 800 of each kind. An odd kEach would break the halves expected below.
        if (i % 2 == 0) {
          Trace("trace");
        } else {
          dus_sds_log("t.cpp", t, "F", "TEST", dus_sds_fatal(1, 0, "report"));
        }
      }
    });
  }
  // All writers must be done before the counts are read.
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(capture.entries(), SizeIs(kThreads * kEach));
  EXPECT_THAT(capture.traces(), SizeIs(kThreads * kEach / 2));
  EXPECT_THAT(capture.reports(), SizeIs(kThreads * kEach / 2));
}

TEST(LogDeathTest, AbortActionEndsTheProcessOnceTheSinkHasTheReport) {
  // In this style the statement runs in a newly started copy of the test program instead of
  // straight after a fork, which matters in a program that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is matched against the stderr of the child process, so the report has to be
  // written before the abort.
  EXPECT_DEATH(
      {
        SetFatalAction(FatalAction::kAbort);
        dus_sds_log("d.cpp", 1, "ns::Die", "BREL",
                    dus_sds_fatal(1, 2, "%s", "last words"));
      },
      "FATAL BREL ns::Die d.cpp:1: last words");
  // The abort action was set only in the child, so the parent must still find kReturn as its
  // previous action.
  EXPECT_EQ(SetFatalAction(FatalAction::kReturn), FatalAction::kReturn);
}

}  // namespace
}  // namespace kelv::iface::log
