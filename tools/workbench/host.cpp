#include "host.h"

#include <memory>
#include <utility>
#include <vector>

#include "configure.h"
#include "iface/base/mutex.h"
#include "iface/brel/reference/catalog.h"
#include "iface/chconfigi/configuration.h"

namespace kelv::workbench {

namespace cfg = ::kelv::iface::chconfigi;
namespace log = ::kelv::iface::log;

// Keeps the fatal reports; passes traces on. Thread-safe.
class ReportSink final : public log::ISink {
 public:
  explicit ReportSink(std::shared_ptr<log::ISink> traces)
      : traces_(std::move(traces)) {}

  void write(const log::Entry& entry) override {
    if (entry.kind == log::Entry::Kind::kTrace) {
      traces_->write(entry);
      return;
    }
    iface::base::MutexLock lock(mutex_);
    reports_.push_back(entry);
  }

  std::vector<log::Entry> take() {
    iface::base::MutexLock lock(mutex_);
    return std::exchange(reports_, {});
  }

 private:
  const std::shared_ptr<log::ISink> traces_;
  iface::base::Mutex mutex_;
  std::vector<log::Entry> reports_ KELV_GUARDED_BY(mutex_);
};

namespace {

void Commit(const RuleSet& rules, const std::vector<bool>& keep) {
  const std::shared_ptr<cfg::IContradictionConfiguration> provider =
      cfg::IContradictionConfiguration::GetRegisteredServer();
  const std::shared_ptr<cfg::IBuilder> builder = provider->createBuilder();
  Configure(rules, *builder, keep);
}

std::shared_ptr<ch::IServerSession> RegisterClient(const std::string& name) {
  return ch::IChi::GetRegisteredServer()->registerClient(name);
}

}  // namespace

Host::Host() {
  // The sink that was there goes on receiving the traces; a temporary one
  // stands in while it is asked for.
  previousSink_ = log::SetSink(nullptr);
  sink_ = std::make_shared<ReportSink>(previousSink_);
  log::SetSink(sink_);
  configuration_ = dorvani::brel::BuilderServer::Construct();
  server_ = dorvani::brel::CHServer::Construct();
  configuration_->registerServer();
  server_->registerServer();
  session_ = RegisterClient("brel_workbench");
}

Host::~Host() {
  session_->unregisterClient();
  session_.reset();
  server_->unregisterServer();
  configuration_->unregisterServer();
  server_.reset();
  configuration_.reset();
  log::SetSink(previousSink_);
  // Reports nobody took, made while the servers shut down, say, are not
  // lost: they go where the traces go.
  for (const log::Entry& entry : sink_->take()) {
    previousSink_->write(entry);
  }
}

void Host::configure(const RuleSet& rules, const std::vector<bool>& keep) {
  Commit(rules, keep);
}

std::vector<log::Entry> Host::takeReports() { return sink_->take(); }

Host::Scratch::Scratch(Host& host)
    : host_(host),
      installed_(iface::brel::ReferenceCatalog::Create()),
      session_(RegisterClient("brel_workbench scratch")) {}

Host::Scratch::~Scratch() {
  session_->unregisterClient();
  session_.reset();
  host_.takeReports();  // what the trials made is no news to the user
}

void Host::Scratch::configure(const RuleSet& rules,
                              const std::vector<bool>& keep) {
  Commit(rules, keep);
}

}  // namespace kelv::workbench
