// What the end-to-end tests share: a fresh reference catalog per test, the
// configuration server through which a test configures it as a provider
// would, and a client session of a contradiction-handling server.

#ifndef TESTS_INTEGRATION_END_TO_END_H_
#define TESTS_INTEGRATION_END_TO_END_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brel_builder_server.h"
#include "brel_server.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/chi.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/configuration.h"
#include "iface/chconfigi/records.h"

namespace kelv::dorvani::brel {

namespace ch = ::kelv::iface::ch;
namespace cfg = ::kelv::iface::chconfigi;

class EndToEndTest : public ::testing::Test {
 protected:
  // One configuration pass: `declare` on a new builder, then commit.
  void configure(const std::function<void(cfg::IBuilder&)>& declare) {
    const std::shared_ptr<cfg::IBuilder> builder =
        configuration->createBuilder();
    declare(*builder);
    builder->commit();
  }

  // The predicates of a configured contradiction.
  static cfg::Predicate Is(const std::string& name, cfg::SymbolList symbols) {
    return cfg::SymbolicPredicate(name, std::move(symbols));
  }
  static cfg::Predicate In(const std::string& name,
                           std::vector<cfg::Range> ranges) {
    return cfg::NumericPredicate(name, std::move(ranges));
  }

  static ch::Contradiction Record(ch::ContradictionType type,
                                  const std::string& label,
                                  ch::DeliverSetValues values) {
    ch::Contradiction contradiction;
    contradiction.setType(type);
    contradiction.setLabel(label);
    contradiction.setValues(std::move(values));
    return contradiction;
  }

  iface::brel::ScopedCatalog installed{iface::brel::MakeReferenceCatalog()};
  std::shared_ptr<BuilderServer> configuration = BuilderServer::Construct();
  std::shared_ptr<CHServer> server = CHServer::Construct();
  std::shared_ptr<ch::IServerSession> session =
      server->registerClient("end to end");
};

}  // namespace kelv::dorvani::brel

#endif  // TESTS_INTEGRATION_END_TO_END_H_
