/*
 * Puts a recording sink in place of the installed one for the life of a scope. Entries are
 * appended to one vector under the sink's mutex, and readers get a copy made under the same mutex,
 * which the report and trace views then filter by kind.
 */
#include "iface/log/log_capture.h"

#include <utility>

#include "iface/base/mutex.h"

namespace kelv::iface::log {

class ScopedLogCapture::Sink final : public ISink {
 public:
  void write(const Entry& entry) override {
    base::MutexLock lock(mutex_);
    entries_.push_back(entry);
  }

  std::vector<Entry> entries() {
    base::MutexLock lock(mutex_);
    return entries_;
  }

  void clear() {
    base::MutexLock lock(mutex_);
    entries_.clear();
  }

 private:
  base::Mutex mutex_;
  std::vector<Entry> entries_ KELV_GUARDED_BY(mutex_);
};

// Members initialise in declaration order, so sink_ exists before SetSink() takes it; an empty
// pointer there would install the stderr sink instead.
ScopedLogCapture::ScopedLogCapture()
    : sink_(std::make_shared<Sink>()),
      previous_sink_(SetSink(sink_)),
      previous_level_(GetTraceLevel()),
      restore_level_(false) {}

ScopedLogCapture::ScopedLogCapture(int trace_level)
    : sink_(std::make_shared<Sink>()),
      previous_sink_(SetSink(sink_)),
      previous_level_(SetTraceLevel(trace_level)),
      restore_level_(true) {}

ScopedLogCapture::~ScopedLogCapture() {
  if (restore_level_) {
    SetTraceLevel(previous_level_);
  }
  // Nested captures must end innermost first, since each puts back the sink it found.
  SetSink(std::move(previous_sink_));
}

std::vector<Entry> ScopedLogCapture::entries() const {
  return sink_->entries();
}

namespace {
std::vector<std::string> TextsOf(const std::vector<Entry>& entries,
                                 Entry::Kind kind) {
  std::vector<std::string> texts;
  for (const Entry& entry : entries) {
    if (entry.kind == kind) {
      texts.push_back(entry.text);
    }
  }
  return texts;
}
}  // namespace

std::vector<std::string> ScopedLogCapture::reports() const {
  return TextsOf(entries(), Entry::Kind::kReport);
}

std::vector<std::string> ScopedLogCapture::traces() const {
  return TextsOf(entries(), Entry::Kind::kTrace);
}

void ScopedLogCapture::clear() { sink_->clear(); }

}  // namespace kelv::iface::log
