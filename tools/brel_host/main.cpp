// brel_host: runs the contradiction handling the way the controller's service
// host does, on the rules of the small printer line of printer_line.h.
//
// The host constructs and registers both servers; a configuration provider
// commits the rules through the configuration server; a client registers and
// asks, for a list of deliver sets, which contradictions each contains and
// how it resolves them. Only the module's two factories and the host
// interfaces are used, so this is also a check of what the shared library
// offers a host. At the end, once it has released both servers, the host
// joins the module's worker threads (kelv::iface::ao::JoinWorkers), so that
// no module code runs after main returns.
//
//   brel_host [--trace LEVEL]    (LEVEL 0 to 3; traces go to stderr)

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "brel_builder_server.h"
#include "brel_server.h"
#include "iface/ao/active_object.h"
#include "iface/ch/chi.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/configuration.h"
#include "iface/log/log.h"
#include "printer_line.h"

namespace {

namespace ch = ::kelv::iface::ch;
namespace cfg = ::kelv::iface::chconfigi;

// ---------------------------------------------------------------------------
// Printing records.

template <typename T>
std::string Text(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return ch::ToString(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "TRUE" : "FALSE";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else {
    return std::to_string(value);
  }
}

std::string Text(const ch::Range& range) {
  return std::to_string(range.getLowerBound()) + ".." +
         std::to_string(range.getUpperBound());
}

template <typename List>
std::string ListText(const List& list) {
  std::string text = "[";
  for (const auto& value : list) {
    if (text.size() > 1) text += ", ";
    text += Text(value);
  }
  return text + "]";
}

std::string Text(const ch::DeliverSet& set) {
  std::string text;
#define BREL_HOST_PRINT(Stem, name, Type, List)               \
  if (set.has##Stem()) {                                      \
    text += text.empty() ? "" : ", ";                         \
    text += std::string(#Stem) + "=" + Text(set.get##Stem()); \
  }
  KELV_CH_DELIVER_SET_STEMS(BREL_HOST_PRINT)
#undef BREL_HOST_PRINT
  return text.empty() ? "(nothing)" : text;
}

std::string Text(const ch::DeliverSetAttributes& attributes) {
  std::string text;
#define BREL_HOST_PRINT(Stem, name, Type, List) \
  if (attributes.get##Stem()) {                 \
    text += text.empty() ? "" : ", ";           \
    text += #Stem;                              \
  }
  KELV_CH_DELIVER_SET_STEMS(BREL_HOST_PRINT)
#undef BREL_HOST_PRINT
  return text.empty() ? "(none)" : text;
}

std::string Text(const ch::DeliverSetValues& values) {
  std::string text;
#define BREL_HOST_PRINT(Stem, name, Type, List)                         \
  if (values.has##Stem()) {                                             \
    text += text.empty() ? "" : "; ";                                   \
    text += std::string(#Stem) + " in " + ListText(values.get##Stem()); \
  }
  KELV_CH_DELIVER_SET_STEMS(BREL_HOST_PRINT)
#undef BREL_HOST_PRINT
  return text;
}

// ---------------------------------------------------------------------------
// The deliver sets a client asks about.

struct Job {
  const char* title;
  ch::DeliverSet deliverSet;
  ch::DeliverSetAttributes queried;
};

std::vector<Job> Jobs() {
  std::vector<Job> jobs;
  {
    Job job{"Stapled set on the stacker", {}, {}};
    job.deliverSet.setStaple(ch::Staple::kOne);
    job.deliverSet.setStapleLocation(ch::StapleLocation::kTopLeft);
    job.deliverSet.setOutputLocation("STACKER_1_TRAY1");
    job.deliverSet.setFeedDirection(ch::FeedDirection::kLef);
    jobs.push_back(job);
  }
  {
    Job job{"Stapled set, tray left to the controller", {}, {}};
    job.deliverSet.setStaple(ch::Staple::kTwo);
    job.deliverSet.setOutputLocation("STACKER_1_TRAY1");
    job.deliverSet.setFeedDirection(ch::FeedDirection::kSef);
    job.queried.setOutputLocation(true);
    job.queried.setFeedDirection(true);
    jobs.push_back(job);
  }
  {
    Job job{"Duplex on transparent film", {}, {}};
    job.deliverSet.setPlexity(ch::Plexity::kDuplex);
    job.deliverSet.setSurface(ch::Surface::kTransparentFilm);
    job.deliverSet.setOutputLocation("STACKER_1_TRAY2");
    jobs.push_back(job);
  }
  {
    Job job{"Heavy cover stock to the top tray", {}, {}};
    job.deliverSet.setMediaWeight(350);
    job.deliverSet.setOutputLocation("STACKER_1_TOP");
    jobs.push_back(job);
  }
  {
    Job job{"Oversized sheet into the stapler", {}, {}};
    job.deliverSet.setMediaWidth(3200);
    job.deliverSet.setMediaHeight(4500);
    job.deliverSet.setOutputLocation("STAPLER_1_TRAY");
    jobs.push_back(job);
  }
  {
    Job job{"Folded booklet, nothing to resolve", {}, {}};
    job.deliverSet.setFold(ch::Fold::kHalfFold);
    job.deliverSet.setOutputLocation("STAPLER_1_BOOKLET");
    jobs.push_back(job);
  }
  return jobs;
}

// ---------------------------------------------------------------------------

// The whole run: host, provider and client. Fails when a deliver set with
// contradictions came back without any resolution.
int Run() {
  using kelv::dorvani::brel::BuilderServer;
  using kelv::dorvani::brel::CHServer;

  // The host: construct and register both servers.
  const std::shared_ptr<BuilderServer> configuration =
      BuilderServer::Construct();
  const std::shared_ptr<CHServer> server = CHServer::Construct();
  configuration->registerServer();
  server->registerServer();

  // The configuration provider.
  const auto provider = cfg::IContradictionConfiguration::GetRegisteredServer();
  const std::shared_ptr<cfg::IBuilder> builder = provider->createBuilder();
  kelv::examples::DeclarePrinterLine(*builder);
  builder->commit();

  // A client.
  const auto chi = ch::IChi::GetRegisteredServer();
  const std::shared_ptr<ch::IServerSession> session =
      chi->registerClient("brel_host");

  std::printf("Attributes of the catalog:");
  for (const std::string& name : session->getNames()) {
    std::printf(" %s", name.c_str());
  }
  ch::DeliverSetAttributes asked;
  asked.setOutputLocation(true);
  asked.setMediaWeight(true);
  std::printf("\nAllowed values: %s\n",
              Text(session->getValues(asked)).c_str());

  int unresolved = 0;
  for (const Job& job : Jobs()) {
    std::printf("\n%s\n  deliver set: %s\n  queried:     %s\n", job.title,
                Text(job.deliverSet).c_str(), Text(job.queried).c_str());
    const std::vector<ch::Contradiction> found =
        session->getContradictions(job.deliverSet, job.queried);
    for (const ch::Contradiction& c : found) {
      std::printf("  contradiction (type %s) %s: %s\n",
                  ch::ToString(c.getType()).c_str(), c.getLabel().c_str(),
                  Text(c.getValues()).c_str());
    }
    const ch::DeliverSet resolution =
        session->resolveContradictions(job.deliverSet, job.queried);
    std::printf("  resolution:  %s\n", Text(resolution).c_str());
    if (!found.empty() && resolution == ch::DeliverSet()) ++unresolved;
  }

  session->unregisterClient();
  server->unregisterServer();
  configuration->unregisterServer();
  return unresolved == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    char* end = nullptr;
    if (arg == "--trace" && i + 1 < argc) {
      const long level = std::strtol(argv[++i], &end, 10);
      if (*end == '\0' && level >= 0 && level <= 3) {
        kelv::iface::log::SetTraceLevel(static_cast<int>(level));
        continue;
      }
    }
    std::fprintf(stderr, "usage: brel_host [--trace LEVEL]   (LEVEL 0 to 3)\n");
    return EXIT_FAILURE;
  }
  const int status = Run();
  // The client's remove job may still hold the server on its worker: wait
  // for it, so that no module thread runs once main returns.
  if (!kelv::iface::ao::JoinWorkers()) {
    std::fprintf(stderr, "brel_host: a worker thread did not end\n");
    return EXIT_FAILURE;
  }
  return status;
}
