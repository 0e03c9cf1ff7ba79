#include "brel_serversession.h"

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "brel_conflicts.h"
#include "brel_deliverset.h"
#include "brel_log.h"
#include "brel_reports.h"
#include "brel_resolve_defaults.h"
#include "brel_resolveset.h"
#include "brel_settings.h"
#include "iface/base/mutex.h"

namespace kelv::dorvani::brel {
namespace {

constexpr const char* kConstruct =
    "kelv::dorvani::brel::CHServerSession::CHServerSession";
constexpr const char* kUnregisterClient =
    "kelv::dorvani::brel::CHServerSession::unregisterClient";
constexpr const char* kResolveContradictions =
    "kelv::dorvani::brel::CHServerSession::resolveContradictions";

constexpr std::size_t kFormatBufferSize = 8192;  // terminator included

// What formatString returns for a text it cannot produce whole.
const std::string& MalformedText() {
  static const std::string text =
      "<malformed format string, incorrect number of arguments or msg "
      "doesn't fit in buffer>";
  return text;
}

// The objects a contradiction listing hands the catalog's detector, in one
// allocation: the view and the collector, each reached through a shared
// pointer of its own that shares the allocation. The collector ends when the
// check returns, whoever still holds the allocation.
struct Listing {
  explicit Listing(std::vector<iface::ch::Contradiction>* records) {
    collector.emplace(records);
  }
  ASettings settings;
  std::optional<AConflictBuilder> collector;
};

// What a contradiction listing hands the catalog's detector.
// Pre: `deliverSet` and `attributes` (null: nothing queried) live until the
// call returns.
// Post: returns one record per contradiction the current detector reports,
// in report order. The view and the collector, which point at the records
// and at the result, are released before the result is returned; a detector
// that kept them is outside what the module supports.
std::vector<iface::ch::Contradiction> CollectContradictions(
    iface::brel::ICatalog& catalog, const iface::ch::DeliverSet& deliverSet,
    const iface::ch::DeliverSetAttributes* attributes) {
  const std::shared_ptr<iface::brel::IDetector> detector =
      catalog.getDetector();
  std::vector<iface::ch::Contradiction> records;
  auto listing = std::make_shared<Listing>(&records);
  listing->settings.setDeliverSet(&deliverSet);
  listing->settings.setAttributes(attributes);
  detector->check(
      std::shared_ptr<ASettings>(listing, &listing->settings),
      std::shared_ptr<AConflictBuilder>(listing, &*listing->collector));
  listing->collector
      .reset();  // an unbalanced stack is reported within the call
  listing.reset();
  return records;
}

// The objects of one resolution, in one allocation, each reached through a
// shared pointer of its own that shares it: the view, the conflict query,
// and the resolve set once a contradiction calls for one. The stored
// defaults handed to the resolver share it too: the resolve set holds the
// defaults.
struct Resolution {
  std::optional<ASettings> settings;
  std::optional<ConflictQuery> query;
  std::optional<AResolveSet> resolveSet;
};

// The block of one resolution call: the calling thread's block of its last
// resolution when nothing else holds it any more, otherwise a new one,
// which the thread then keeps for its next call. Construction makes a new
// view and conflict query in it. At the end of the call its objects end,
// unless something outside the call still holds the block (a catalog that
// kept a default handed to it): they then stay with it, and the thread's
// next call takes a new block. Thread-compatible: one call's thread.
class ResolutionLease {
 public:
  ResolutionLease() : block(Take()) {
    block->resolveSet.reset();
    block->query.emplace();
    block->settings.emplace();
  }
  ~ResolutionLease() {
    const std::int64_t holders =
        Last() == block ? 2 : 1;  // the lease, the thread
    if (block.use_count() == holders) {
      block->resolveSet.reset();
      block->query.reset();
      block->settings.reset();
    }
  }
  ResolutionLease(const ResolutionLease&) = delete;
  ResolutionLease& operator=(const ResolutionLease&) = delete;

  const std::shared_ptr<Resolution>& get() const { return block; }
  Resolution* operator->() const { return block.get(); }

 private:
  static std::shared_ptr<Resolution>& Last() {
    thread_local std::shared_ptr<Resolution> last;
    return last;
  }
  static std::shared_ptr<Resolution> Take() {
    std::shared_ptr<Resolution>& last = Last();
    if (last == nullptr || last.use_count() != 1) {
      last = std::make_shared<Resolution>();
    }
    return last;
  }

  std::shared_ptr<Resolution> block;
};

}  // namespace

std::string formatString(const char* format, ...) {
  if (format == nullptr) {
    return MalformedText();
  }
  std::array<char, kFormatBufferSize> buffer;
  va_list args;
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above
  const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  if (needed < 0 || static_cast<std::size_t>(needed) >= buffer.size()) {
    return MalformedText();
  }
  return {buffer.data(), static_cast<std::size_t>(needed)};
}

CHServerSession::CHServerSession(std::string clientName,
                                 UnregisterCallback unregisterCallback)
    : catalog(iface::brel::ICatalog::GetCatalog()),
      clientName(std::move(clientName)),
      unregisterCallback(std::move(unregisterCallback)) {
  BREL_TRACE_EMPTY(2, kConstruct);
}

CHServerSession::~CHServerSession() = default;

std::vector<std::string> CHServerSession::getNames() {
  const std::shared_ptr<iface::brel::IDetector> detector =
      catalog->getDetector();
  const std::int32_t count = detector->getNameCount();
  std::vector<std::string> names;
  if (count > 0) {
    names.reserve(static_cast<std::size_t>(count));
  }
  for (std::int32_t index = 0; index < count; ++index) {
    names.push_back(detector->getNameAt(index));
  }
  return names;
}

iface::ch::DeliverSetValues CHServerSession::getValues(
    const iface::ch::DeliverSetAttributes& attributes) {
  const std::shared_ptr<iface::brel::IDetector> detector =
      catalog->getDetector();
  iface::ch::DeliverSetValues values;
  const std::string* name = nullptr;
  for (bool more = DeliverSetMap::GetFirstQueried(attributes, name); more;
       more = DeliverSetMap::GetNextQueried(attributes, name)) {
    std::shared_ptr<iface::brel::IAttribute> attribute =
        detector->getAttribute(*name);
    if (attribute != nullptr) {  // an attribute the catalog lacks is left out
      DeliverSetMap::SetList(values, std::move(attribute));
    }
  }
  return values;
}

std::vector<iface::ch::Contradiction> CHServerSession::getContradictions(
    const iface::ch::DeliverSet& deliverSet) {
  return CollectContradictions(*catalog, deliverSet, nullptr);
}

std::vector<iface::ch::Contradiction> CHServerSession::getContradictions(
    const iface::ch::DeliverSet& deliverSet,
    const iface::ch::DeliverSetAttributes& attributes) {
  return CollectContradictions(*catalog, deliverSet, &attributes);
}

// Checks the deliver set and, when it contradicts the rules, lets the
// catalog's resolver search for the cheapest changes that resolve it.
// Pre: the catalog hands out a detector.
// Post: returns only the values the resolution chose (empty when nothing
// contradicts); the caller's records are unchanged. The session's cached
// defaults are rebuilt when they belong to another, or an expired, detector;
// the lock guards only that test, the rebuild and the resolver's
// preparation with the defaults, never the check, the weighing of the
// client's records or the search.
iface::ch::DeliverSet CHServerSession::resolveContradictions(
    const iface::ch::DeliverSet& deliverSet,
    const iface::ch::DeliverSetAttributes& attributes) {
  const std::shared_ptr<iface::brel::IDetector> detector =
      catalog->getDetector();
  const ResolutionLease call;
  std::shared_ptr<ASettings> settings(call.get(), &*call->settings);
  settings->setDeliverSet(&deliverSet);
  settings->setAttributes(&attributes);
  std::shared_ptr<ConflictQuery> query(call.get(), &*call->query);
  BREL_TRACE(3, kResolveContradictions, "Check for contradictions.");
  detector->check(settings, query);
  iface::ch::DeliverSet result;
  if (!query->hasContradiction()) {
    BREL_TRACE(3, kResolveContradictions, "No contradictions found.");
    return result;
  }
  BREL_TRACE(3, kResolveContradictions,
             "Contradictions found, so proceed to resolve these.");

  std::shared_ptr<AResolveSet> resolveSet(call.get(),
                                          &call->resolveSet.emplace(&result));
  resolveSet->setOwner(resolveSet);  // the defaults handed over share `call`
  // Weighing reads only the client's records through the view, so it runs
  // before the lock, which then guards just the cache and the resolver.
  resolveSet->weigh(*settings);
  std::shared_ptr<iface::brel::IResolver> resolver;
  {
    iface::base::RecursiveMutexLock lock(mutex);
    if (resolveDefaults == nullptr ||
        !resolveDefaults->builtFor(detector.get())) {
      resolveDefaults = std::make_shared<ResolveDefaults>(detector);
    }
    resolver = resolveSet->prepareResolver(settings, resolveDefaults);
  }

  // The weights stand on the client's own marks; for the search, a media
  // size the deliver set has is open on both axes.
  iface::ch::DeliverSetAttributes attributesCopy = attributes;
  if (deliverSet.hasMediaWidth() || deliverSet.hasMediaHeight()) {
    attributesCopy.setMediaWidth(true);
    attributesCopy.setMediaHeight(true);
    settings->setAttributes(&attributesCopy);
  }
  const bool resolved =
      resolver != nullptr && resolver->resolve(settings, resolveSet);
  if (!resolved) {
    BREL_FATAL(kResolveContradictions, "%s", kUnresolvedReport);
  }
  resolveSet->getResolution();

  // Nothing of the call outlives it pointing at its records: a catalog
  // that keeps a default handed to it keeps the call's objects, and the
  // view then points at none. The lease ends the objects otherwise.
  settings->setDeliverSet(nullptr);
  settings->setAttributes(nullptr);
  resolver.reset();
  resolveSet.reset();
  query.reset();
  settings.reset();
  return result;
}

void CHServerSession::unregisterClient() {
  BREL_TRACE(1, kUnregisterClient, "%s",
             formatString("unregisterClient").c_str());
  unregisterCallback(shared_from_this());
}

const std::string& CHServerSession::getClientName() const { return clientName; }

}  // namespace kelv::dorvani::brel
