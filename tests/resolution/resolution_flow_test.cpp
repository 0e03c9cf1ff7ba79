// Resolution end to end: a client session resolving realistic deliver sets on
// the reference catalog, configured through the configuration server with
// the rules of a small printer line; the cache of resolve defaults; and
// parallel resolutions on one session.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "brel_builder_server.h"
#include "brel_server.h"
#include "iface/base/mutex.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/chi.h"
#include "iface/ch/records.h"
#include "iface/log/log_capture.h"
#include "resolution_line.h"

namespace kelv::testing {
namespace {

namespace brel = ::kelv::iface::brel;
namespace ch = ::kelv::iface::ch;
using ::kelv::dorvani::brel::BuilderServer;
using ::kelv::dorvani::brel::CHServer;
using ::kelv::iface::log::Entry;
using ::kelv::iface::log::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// `changes` applied over `deliverSet`.
ch::DeliverSet Apply(ch::DeliverSet deliverSet, const ch::DeliverSet& changes) {
// KELV_CH_DELIVER_SET_STEMS expands this once for each field in its list, so only fields that
// changes holds are overwritten. With STACKER_1_TRAY1 and a staple in the set and STAPLER_1_TRAY
// in changes, the tray is replaced and the staple stays. The set is a by-value copy, so the
// caller's own is untouched.
#define BREL_APPLY(Stem, name, Type, List) \
  if (changes.has##Stem()) deliverSet.set##Stem(changes.get##Stem());
  KELV_CH_DELIVER_SET_STEMS(BREL_APPLY)
#undef BREL_APPLY
  return deliverSet;
}

// `attributes` without the marks of the settings `changes` has chosen.
ch::DeliverSetAttributes Settle(ch::DeliverSetAttributes attributes,
                                const ch::DeliverSet& changes) {
// A setting that got a value is no longer open, so its mark goes; marks without an answer stay.
// When both the tray and the feed direction were queried and chosen, both marks end up false.
#define BREL_SETTLE(Stem, name, Type, List) \
  if (changes.has##Stem()) attributes.set##Stem(false);
  KELV_CH_DELIVER_SET_STEMS(BREL_SETTLE)
#undef BREL_SETTLE
  return attributes;
}

// One request of a client and the resolution it must get.
struct Request {
  const char* label;
  ch::DeliverSet deliverSet;
  ch::DeliverSetAttributes queried;
  // Holds only the settings the session must change or fill in, not the merged set; an empty
  // record means nothing is to be changed.
  ch::DeliverSet expected;
};

// The order matters to one caller: the cache test takes element 2, the stapling request on the
// stacker, by its index.
std::vector<Request> Requests() {
  std::vector<Request> requests;
  auto add = [&](const char* label) -> Request& {
    return requests.emplace_back(Request{label, {}, {}, {}});
  };
  {
    Request& r = add("duplex on film prints on plain paper");
    r.deliverSet = line::DuplexOnFilm();
    r.expected.setSurface(ch::Surface::kNormal);
  }
  {
    Request& r = add("duplex on film keeps its media size");
    r.deliverSet = line::DuplexOnFilm();
    r.deliverSet.setMediaWidth(2100);
    r.deliverSet.setMediaHeight(2970);
    r.expected.setSurface(ch::Surface::kNormal);
  }
  {
    Request& r = add("stapling on the stacker goes to the stapler tray");
    r.deliverSet.setStaple(ch::Staple::kOne);
    r.deliverSet.setStapleLocation(ch::StapleLocation::kTopLeft);
    r.deliverSet.setOutputLocation("STACKER_1_TRAY1");
    r.deliverSet.setFeedDirection(ch::FeedDirection::kLef);
    r.expected.setOutputLocation("STAPLER_1_TRAY");
  }
  {
    Request& r = add("stapling with the tray and feed left open");
    r.deliverSet.setStaple(ch::Staple::kTwo);
    r.deliverSet.setStapleLocation(ch::StapleLocation::kLeft);
    r.queried.setOutputLocation(true);
    r.queried.setFeedDirection(true);
    r.expected.setOutputLocation("STAPLER_1_TRAY");
    r.expected.setFeedDirection(ch::FeedDirection::kLef);
  }
  {
    Request& r = add("heavy media leaves the top tray for a stacker tray");
    r.deliverSet.setMediaWeight(350);
    r.deliverSet.setOutputLocation("PRINTER_TOP");
    r.deliverSet.setPlexity(ch::Plexity::kSimplex);
    r.expected.setOutputLocation("STACKER_1_TRAY2");  // first rank-1 default
  }
  {
    Request& r = add("heavy media with the tray left open");
    r.deliverSet.setMediaWeight(350);
    r.queried.setOutputLocation(true);
    r.expected.setOutputLocation("STACKER_1_TRAY2");
  }
  {
    Request& r = add("a sheet too wide for the stapler goes unstapled");
    r.deliverSet.setMediaWidth(3200);
    r.deliverSet.setMediaHeight(4500);
    r.deliverSet.setStaple(ch::Staple::kOne);
    r.deliverSet.setStapleLocation(ch::StapleLocation::kTopLeft);
    r.deliverSet.setOutputLocation("STAPLER_1_TRAY");
    r.deliverSet.setFeedDirection(ch::FeedDirection::kLef);
    r.expected.setOutputLocation("STACKER_1_TRAY2");
    // Two settings change together: a width of 3200 rules out the stapler, so the tray moves to
    // the stacker and the staple becomes none. The staple location and feed direction are left as
    // the client gave them.
    r.expected.setStaple(ch::Staple::kNone);
  }
  {
    Request& r = add("a sheet too wide for the bypass becomes A4");
    r.deliverSet.setInputLocation("BYPASS_TRAY");
    r.deliverSet.setMediaWidth(3200);
    r.deliverSet.setMediaHeight(4500);
    // Both dimensions change as a pair, from 3200 by 4500 to 2100 by 2970; the input tray, which
    // the search may not change, stays.
    r.expected.setMediaWidth(2100);
    r.expected.setMediaHeight(2970);
  }
  {
    Request& r = add("a booklet delivered face up turns face down");
    r.deliverSet.setFold(ch::Fold::kHalfFold);
    r.deliverSet.setOutputLocation("STAPLER_1_BOOKLET");
    r.deliverSet.setFaceDirection(ch::FaceDirection::kUp);
    r.expected.setFaceDirection(ch::FaceDirection::kDown);
  }
  {
    Request& r = add("a booklet with the face direction left open");
    r.deliverSet.setFold(ch::Fold::kHalfFold);
    r.deliverSet.setOutputLocation("STAPLER_1_BOOKLET");
    r.queried.setFaceDirection(true);
    r.expected.setFaceDirection(ch::FaceDirection::kDown);
  }
  {
    Request& r = add("a deliver set without contradictions");
    r.deliverSet = line::Clean();
  }
  {
    Request& r = add("a fold left open on the stapler tray is no fold");
    r.deliverSet = line::Clean();
    r.queried.setFold(true);
    // Same base set as the plexity case below, yet an answer is expected here: the open fold gets
    // a value, while an open plexity is left without one.
    r.expected.setFold(ch::Fold::kNone);
  }
  {
    Request& r = add("queried attributes without contradictions");
    r.deliverSet = line::Clean();
    r.queried.setPlexity(true);
    r.queried.setOutputLocation(false);  // a mark that is not set
  }
  return requests;
}

// The catalog is the first member, so it is installed before the configuration server, the client
// server and the session are built, and it is destroyed after these members. The rules are
// committed in the constructor body, once all of them exist.
class ResolutionFlowTest : public ::testing::Test {
 protected:
  explicit ResolutionFlowTest(
      std::shared_ptr<brel::ICatalog> catalog = brel::MakeReferenceCatalog())
      : installed_(std::move(catalog)) {
    line::Configure(*configuration_);
  }

  // The module's own entries (the server's list jobs may trace meanwhile).
  static std::vector<std::string> SessionTraces(const ScopedLogCapture& c) {
    std::vector<std::string> traces;
    for (const Entry& entry : c.entries()) {
      // The trailing :: of the prefix matters: it drops entries of CHServer but keeps those of
      // CHServerSession, whose name starts the same way.
      if (entry.kind == Entry::Kind::kTrace &&
          !entry.function.starts_with("kelv::dorvani::brel::CHServer::")) {
        traces.push_back(entry.text);
      }
    }
    return traces;
  }

  brel::ScopedCatalog installed_;
  std::shared_ptr<BuilderServer> configuration_ = BuilderServer::Construct();
  std::shared_ptr<CHServer> server_ = CHServer::Construct();
  std::shared_ptr<ch::IServerSession> session_ =
      server_->registerClient("resolution");
};

TEST_F(ResolutionFlowTest, ResolvesEachRequestWithTheCheapestChanges) {
  for (const Request& r : Requests()) {
    SCOPED_TRACE(r.label);
    const ch::DeliverSet deliverSet = r.deliverSet;
    const ch::DeliverSetAttributes queried = r.queried;
    ScopedLogCapture capture;
    const ch::DeliverSet result =
        session_->resolveContradictions(deliverSet, queried);
    EXPECT_EQ(result, r.expected);
    EXPECT_THAT(capture.reports(), IsEmpty());
    EXPECT_EQ(deliverSet, r.deliverSet);  // the caller's records stand
    EXPECT_EQ(queried, r.queried);
    // Applied over the client's own, the result leaves nothing to resolve.
    EXPECT_THAT(session_->getContradictions(Apply(deliverSet, result),
                                            Settle(queried, result)),
                IsEmpty());
  }
}

TEST_F(ResolutionFlowTest, AnUnresolvableRequestIsReportedAndReturnsNothing) {
  ch::DeliverSet deliverSet;
  deliverSet.setInputLocation("BYPASS_TRAY");
  deliverSet.setNumberOfSheets(1200);  // neither can be changed
  // With a plexity set as well, the search does have a setting it may change; it still finds no
  // way out, and the result is empty with exactly one report.
  deliverSet.setPlexity(ch::Plexity::kSimplex);
  ScopedLogCapture capture;
  EXPECT_EQ(session_->resolveContradictions(deliverSet, {}), ch::DeliverSet());
  EXPECT_THAT(capture.reports(),
              ElementsAre("Could not resolve all contradictions."));
  const Entry report = capture.entries().back();
  EXPECT_EQ(report.function,
            "kelv::dorvani::brel::CHServerSession::resolveContradictions");
  EXPECT_EQ(report.file, "brel_serversession.cpp");
}

TEST_F(ResolutionFlowTest, TracesTheStepsOfAResolution) {
  ScopedLogCapture capture(3);
  session_->resolveContradictions(line::Clean(), {});
  EXPECT_THAT(SessionTraces(capture), ElementsAre("Check for contradictions.",
                                                  "No contradictions found."));
  capture.clear();
  session_->resolveContradictions(line::DuplexOnFilm(), {});
  // The weights account for the first entry of Requests(): changing the surface costs 25 and
  // changing the plexity 68, so the surface is the cheaper change. The media weight also costs 25,
  // so weight alone does not choose between those two.
  EXPECT_THAT(
      SessionTraces(capture),
      ElementsAre(
          "Check for contradictions.",
          "Found contradiction [label=Duplex on film]: Film cannot be turned "
          "for the second side.",
          "Contradictions found, so proceed to resolve these.",
          "Added attribute to resolver [name=output_location, queried=no, "
          "weight=1].",
          "Added attribute to resolver [name=surface, queried=no, weight=25].",
          "Added attribute to resolver [name=media_weight, queried=no, "
          "weight=25].",
          "Added attribute to resolver [name=plexity, queried=no, "
          "weight=68]."));
}

TEST_F(ResolutionFlowTest, ParallelResolutionsOnOneSessionAgree) {
  const std::vector<Request> requests = Requests();
  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
          // Each of the 8 threads goes through the 13 requests 6 times, 624 resolutions in all.
          // The offset t starts the threads on different requests: thread 7 begins at index 7 and
          // reaches index 0 when i is 6, as 13 % 13 is 0.
          const Request& r =
              requests[(i + static_cast<std::size_t>(t)) % requests.size()];
          if (session_->resolveContradictions(r.deliverSet, r.queried) !=
              r.expected) {
            ++wrong;
          }
        }
      }
    });
  }
  // Meanwhile the provider commits the rules again: new detectors, the same
  // resolutions.
  std::thread provider([&] {
    // The same rules are committed four times, so detectors change under running resolutions while
    // the expected results stay valid throughout.
    for (int pass = 0; pass < 4; ++pass) line::Configure(*configuration_);
  });
  for (std::thread& thread : threads) thread.join();
  provider.join();
  EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------------------
// The cache of resolve defaults

// A detector that counts how often resolve defaults are built from it: each
// build asks first for output_location, which nothing else of a resolution
// asks the detector for.
class CountingDetector final : public brel::IDetector {
 public:
  CountingDetector(std::shared_ptr<brel::IDetector> inner,
                   std::atomic<int>& builds)
      : inner_(std::move(inner)), builds_(builds) {}

  std::shared_ptr<brel::IAttribute> getAttribute(
      const std::string& name) const override {
    if (name == "output_location") ++builds_;
    return inner_->getAttribute(name);
  }
  std::int32_t getNameCount() const override { return inner_->getNameCount(); }
  const std::string& getNameAt(std::int32_t index) const override {
    return inner_->getNameAt(index);
  }
  void check(std::shared_ptr<brel::ISettings> settings,
             std::shared_ptr<brel::IConflictBuilder> conflicts) const override {
    inner_->check(std::move(settings), std::move(conflicts));
  }
  std::shared_ptr<brel::IResolver> createResolver() const override {
    return inner_->createResolver();
  }
  const brel::IDetector* inner() const { return inner_.get(); }

 private:
  const std::shared_ptr<brel::IDetector> inner_;
  std::atomic<int>& builds_;
};

// The reference catalog behind counting detectors. renew() lets the current
// detector go, as a catalog may, so that the next getDetector() hands out a
// new object over the same rules.
class CountingCatalog final : public brel::ICatalog {
 public:
  std::shared_ptr<brel::ICatalogBuilder> getBuilder() override {
    return inner_->getBuilder();
  }
  std::shared_ptr<brel::IDetector> getDetector() override {
    const std::shared_ptr<brel::IDetector> current = inner_->getDetector();
    iface::base::MutexLock lock(mutex_);
    // The same wrapper is handed out as long as the inner detector is unchanged; a fresh one per
    // call would look like a new detector to the session and spoil the counts. The address
    // comparison is reliable because the wrapper keeps its inner detector alive, so no other
    // object can take that address meanwhile.
    if (detector_ == nullptr || detector_->inner() != current.get()) {
      detector_ = std::make_shared<CountingDetector>(current, builds_);
    }
    return detector_;
  }
  void renew() {
    iface::base::MutexLock lock(mutex_);
    // Only the wrapper is dropped; the inner catalog and its rules stay, so the next getDetector()
    // takes the null branch and wraps the inner catalog's current detector.
    detector_ = nullptr;
  }
  int builds() const { return builds_.load(); }

 private:
  const std::shared_ptr<brel::ICatalog> inner_ = brel::MakeReferenceCatalog();
  // Lives in the catalog and not in a detector, so the count runs on across replaced detectors; it
  // is declared ahead of detector_, whose object refers to it, and so is destroyed after that
  // member.
  std::atomic<int> builds_{0};
  iface::base::Mutex mutex_;
  std::shared_ptr<CountingDetector> detector_ KELV_GUARDED_BY(mutex_);
};

class ResolutionCacheTest : public ResolutionFlowTest {
 protected:
  // The base installs the counting catalog first and commits the rules through it; only then can
  // the derived part fetch it back from the global access point, cast to the type that has
  // builds() and renew().
  ResolutionCacheTest()
      : ResolutionFlowTest(std::make_shared<CountingCatalog>()),
        catalog_(std::dynamic_pointer_cast<CountingCatalog>(
            brel::ICatalog::GetCatalog())) {}

  void resolve(const ch::DeliverSet& deliverSet,
               const std::shared_ptr<ch::IServerSession>& session) {
    session->resolveContradictions(deliverSet, {});
  }
  void resolve(const ch::DeliverSet& deliverSet) {
    resolve(deliverSet, session_);
  }

  std::shared_ptr<CountingCatalog> catalog_;
};

// Follows the counter through both sessions: 0 after a clean set, 1 after the first contradiction,
// still 1 after more resolutions on the same detector, 2 once the other session has built its own.
TEST_F(ResolutionCacheTest, DefaultsAreBuiltOncePerDetector) {
  EXPECT_EQ(catalog_->builds(), 0);
  resolve(line::Clean());  // no contradiction: no defaults
  EXPECT_EQ(catalog_->builds(), 0);
  resolve(line::DuplexOnFilm());
  EXPECT_EQ(catalog_->builds(), 1);
  resolve(line::Clean());  // leaves the cache as it is
  resolve(line::DuplexOnFilm());
  // A different deliver set reuses the same defaults, so they depend on the detector and not on
  // the request.
  resolve(Requests()[2].deliverSet);
  EXPECT_EQ(catalog_->builds(), 1);

  // Another session builds its own.
  const auto other = server_->registerClient("other");
  resolve(line::DuplexOnFilm(), other);
  EXPECT_EQ(catalog_->builds(), 2);
  resolve(line::DuplexOnFilm());
  EXPECT_EQ(catalog_->builds(), 2);
}

TEST_F(ResolutionCacheTest, ANewCommitRebuildsTheDefaultsAtTheNextResolution) {
  resolve(line::DuplexOnFilm());
  line::Configure(*configuration_);
  // The commit has replaced the detector, but a clean set needs no defaults, so the count stays at
  // 1 until the next contradiction raises it to 2.
  resolve(line::Clean());
  EXPECT_EQ(catalog_->builds(), 1);
  resolve(line::DuplexOnFilm());
  EXPECT_EQ(catalog_->builds(), 2);
  resolve(line::DuplexOnFilm());
  EXPECT_EQ(catalog_->builds(), 2);
}

TEST_F(ResolutionCacheTest, AnExpiredDetectorRebuildsTheDefaults) {
  // Each pass must add exactly one build, so the count equals i. A cache that compared only
  // detector addresses could take a new detector at a reused address for the old one, and the
  // count would fall behind.
  for (int i = 1; i <= 3; ++i) {
    resolve(line::DuplexOnFilm());
    EXPECT_EQ(catalog_->builds(), i);
    catalog_->renew();  // the cached detector expires; a new one, maybe at
                        // the same address, takes its place
  }
}

}  // namespace
}  // namespace kelv::testing
