/*
 * Formats, emits and routes fatal reports and traces through one process-wide settings object
 * holding the sink, the trace level and the fatal action. A formatting call turns a format and its
 * arguments into text; a logging call copies that text and its origin into an Entry, and Emit
 * hands the entry to the sink installed at that moment. Beside that path, a thread-local linked
 * list tracks the WholeText objects alive on a thread, so that a string pointer can be traced back
 * to its full text.
 */
#include "iface/log/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "iface/base/mutex.h"
#include "iface/log/format.h"

namespace kelv::iface::log {
namespace {

thread_local WholeText* marked = nullptr;  // the last one this thread made

// Replaces control characters so that outside text cannot forge lines.
std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Plain char may be signed; without the cast a byte of 0x80 or more could compare below 0x20
    // and be escaped. As it is, UTF-8 passes through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      // An escape takes four characters and a NUL: a newline becomes \x0a.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out;
}

class StderrSink final : public ISink {
 public:
  void write(const Entry& entry) override {
    const char* kind = entry.kind == Entry::Kind::kReport ? "FATAL" : "TRACE";
    base::MutexLock lock(mutex_);
    // The Escaped() temporaries live to the end of this full expression, so their c_str() pointers
    // hold for the whole call.
    std::fprintf(stderr, "%s %s %s %s:%d: %s\n", kind,
                 Escaped(entry.component).c_str(),
                 Escaped(entry.function).c_str(), Escaped(entry.file).c_str(),
                 entry.line, Escaped(entry.text).c_str());
  }

 private:
  base::Mutex mutex_;  // keeps lines from different threads whole
};

struct Settings {
  base::Mutex mutex;
  // Never null: SetSink() puts a default sink in place of an empty one, and Emit() relies on that
  // when it calls through the pointer.
  std::shared_ptr<ISink> sink KELV_GUARDED_BY(mutex) =
      std::make_shared<StderrSink>();
  std::atomic<int> trace_level{0};
  std::atomic<FatalAction> fatal_action{FatalAction::kReturn};
};

// Function-local so that loggers in other libraries' static initialisers
// find it constructed.
Settings& GetSettings() {
  // Never destroyed: it outlives every static object that may still use it.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): leaked on purpose
  static auto* const settings = new Settings;
  return *settings;
}

// Returns a shared owner, not a reference, so a sink replaced by SetSink() during a write stays
// alive until that write returns.
std::shared_ptr<ISink> CurrentSink() {
  Settings& settings = GetSettings();
  base::MutexLock lock(settings.mutex);
  return settings.sink;
}

void Emit(const Entry& entry) {
  // The sink is called outside the settings lock, so a sink may log itself.
  CurrentSink()->write(entry);
}

}  // namespace

ISink::~ISink() = default;

std::shared_ptr<ISink> SetSink(std::shared_ptr<ISink> sink) {
  if (!sink) {
    sink = std::make_shared<StderrSink>();
  }
  Settings& settings = GetSettings();
  base::MutexLock lock(settings.mutex);
  // After the swap the parameter holds the old sink, which goes to the caller; it is therefore not
  // destroyed under the settings lock.
  std::swap(settings.sink, sink);
  return sink;
}

int SetTraceLevel(int level) {
  // A negative level is stored as 0, so SetTraceLevel(-3) turns tracing off.
  return GetSettings().trace_level.exchange(level < 0 ? 0 : level);
}

int GetTraceLevel() { return GetSettings().trace_level.load(); }

FatalAction SetFatalAction(FatalAction action) {
  return GetSettings().fatal_action.exchange(action);
}

WholeText::WholeText(const std::string& text) noexcept
    : text_(text), next_(marked) {
  // Pushes this object on the front of the thread's list without allocating, which lets the
  // constructor be noexcept.
  marked = this;
}

WholeText::~WholeText() {
  // Temporaries end in the reverse order of their making, so this is almost
  // always the head.
  for (WholeText** link = &marked; *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      return;
    }
  }
}

const std::string* WholeText::Find(const char* pointer) noexcept {
  for (const WholeText* text = marked; text != nullptr; text = text->next_) {
    // Compares addresses, not characters: an equal text stored elsewhere is not a match.
    if (text->text_.c_str() == pointer) {
      return &text->text_;
    }
  }
  return nullptr;
}

bool WholeText::AnyMarked() noexcept { return marked != nullptr; }

}  // namespace kelv::iface::log

namespace klog = kelv::iface::log;

dus_sds_report dus_sds_fatal(int severity, int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  dus_sds_report report{severity, code, klog::internal::FormatV(format, args)};
  va_end(args);
  return report;
}

void dus_sds_log(const char* file, int line, const char* function,
                 const char* component, const dus_sds_report& report) {
  klog::Entry entry;
  entry.kind = klog::Entry::Kind::kReport;
  entry.severity = report.severity;
  entry.code = report.code;
  // A null pointer becomes empty text, since a std::string must not be assigned from null.
  entry.file = file != nullptr ? file : "";
  entry.line = line;
  entry.function = function != nullptr ? function : "";
  entry.component = component != nullptr ? component : "";
  entry.text = report.message;
  klog::Emit(entry);
  // Checked after Emit(), so the sink has the report before the process ends.
  if (klog::GetSettings().fatal_action.load() == klog::FatalAction::kAbort) {
    std::abort();
  }
}

bool trace_enabled(int level) {
  // With a trace level of 3, levels 1 to 3 pass and 4 does not; 0 and below never pass.
  return level > 0 && level <= klog::GetSettings().trace_level.load();
}

std::string dus_trc_msg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = klog::internal::FormatV(format, args);
  va_end(args);
  return text;
}

void dus_trc_log(const char* file, int line, const char* function,
                 const char* component, const std::string& message) {
  klog::Entry entry;
  entry.kind = klog::Entry::Kind::kTrace;
  entry.file = file != nullptr ? file : "";
  entry.line = line;
  entry.function = function != nullptr ? function : "";
  entry.component = component != nullptr ? component : "";
  entry.text = message;
  klog::Emit(entry);
}
