// The host's logging library: fatal reports and traces.
//
// A fatal report is made in two steps: dus_sds_fatal() formats the message
// into a report record, dus_sds_log() emits it with its origin. Traces work
// the same way with dus_trc_msg() and dus_trc_log(), guarded by
// trace_enabled(). Formats are printf formats checked by the compiler; text
// from outside the program (a client name, a symbol read from a record) is
// only ever passed as an argument, never as a format.
//
// The host chooses the trace level, the sink every record goes to, and
// whether a fatal report returns to its caller or ends the process.
//
// Thread safety: every function of this header is thread-safe; the level,
// the sink and the fatal action may be changed while other threads log.

#ifndef KELV_IFACE_LOG_LOG_H_
#define KELV_IFACE_LOG_LOG_H_

#include <memory>
#include <string>

#include "iface/base/export.h"

// A formatted fatal report, not yet emitted.
struct dus_sds_report {
  int severity = 0;
  int code = 0;
  std::string message;
};

// Formats `format` with the arguments into a report record with `severity`
// and `code`, as printf does, but that the %s of a WholeText writes the whole
// text. A format error gives an empty message; an allocation failure throws
// std::bad_alloc.
KELV_IFACE_API dus_sds_report dus_sds_fatal(int severity, int code,
                                            const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Emits `report` to the sink, naming where it was made: the source `file`
// and `line`, the qualified `function` name and the `component` tag. Returns
// unless the host has chosen to abort on fatal reports.
KELV_IFACE_API void dus_sds_log(const char* file, int line,
                                const char* function, const char* component,
                                const dus_sds_report& report);

// True when traces of `level` (1 or higher) are written: the host's trace
// level is at least `level`. Level 0 is off.
KELV_IFACE_API bool trace_enabled(int level);

// Formats a trace message as dus_sds_fatal() formats a report's: a format
// error gives an empty text, an allocation failure throws std::bad_alloc.
KELV_IFACE_API std::string dus_trc_msg(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Writes the trace `message` to the sink with its origin, as dus_sds_log().
KELV_IFACE_API void dus_trc_log(const char* file, int line,
                                const char* function, const char* component,
                                const std::string& message);

namespace kelv::iface::log {

// One report or trace, as the sink receives it.
struct Entry {
  enum class Kind { kReport, kTrace };

  Kind kind = Kind::kTrace;
  int severity = 0;  // reports only
  int code = 0;      // reports only
  std::string file;
  int line = 0;
  std::string function;
  std::string component;
  std::string text;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// Where reports and traces go. write() may be called from any thread at the
// same time; an implementation must be thread-safe.
class KELV_IFACE_API ISink {
 public:
  virtual ~ISink();
  virtual void write(const Entry& entry) = 0;
};

// Installs `sink` and returns the one it replaces. An empty `sink` installs
// the default sink, which writes one line per entry to stderr with the
// component, function, file, line and text (control characters escaped).
KELV_IFACE_API std::shared_ptr<ISink> SetSink(std::shared_ptr<ISink> sink);

// Sets the trace level: traces of levels 1 to `level` are written; 0 (the
// default) turns tracing off. Returns the previous level.
KELV_IFACE_API int SetTraceLevel(int level);
KELV_IFACE_API int GetTraceLevel();

// What dus_sds_log() does after the sink has the report.
enum class FatalAction {
  kReturn,  // return to the caller, which goes on as documented (default)
  kAbort,   // end the process
};
KELV_IFACE_API FatalAction SetFatalAction(FatalAction action);

// Marks a text argument of dus_sds_fatal() or dus_trc_msg() as whole: while
// the object lives, a %s conversion on this thread that receives its c_str()
// writes every byte of the text, NUL bytes included, where printf stops at
// the first NUL. Width and precision apply as to any %s, a precision
// counting NUL bytes as well. A temporary lives to the end of the full
// expression, so it covers the format call it is written in:
//
//   dus_sds_fatal(1, 2, "Unknown symbol [value=%s].", WholeText(value).c_str())
//
// The text must outlive the object. A format that numbers its arguments
// ("%1$s") is formatted by printf as it stands, up to a NUL.
//
// Thread safety: thread-compatible; an object marks its text only on the
// thread that made it.
class KELV_IFACE_API WholeText {
 public:
  explicit WholeText(const std::string& text) noexcept;
  ~WholeText();

  WholeText(const WholeText&) = delete;
  WholeText& operator=(const WholeText&) = delete;

  // The text as the %s argument; valid as long as the text.
  const char* c_str() const noexcept { return text_.c_str(); }

  // The marked text whose c_str() is `pointer`, among those this thread has
  // marked; null when there is none.
  static const std::string* Find(const char* pointer) noexcept;
  // Whether this thread has marked any text.
  static bool AnyMarked() noexcept;

 private:
  const std::string& text_;
  WholeText* next_;  // the one marked before, on this thread
};

}  // namespace kelv::iface::log

#endif  // KELV_IFACE_LOG_LOG_H_
