// What the workbench's tests that ask the module share: a fresh reference
// catalog, both servers, and a client session, with a rule set of the model
// committed through the configuration server as the workbench does.

#ifndef TESTS_WORKBENCH_SESSION_FIXTURE_H_
#define TESTS_WORKBENCH_SESSION_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>

#include "brel_builder_server.h"
#include "brel_server.h"
#include "configure.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/chi.h"
#include "model.h"

namespace kelv::workbench {

class SessionTest : public ::testing::Test {
 protected:
  void commit(const RuleSet& rules) {
    Configure(rules, *configuration->createBuilder());
  }

  iface::brel::ScopedCatalog installed{iface::brel::MakeReferenceCatalog()};
  std::shared_ptr<dorvani::brel::BuilderServer> configuration =
      dorvani::brel::BuilderServer::Construct();
  std::shared_ptr<dorvani::brel::CHServer> server =
      dorvani::brel::CHServer::Construct();
  std::shared_ptr<iface::ch::IServerSession> session =
      server->registerClient("workbench test");
};

}  // namespace kelv::workbench

#endif  // TESTS_WORKBENCH_SESSION_FIXTURE_H_
