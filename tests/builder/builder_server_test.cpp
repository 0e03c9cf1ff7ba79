/*
 * Checks how BuilderServer enters and leaves the process-wide registry, and how the builders it
 * creates relate to the catalog. A ScopedCatalog puts a mock catalog in place, createBuilder() is
 * expected to fetch one catalog builder from it per call, and the tests then follow mock calls,
 * captured reports and reference counts. The fixture captures the log for the length of a test and
 * unregisters afterwards, because a server left registered would be seen by the next test.
 */
#include "brel_builder_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "brel_mocks.h"
#include "iface/brel/catalog.h"
#include "iface/chconfigi/configuration.h"
#include "iface/chconfigi/records.h"
#include "iface/log/log_capture.h"

namespace kelv::dorvani::brel {
namespace {

using ::kelv::iface::brel::ScopedCatalog;
using ::kelv::iface::chconfigi::ContradictionType;
using ::kelv::iface::chconfigi::IContradictionConfiguration;
using ::kelv::iface::chconfigi::NumericPredicate;
using ::kelv::iface::chconfigi::Range;
using ::kelv::iface::log::ScopedLogCapture;
using ::kelv::testing::MakeNice;
using ::kelv::testing::MakeStrict;
using ::kelv::testing::MockCatalog;
using ::kelv::testing::MockCatalogBuilder;
using ::kelv::testing::MockNumericAttribute;
using ::kelv::testing::MockNumericPredicate;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Return;

// The registry is the host's, shared by the whole process: every test
// leaves it empty.
class BuilderServerTest : public ::testing::Test {
 protected:
  // gtest calls TearDown() before it destroys the fixture, so a report made while unregistering
  // still goes to log_ and not to stderr.
  void TearDown() override { BuilderServer::Construct()->unregisterServer(); }

  static IContradictionConfiguration* registered() {
    return IContradictionConfiguration::GetRegisteredServer().get();
  }

  ScopedLogCapture log_;
};

TEST_F(BuilderServerTest, ConstructReturnsANewUnregisteredServer) {
  const auto a = BuilderServer::Construct();
  const auto b = BuilderServer::Construct();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  // One reference is the local `a` itself, so nothing else, the registry included, holds a new
  // server.
  EXPECT_EQ(a.use_count(), 1);
  EXPECT_EQ(registered(), nullptr);
}

TEST_F(BuilderServerTest, RegistersUntilUnregisteredAndOutlivesItsOwner) {
  auto server = BuilderServer::Construct();
  server->registerServer();
  EXPECT_EQ(registered(), server.get());
  server->registerServer();  // registers again
  EXPECT_EQ(registered(), server.get());

  // The end of another server unregisters nothing.
  BuilderServer::Construct().reset();
  // A weak pointer watches the server without keeping it alive, so after the reset() below only a
  // reference held elsewhere can keep it from expiring.
  const std::weak_ptr<BuilderServer> weak = server;
  server.reset();
  EXPECT_FALSE(weak.expired());  // the host keeps it
  EXPECT_NE(registered(), nullptr);

  // lock() makes a temporary owner that ends with this statement, so it does not disturb the
  // expired() check below.
  weak.lock()->unregisterServer();
  EXPECT_EQ(registered(), nullptr);
  EXPECT_TRUE(weak.expired());
  EXPECT_THAT(log_.reports(), IsEmpty());
}

TEST_F(BuilderServerTest, RegisteringAServerNotOwnedBySharedPointerThrows) {
  struct Unowned : BuilderServer {};
  Unowned unowned;
  // No shared_ptr owns this stack object, so there is no ownership the registry could share. The
  // failed call must also leave the registry empty.
  EXPECT_THROW(unowned.registerServer(), std::bad_weak_ptr);
  EXPECT_EQ(registered(), nullptr);
}

TEST_F(BuilderServerTest, EachBuilderHoldsItsOwnCatalogBuilder) {
  const auto catalog = MakeStrict<MockCatalog>();
  const auto first = MakeStrict<MockCatalogBuilder>();
  const auto second = MakeStrict<MockCatalogBuilder>();
  // The actions are used in order: `a` gets `first` and `b` gets `second`, which the commit
  // expectations further down rely on.
  EXPECT_CALL(*catalog, getBuilder())
      .WillOnce(Return(first))
      .WillOnce(Return(second));
  ScopedCatalog scoped(catalog);
  // Counted once the scope is set up, so a reference the scope may hold is already included and
  // any later difference comes from creating the server and its builders.
  const long catalog_references = catalog.use_count();

  const auto server = BuilderServer::Construct();
  auto a = server->createBuilder();
  auto b = server->createBuilder();
  EXPECT_EQ(catalog.use_count(), catalog_references);  // nobody kept it

  const auto width = MakeNice<MockNumericAttribute>();
  EXPECT_CALL(*first, addNumericAttribute("width")).WillOnce(Return(width));
  a->createNumericAttribute("width", Range(0, 10));
  // `b` knows nothing of `a`'s declaration: no call on either builder.
  b->addContradiction({NumericPredicate("width", {Range(1, 2)})},
                      ContradictionType::kType0, "l", "d");
  EXPECT_THAT(log_.reports(), ElementsAre(""));

  EXPECT_CALL(*first, commit());
  EXPECT_CALL(*second, commit());
  a->commit();
  b->commit();
  // The expectations hold copies of the catalog builders; drop them.
  ::testing::Mock::VerifyAndClearExpectations(catalog.get());
  EXPECT_EQ(first.use_count(), 1);  // both builders released theirs
  EXPECT_EQ(second.use_count(), 1);
}

TEST_F(BuilderServerTest, BuilderSeesNothingOfAnEarlierCommittedBuilder) {
  const auto catalog = MakeStrict<MockCatalog>();
  const auto first = MakeNice<MockCatalogBuilder>();
  const auto second = MakeStrict<MockCatalogBuilder>();
  EXPECT_CALL(*catalog, getBuilder())
      .WillOnce(Return(first))
      .WillOnce(Return(second));
  // Without this default the nice mock would return an empty pointer. The builder reports that as
  // well, and the check below would find two reports where it expects one.
  ON_CALL(*first, addNumericAttribute(_))
      .WillByDefault(Return(MakeNice<MockNumericAttribute>()));
  ScopedCatalog scoped(catalog);
  const auto server = BuilderServer::Construct();

  auto pass1 = server->createBuilder();
  pass1->createNumericAttribute("width", Range(0, 10));
  pass1->commit();
  auto pass2 = server->createBuilder();
  pass2->addContradiction({NumericPredicate("width", {Range(1, 2)})},
                          ContradictionType::kType0, "l", "d");
  EXPECT_THAT(log_.reports(), ElementsAre(""));
  // Set only here, so a commit() that reached the strict `second` any earlier would fail the test.
  EXPECT_CALL(*second, commit());
  pass2->commit();
}

TEST_F(BuilderServerTest, CatalogWithoutBuilderGivesABuilderThatReports) {
  const auto catalog = MakeStrict<MockCatalog>();
  EXPECT_CALL(*catalog, getBuilder()).WillOnce(Return(nullptr));
  ScopedCatalog scoped(catalog);

  auto builder = BuilderServer::Construct()->createBuilder();
  ASSERT_NE(builder, nullptr);
  builder->commit();
  builder.reset();
  // Read after the release, so a report from the destructor would show up as a third entry. Only
  // the constructor and commit() are expected to have made one.
  const auto entries = log_.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].function, "kelv::dorvani::brel::Builder::Builder");
  EXPECT_EQ(entries[1].function, "kelv::dorvani::brel::Builder::commit");
}

TEST_F(BuilderServerTest, BuildersMayBeCreatedFromManyThreads) {
  const auto catalog = MakeNice<MockCatalog>();
  // Each call makes new mocks, so no two threads work on the same catalog builder, attribute or
  // predicate. What they share is the catalog mock, the server and the log.
  ON_CALL(*catalog, getBuilder()).WillByDefault([] {
    auto builder = MakeNice<MockCatalogBuilder>();
    ON_CALL(*builder, addNumericAttribute(_))
        .WillByDefault([](const std::string&) {
          auto attribute = MakeNice<MockNumericAttribute>();
          ON_CALL(*attribute, createPredicate(0)).WillByDefault([](int) {
            return MakeNice<MockNumericPredicate>();
          });
          return attribute;
        });
    return builder;
  });
  ScopedCatalog scoped(catalog);
  const auto server = BuilderServer::Construct();

  std::vector<std::thread> threads;
  // Four threads with 50 passes each take 200 builders through declaration, contradiction and
  // commit.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&server] {
      for (int i = 0; i < 50; ++i) {
        auto builder = server->createBuilder();
        builder->createNumericAttribute("width", Range(0, 10));
        builder->addContradiction({NumericPredicate("width", {Range(1, 2)})},
                                  ContradictionType::kType1, "l", "d");
        builder->commit();
      }
    });
  }
  // Joined before the log is read, so the check covers every pass; destroying a thread that is
  // still joinable would also end the process.
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(log_.reports(), IsEmpty());
}

}  // namespace
}  // namespace kelv::dorvani::brel
