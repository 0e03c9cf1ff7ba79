// Capture of reports and traces for tests.
//
//   ScopedLogCapture capture(/*trace_level=*/3);
//   DoSomething();
//   EXPECT_THAT(capture.reports(), ElementsAre("Unknown symbol [value=x]."));
//
// While the object lives every entry from every thread goes to it instead of
// to the previous sink; its destructor restores the previous sink and trace
// level. Captures may nest; the innermost one receives the entries.
//
// Thread safety: thread-safe. Entries may arrive from any thread while the
// test thread reads them.

#ifndef KELV_IFACE_LOG_LOG_CAPTURE_H_
#define KELV_IFACE_LOG_LOG_CAPTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "iface/base/export.h"
#include "iface/log/log.h"

namespace kelv::iface::log {

class KELV_IFACE_API ScopedLogCapture {
 public:
  // Leaves the trace level as it is.
  ScopedLogCapture();
  // Sets the trace level to `trace_level` for the scope.
  explicit ScopedLogCapture(int trace_level);
  ~ScopedLogCapture();

  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  // Everything captured so far, in arrival order.
  std::vector<Entry> entries() const;
  // The texts of the captured reports, or of the captured traces.
  std::vector<std::string> reports() const;
  std::vector<std::string> traces() const;
  // Forgets what was captured so far.
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<ISink> previous_sink_;
  int previous_level_;
  bool restore_level_;
};

}  // namespace kelv::iface::log

#endif  // KELV_IFACE_LOG_LOG_CAPTURE_H_
