#include "iface/log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
  std::vector<std::string> texts() {
    base::MutexLock lock(mutex_);
    return texts_;
  }

 private:
  base::Mutex mutex_;
  std::vector<std::string> texts_ KELV_GUARDED_BY(mutex_);
};

void Trace(const std::string& text) {
  dus_trc_log("test.cpp", 1, "Trace", "TEST", text);
}

TEST(LogTest, ReportsAndTracesCarryTheirOriginAndFormattedText) {
  ScopedLogCapture capture(1);
  dus_sds_log("a.cpp", 12, "ns::Report", "BREL",
              dus_sds_fatal(1, 11504, "Unknown symbol [value=%s].", "%n%s"));
  dus_trc_log("b.cpp", 34, "ns::Trace", "AO", dus_trc_msg("%d-%s", 3, "x"));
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
  const std::string longText(20000, 'y');
  EXPECT_EQ(dus_trc_msg("%s", longText.c_str()), longText);
  EXPECT_EQ(dus_sds_fatal(1, 2, "%s!", longText.c_str()).message,
            longText + "!");
  // A character the C locale cannot encode fails the conversion.
  EXPECT_EQ(dus_trc_msg("%ls", L"\u00e9"), "");
  EXPECT_EQ(dus_sds_fatal(1, 2, "%ls", L"\u00e9").message, "");
}

TEST(LogTest, TraceLevelEnablesLevelsOneToItself) {
  struct Case {
    int set;
    int reads;
    int level;
    bool enabled;
  };
  const Case cases[] = {
      {0, 0, 1, false}, {2, 2, 1, true},  {2, 2, 2, true},
      {2, 2, 3, false}, {3, 3, 0, false}, {-1, 0, 1, false},
  };
  const int original = GetTraceLevel();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "level " << c.set << ", asking for " << c.level);
    const int before = GetTraceLevel();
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
  dus_sds_log("g.cpp", 9, "ns::G\r", "BREL", dus_sds_fatal(1, 2, "%s", "bad"));
  const std::string written = ::testing::internal::GetCapturedStderr();
  SetSink(previous);
  EXPECT_EQ(written,
            "TRACE BREL ns::F f.cpp:7: two\\x0alines\\x7f\n"
            "FATAL BREL ns::G\\x0d g.cpp:9: bad\n");
}

TEST(LogCaptureTest, NestedCapturesTakeTurnsAndRestoreSinkAndLevel) {
  const auto recording = std::make_shared<RecordingSink>();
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
    Trace("outer 2");
    EXPECT_THAT(outer.traces(), ElementsAre("outer 1", "outer 2"));
    outer.clear();
    EXPECT_THAT(outer.entries(), IsEmpty());
  }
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
        if (i % 2 == 0) {
          Trace("trace");
        } else {
          dus_sds_log("t.cpp", t, "F", "TEST", dus_sds_fatal(1, 0, "report"));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(capture.entries(), SizeIs(kThreads * kEach));
  EXPECT_THAT(capture.traces(), SizeIs(kThreads * kEach / 2));
  EXPECT_THAT(capture.reports(), SizeIs(kThreads * kEach / 2));
}

TEST(LogDeathTest, AbortActionEndsTheProcessOnceTheSinkHasTheReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        SetFatalAction(FatalAction::kAbort);
        dus_sds_log("d.cpp", 1, "ns::Die", "BREL",
                    dus_sds_fatal(1, 2, "%s", "last words"));
      },
      "FATAL BREL ns::Die d.cpp:1: last words");
  EXPECT_EQ(SetFatalAction(FatalAction::kReturn), FatalAction::kReturn);
}

}  // namespace
}  // namespace kelv::iface::log
