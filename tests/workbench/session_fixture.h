// What the workbench's tests that ask the module share: a fresh reference
// catalog, both servers, and a client session, with a rule set of the model
// committed through the configuration server as the workbench does; and the
// sample files read from the source tree.

#ifndef TESTS_WORKBENCH_SESSION_FIXTURE_H_
#define TESTS_WORKBENCH_SESSION_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "brel_builder_server.h"
#include "brel_server.h"
#include "configure.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/chi.h"
#include "model.h"
#include "reader.h"

namespace kelv::workbench {

// The sample file `name` ("printer_line.json", "job.json"), read with
// `read`; a failure to open it fails the test.
template <typename File>
File ReadSample(const std::string& name,
                File (*read)(std::string_view, const std::string&)) {
  std::string error;
  const std::optional<std::string> text =
      ReadTextFile(std::string(BREL_WORKBENCH_SAMPLES) + "/" + name, error);
  EXPECT_TRUE(text.has_value()) << error;
  return read(text.value_or(""), name);
}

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
