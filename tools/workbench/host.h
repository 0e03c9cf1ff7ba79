// The workbench as a host of the module: it constructs and registers both
// servers through the module's exported factories, commits rules only
// through a builder of the registered configuration server, and asks
// questions only through a client session of the registered
// contradiction-handling server.
//
// While a Host lives, its sink receives every report and trace: fatal
// reports are kept for the workbench to show, traces go on to the sink that
// was installed before (stderr by default).
//
// Thread safety: a Host is thread-compatible (the workbench drives it from
// one thread); its sink is thread-safe, since the module may report from the
// server's worker thread.

#ifndef TOOLS_WORKBENCH_HOST_H_
#define TOOLS_WORKBENCH_HOST_H_

#include <memory>
#include <string>
#include <vector>

#include "brel_builder_server.h"
#include "brel_server.h"
#include "iface/brel/catalog.h"
#include "iface/ch/chi.h"
#include "iface/log/log.h"
#include "model.h"

namespace kelv::workbench {

namespace ch = ::kelv::iface::ch;

class ReportSink;

class Host {
 public:
  // Installs the sink, then constructs and registers both servers and
  // registers a client session with the contradiction-handling server.
  Host();
  // Unregisters the session and both servers and releases them, session
  // first, then puts the previous sink back and hands it the reports that
  // were not taken.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Commits `rules` (with the contradictions `keep` marks; all when it is
  // empty) into the catalog the session asks, through a new builder of the
  // registered configuration server. Pre: as for Configure (configure.h).
  void configure(const RuleSet& rules, const std::vector<bool>& keep = {});

  // The client session; valid as long as the host.
  ch::IServerSession& session() { return *session_; }

  // The fatal reports made since the last call, oldest first.
  std::vector<iface::log::Entry> takeReports();

  // A second, empty reference catalog with a session of its own, for trials
  // that must leave the rules of the host's catalog as they are. While a
  // Scratch lives, ICatalog::GetCatalog() hands out the scratch catalog, so
  // that builders of the configuration server commit into it; the host's
  // own session keeps asking the catalog it was registered on. The reports
  // made while a Scratch lives are the trials' and are dropped when it ends.
  // At most one Scratch at a time; it must not outlive its host.
  class Scratch {
   public:
    explicit Scratch(Host& host);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // As Host::configure, into the scratch catalog.
    void configure(const RuleSet& rules, const std::vector<bool>& keep = {});
    ch::IServerSession& session() { return *session_; }

   private:
    Host& host_;
    iface::brel::ScopedCatalog installed_;
    std::shared_ptr<ch::IServerSession> session_;
  };

 private:
  std::shared_ptr<ReportSink> sink_;
  std::shared_ptr<iface::log::ISink> previousSink_;
  std::shared_ptr<dorvani::brel::BuilderServer> configuration_;
  std::shared_ptr<dorvani::brel::CHServer> server_;
  std::shared_ptr<ch::IServerSession> session_;
};

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_HOST_H_
