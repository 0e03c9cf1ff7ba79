#include "brel_resolveset.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "brel_deliverset.h"
#include "brel_log.h"
#include "brel_resolve_defaults.h"
#include "brel_settings.h"
#include "brel_trays.h"

namespace kelv::dorvani::brel {

namespace catalog = ::kelv::iface::brel;
namespace ch = ::kelv::iface::ch;

namespace {

constexpr const char* kAddAttributeDefaults =
    "kelv::dorvani::brel::AResolveSet::addAttributeDefaults";
constexpr const char* kAddPredicate =
    "kelv::dorvani::brel::AResolveSet::addPredicate";
constexpr const char* kRemovePredicate =
    "kelv::dorvani::brel::AResolveSet::removePredicate";
constexpr const char* kGetWeight =
    "kelv::dorvani::brel::AResolveSet::getWeight";
constexpr const char* kGetAttributeWeight =
    "kelv::dorvani::brel::AResolveSet::getAttributeWeight";
constexpr const char* kGetPenalty =
    "kelv::dorvani::brel::AResolveSet::getPenalty";
constexpr const char* kGetPreferred =
    "kelv::dorvani::brel::AResolveSet::getPreferred";
constexpr const char* kTranslatePredicate =
    "kelv::dorvani::brel::AResolveSet::translatePredicate";
constexpr const char* kGetResolution =
    "kelv::dorvani::brel::AResolveSet::getResolution";

// Cost steps of the ranked attributes: a change, times a penalty of 1 to
// radix - 1.
constexpr std::int32_t kOutputLocationRadix = 17;
constexpr std::int32_t kDirectionRadix = 3;

enum class Query {
  kSymbolic,   // state from getSymbolicValue
  kNumeric,    // state from getNumericValue
  kMediaSize,  // media_width and media_height together
};

// One attribute resolution may change: how its state is read, its level and
// its radix.
struct ListedAttribute {
  const std::string Symbols::*name;
  Query query;
  std::int32_t level;
  std::int32_t radix;
};

// The attributes in the order they are read; the order also breaks ties of
// equal level.
constexpr std::array<ListedAttribute, 25> kAttributeTable{{
    {&Symbols::kResolution, Query::kSymbolic, 1, 2},
    {&Symbols::kOutputLocation, Query::kSymbolic, 1, kOutputLocationRadix},
    {&Symbols::kHeaderDirection, Query::kSymbolic, 2, 2},
    {&Symbols::kFeedDirection, Query::kSymbolic, 3, kDirectionRadix},
    {&Symbols::kStackMethod, Query::kSymbolic, 4, 2},
    {&Symbols::kFaceDirection, Query::kSymbolic, 5, kDirectionRadix},
    {&Symbols::kSheetOrder, Query::kSymbolic, 6, 2},
    {&Symbols::kSaddlePress, Query::kSymbolic, 7, 2},
    {&Symbols::kTrimming, Query::kSymbolic, 8, 2},
    {&Symbols::kTrimAmountWidth, Query::kNumeric, 8, 2},
    {&Symbols::kTrimAmountHeight, Query::kNumeric, 8, 2},
    {&Symbols::kStaple, Query::kSymbolic, 9, 2},
    {&Symbols::kStapleLocation, Query::kSymbolic, 9, 2},
    {&Symbols::kPerfectBound, Query::kSymbolic, 10, 2},
    {&Symbols::kBindLocation, Query::kSymbolic, 10, 2},
    {&Symbols::kFold, Query::kSymbolic, 11, 2},
    {&Symbols::kPunch, Query::kSymbolic, 12, 2},
    {&Symbols::kPunchLocation, Query::kSymbolic, 12, 2},
    {&Symbols::kCrease, Query::kSymbolic, 13, 2},
    {&Symbols::kSurface, Query::kSymbolic, 14, 2},
    {&Symbols::kShape, Query::kSymbolic, 14, 2},
    {&Symbols::kMirror, Query::kSymbolic, 14, 2},
    {&Symbols::kMediaWeight, Query::kNumeric, 14, 2},
    {&Symbols::kPlexity, Query::kSymbolic, 15, 2},
    {&Symbols::kMediaSize, Query::kMediaSize, 16, 2},
}};

static_assert(kAttributeTable.size() == AResolveSet::kListable);

// The position of `field`'s text in the symbol table.
std::size_t PositionOf(const std::string& field) {
  return Symbols::Instance().positionOf(field);
}

// The attribute table's names, and the two media dimensions, found once in
// the attribute map, so that reading them from the module's own view needs
// no lookup by name.
struct ResolvedRows {
  std::array<DeliverSetMap::Attribute, kAttributeTable.size()> rows;
  std::array<std::size_t, kAttributeTable.size()> positions;  // of the names
  DeliverSetMap::Attribute mediaWidth;
  DeliverSetMap::Attribute mediaHeight;
};

const ResolvedRows& Resolved() {
  static const ResolvedRows resolved = [] {
    const Symbols& symbols = Symbols::Instance();
    ResolvedRows r;
    for (std::size_t row = 0; row < kAttributeTable.size(); ++row) {
      const std::string& name = symbols.*kAttributeTable[row].name;
      r.rows[row] = DeliverSetMap::Resolve(name);
      r.positions[row] = PositionOf(name);
    }
    r.mediaWidth = DeliverSetMap::Resolve(symbols.kMediaWidth);
    r.mediaHeight = DeliverSetMap::Resolve(symbols.kMediaHeight);
    return r;
  }();
  return resolved;
}

// The positions of the names the resolve set tells apart.
struct NamePositions {
  std::size_t mediaSize = PositionOf(Symbols::Instance().kMediaSize);
  std::size_t mediaWidth = PositionOf(Symbols::Instance().kMediaWidth);
  std::size_t mediaHeight = PositionOf(Symbols::Instance().kMediaHeight);
  std::size_t outputLocation = PositionOf(Symbols::Instance().kOutputLocation);
  std::size_t feedDirection = PositionOf(Symbols::Instance().kFeedDirection);
  std::size_t faceDirection = PositionOf(Symbols::Instance().kFaceDirection);
};

const NamePositions& Names() {
  static const NamePositions names;
  return names;
}

RanksByPosition ByPosition(const RankTable& ranks) {
  RanksByPosition byPosition{};
  for (const auto& [symbol, rank] : ranks) {
    byPosition[PositionOf(*symbol)] = rank;
  }
  return byPosition;
}

const RanksByPosition& OutputLocationRanksByPosition() {
  static const RanksByPosition ranks =
      ByPosition(AResolveSet::outputLocationRanks());
  return ranks;
}
const RanksByPosition& FeedDirectionRanksByPosition() {
  static const RanksByPosition ranks =
      ByPosition(AResolveSet::feedDirectionRanks());
  return ranks;
}
const RanksByPosition& FaceDirectionRanksByPosition() {
  static const RanksByPosition ranks =
      ByPosition(AResolveSet::faceDirectionRanks());
  return ranks;
}

// The rank of `symbol` in `ranks`, 0 for none.
std::int32_t RankOf(const RanksByPosition& ranks, const std::string& symbol) {
  const std::size_t position = Symbols::Instance().positionOf(symbol);
  return position == Symbols::kNoPosition ? 0 : ranks[position];
}

RankTable BuildOutputLocationRanks() {
  const Symbols& symbols = Symbols::Instance();
  RankTable ranks;
  for (const TrayRank& ranked : kOutputRanks) {
    // Every ranked tray is a tray of the host's list, and so a field.
    ranks.emplace(symbols.lookup(ranked.tray), ranked.rank);
  }
  return ranks;
}

// The tables exist before any request. A module that cannot build them while
// it loads cannot run, so an allocation failure there may end the process.
// NOLINTBEGIN(cert-err58-cpp)
[[maybe_unused]] const RankTable& outputRanksAtLoad =
    AResolveSet::outputLocationRanks();
[[maybe_unused]] const RankTable& feedRanksAtLoad =
    AResolveSet::feedDirectionRanks();
[[maybe_unused]] const RankTable& faceRanksAtLoad =
    AResolveSet::faceDirectionRanks();
// NOLINTEND(cert-err58-cpp)

}  // namespace

const RankTable& AResolveSet::outputLocationRanks() {
  static const RankTable ranks = BuildOutputLocationRanks();
  return ranks;
}

const RankTable& AResolveSet::feedDirectionRanks() {
  static const RankTable ranks{{&Symbols::Instance().kLef, 1},
                               {&Symbols::Instance().kSef, 2}};
  return ranks;
}

const RankTable& AResolveSet::faceDirectionRanks() {
  static const RankTable ranks{{&Symbols::Instance().kDown, 1},
                               {&Symbols::Instance().kUp, 2}};
  return ranks;
}

AResolveSet::AResolveSet(ch::DeliverSet* result) : result(result) {}

AResolveSet::~AResolveSet() = default;

void AResolveSet::setOwner(const std::shared_ptr<AResolveSet>& owner) {
  this->owner = owner;
}

// Reads only the settings (the module's own view without name lookups):
// no catalog call, no trace, no report for the attributes of the table.
void AResolveSet::weigh(catalog::ISettings& settings) {
  if (weighed) {
    return;
  }
  if (const auto* view = dynamic_cast<const ASettings*>(&settings)) {
    const ResolvedRows& resolved = Resolved();
    collectAttributes([&](const ListedAttribute& row, std::int32_t* value) {
      if (value != nullptr) {  // the media dimensions
        return view->numericState(
            value == &mediaWidth ? resolved.mediaWidth : resolved.mediaHeight,
            *value);
      }
      const DeliverSetMap::Attribute& attribute =
          resolved
              .rows[static_cast<std::size_t>(&row - kAttributeTable.data())];
      if (row.query == Query::kNumeric) {
        std::int32_t ignored = 0;
        return view->numericState(attribute, ignored);
      }
      const std::string* ignored = nullptr;
      return view->symbolicState(attribute, ignored);
    });
  } else {
    const Symbols& symbols = Symbols::Instance();
    collectAttributes([&](const ListedAttribute& row, std::int32_t* value) {
      if (value != nullptr) {
        return settings.getNumericValue(
            value == &mediaWidth ? symbols.kMediaWidth : symbols.kMediaHeight,
            *value);
      }
      const std::string& name = symbols.*row.name;
      if (row.query == Query::kNumeric) {
        std::int32_t ignored = 0;
        return settings.getNumericValue(name, ignored);
      }
      const std::string* ignored = nullptr;
      return settings.getSymbolicValue(name, ignored);
    });
  }
  computeWeights();
  weighed = true;
}

// The session calls this under its lock, so it takes no reference that
// every request of a session would count on: the detector is the defaults'
// plain pointer (the caller holds the detector), and the defaults reach the
// resolver through a reference of this request (addAttributeDefaults()).
std::shared_ptr<catalog::IResolver> AResolveSet::prepareResolver(
    // NOLINTNEXTLINE(performance-unnecessary-value-param): public signature
    std::shared_ptr<catalog::ISettings> settings,
    std::shared_ptr<ResolveDefaults> defaults) {
  weigh(*settings);
  this->defaults = std::move(defaults);
  catalog::IDetector* const detector = this->defaults->liveDetector();
  if (detector == nullptr) {
    return nullptr;
  }
  std::shared_ptr<catalog::IResolver> resolver = detector->createResolver();
  if (resolver != nullptr) {
    addAttributeDefaults(*resolver);
  }
  return resolver;
}

// Reads the state of every attribute of the table and lists those with a
// value or queried. `read(row, value)` answers the state of a row's
// attribute as the settings view would, with `value` null; for the media
// size it is called for media_width and then media_height, with `value`
// pointing at the field to write.
// Pre: the list is empty.
// Post: the list is ordered as insertAttribute() orders it; the media
// fields hold the settings' media width and height (-1 and false for none).
template <typename Read>
void AResolveSet::collectAttributes(Read read) {
  const Symbols& symbols = Symbols::Instance();
  const ResolvedRows& resolved = Resolved();
  for (std::size_t r = 0; r < kAttributeTable.size(); ++r) {
    const ListedAttribute& row = kAttributeTable[r];
    const std::string& name = symbols.*row.name;
    std::int32_t state = kStateNoValue;
    if (row.query != Query::kMediaSize) {
      state = read(row, nullptr);
    } else {
      const std::int32_t w = read(row, &mediaWidth);
      const std::int32_t h = read(row, &mediaHeight);
      hasMediaWidth = w == kStateValue;
      hasMediaHeight = h == kStateValue;
      if (!hasMediaWidth) {
        mediaWidth = -1;
      }
      if (!hasMediaHeight) {
        mediaHeight = -1;
      }
      if (hasMediaWidth || hasMediaHeight) {
        state = kStateValue;
      } else if (w == kStateQueried || h == kStateQueried) {
        state = kStateQueried;
      }
    }
    insertAttribute(state, name, resolved.positions[r], row.level, row.radix);
  }
}

// Queried attributes first, then set ones; within each, by ascending level;
// equal queried flag and level keep the order of insertion. State 0 is not
// listed.
void AResolveSet::insertAttribute(std::int32_t state, const std::string& name,
                                  std::size_t position, std::int32_t level,
                                  std::int32_t radix) {
  if (state == kStateNoValue) {
    return;
  }
  const AttributeWeight entry{&name, position, state == kStateQueried,
                              level, radix,    0};
  std::size_t at = 0;
  for (; at < listed; ++at) {
    const AttributeWeight& before = attributes[at];
    if ((entry.queried && !before.queried) ||
        (entry.queried == before.queried && entry.level < before.level)) {
      break;
    }
  }
  std::copy_backward(attributes.begin() + at, attributes.begin() + listed,
                     attributes.begin() + listed + 1);
  attributes[at] = entry;
  ++listed;
}

// Gives every listed attribute the weight of one cost step, as the digits
// of a mixed-radix number: an entry's weight is the product of the radices
// before it, so that one change costs more than any combination of changes
// before it in the list. A run of entries with equal queried flag and level
// shares the mean of the weights its entries would have alone (truncated).
// Pre: the list is ordered (insertAttribute).
// Post: every weight is at least 1; with all 25 attributes the product of
// the radices is 641,728,512, so every weight and sum fits an int32.
void AResolveSet::computeWeights() {
  std::int32_t place = 1;  // the product of the radices so far
  for (std::size_t first = 0; first < listed;) {
    const AttributeWeight& head = attributes[first];
    std::int32_t sum = place;  // the run's first entry
    place *= head.radix;
    std::size_t end = first + 1;
    for (; end < listed && attributes[end].queried == head.queried &&
           attributes[end].level == head.level;
         ++end) {
      sum += place;
      place *= attributes[end].radix;
    }
    const auto count = static_cast<std::int32_t>(end - first);  // >= 1
    for (std::size_t i = first; i < end; ++i) {
      attributes[i].weight = sum / count;
    }
    first = end;
  }
}

// Hands the resolver, in list order, the default of every listed attribute
// that has one; media_size is the pair of media predicates of this request,
// handed over only when both exist. The stored defaults go through pointers
// that share one reference of this request: the owner's (setOwner()), or
// else one to the defaults taken for the request. The session's requests
// share the defaults, and a reference on each predicate would be counted
// by all of them.
// Pre: `defaults` is set and its detector alive; the list is weighed.
// Post: one level-3 trace per listed attribute, whether or not a default
// was handed over.
void AResolveSet::addAttributeDefaults(catalog::IResolver& resolver) {
  // Taken or made at the first stored default.
  std::shared_ptr<const void> keeper;
  for (std::size_t i = 0; i < listed; ++i) {
    const AttributeWeight& entry = attributes[i];
    if (entry.position == Names().mediaSize) {
      std::shared_ptr<catalog::INumericPredicate> width;
      std::shared_ptr<catalog::INumericPredicate> height;
      defaults->getMediaSize(mediaWidth, mediaHeight, width, height);
      if (width != nullptr && height != nullptr) {
        resolver.addDefault(std::move(width));
        resolver.addDefault(std::move(height));
      }
    } else if (catalog::IPredicate* predicate =
                   defaults->findDefault(entry.position)) {
      if (keeper == nullptr) {
        keeper = owner.lock();
      }
      if (keeper == nullptr) {
        keeper =
            std::make_shared<const std::shared_ptr<ResolveDefaults>>(defaults);
      }
      resolver.addDefault(
          std::shared_ptr<catalog::IPredicate>(keeper, predicate));
    }
    BREL_TRACE(3, kAddAttributeDefaults,
               "Added attribute to resolver [name=%s, queried=%s, weight=%d].",
               WholeText(*entry.name).c_str(), entry.queried ? "yes" : "no",
               static_cast<int>(entry.weight));
  }
}

// Called for every candidate the search probes: the name is found once, by
// its position in the symbol table, and told apart by position.
void AResolveSet::addPredicate(std::shared_ptr<catalog::IPredicate> predicate) {
  const NamePositions& names = Names();
  const std::string& name = predicate->getAttributeName();
  const std::size_t position = PositionOf(name);
  if (position == names.mediaWidth) {
    if (!predicate->isNumeric()) {
      BREL_FATAL(kAddPredicate,
                 "The predicate is not numeric [attr=media_width].");
    }
    mediaWidthPredicate = predicate->asNumeric();
    return;
  }
  if (position == names.mediaHeight) {
    if (!predicate->isNumeric()) {
      BREL_FATAL(kAddPredicate,
                 "The predicate is not numeric [attr=media_height].");
    }
    mediaHeightPredicate = predicate->asNumeric();
    return;
  }
  if (finished) {
    translatePredicate(*predicate);
    return;
  }
  std::int32_t cost = getAttributeWeight(position, name);
  if (position == names.outputLocation) {
    cost *= getPenalty(OutputLocationRanksByPosition(), *predicate,
                       kOutputLocationRadix);
    outputLocationWeight = cost;
  } else if (position == names.feedDirection) {
    cost *=
        getPenalty(FeedDirectionRanksByPosition(), *predicate, kDirectionRadix);
    feedDirectionWeight = cost;
  } else if (position == names.faceDirection) {
    cost *=
        getPenalty(FaceDirectionRanksByPosition(), *predicate, kDirectionRadix);
    faceDirectionWeight = cost;
  }
  weight += cost;
}

void AResolveSet::removePredicate(
    std::shared_ptr<catalog::IPredicate> predicate) {
  if (finished) {
    BREL_FATAL(kRemovePredicate, "Resolve is already finished.");
  }
  const NamePositions& names = Names();
  const std::string& name = predicate->getAttributeName();
  const std::size_t position = PositionOf(name);
  if (position == names.mediaWidth) {
    mediaWidthPredicate = nullptr;
  } else if (position == names.mediaHeight) {
    mediaHeightPredicate = nullptr;
  } else if (position == names.outputLocation) {
    weight -= std::exchange(outputLocationWeight, 0);
  } else if (position == names.feedDirection) {
    weight -= std::exchange(feedDirectionWeight, 0);
  } else if (position == names.faceDirection) {
    weight -= std::exchange(faceDirectionWeight, 0);
  } else {
    weight -= getAttributeWeight(position, name);
  }
  if (weight < 0) {
    BREL_FATAL(kRemovePredicate, "Unbalanced weight [weight=%d]",
               static_cast<int>(weight));
  }
}

bool AResolveSet::getWeight(std::int32_t& cost) {
  if (finished) {
    BREL_FATAL(kGetWeight, "Resolve is already finished.");
  }
  if (mediaSizeMet()) {
    cost = weight;
    return true;
  }
  if (!defaults->acceptsMediaSizeChange(mediaWidthPredicate,
                                        mediaHeightPredicate)) {
    return false;
  }
  const std::string& mediaSize = Symbols::Instance().kMediaSize;
  cost = weight + getAttributeWeight(PositionOf(mediaSize), mediaSize);
  return true;
}

void AResolveSet::setFinished(bool flag) {
  finished = flag;
  mediaWidthPredicate = nullptr;
  mediaHeightPredicate = nullptr;
  weight = 0;
  outputLocationWeight = 0;
  feedDirectionWeight = 0;
  faceDirectionWeight = 0;
}

void AResolveSet::getResolution() {
  if (!finished) {
    BREL_FATAL(kGetResolution, "Settings could not be resolved.");
  }
  if (mediaSizeMet()) {
    return;
  }
  std::int32_t width = 0;
  std::int32_t height = 0;
  defaults->selectMediaSize(mediaWidthPredicate, mediaHeightPredicate,
                            mediaWidth, mediaHeight, width, height);
  result->setMediaWidth(width);
  result->setMediaHeight(height);
}

std::int32_t AResolveSet::getAttributeWeight(std::size_t position,
                                             const std::string& name) {
  for (std::size_t i = 0; i < listed && position != Symbols::kNoPosition; ++i) {
    const AttributeWeight& entry = attributes[i];
    if (entry.position == position) {
      if (entry.weight != 0) {
        return entry.weight;
      }
      break;
    }
  }
  BREL_FATAL(kGetAttributeWeight, "No weight for attribute [name=%s].",
             WholeText(name).c_str());
  return 0;
}

// The lowest rank among the symbols `predicate` allows, capped at radix - 1;
// an unranked symbol, and a predicate allowing none, count radix - 1.
// Pre: none. Post: 1 <= result <= radix - 1 for radix >= 2. A predicate
// without a symbolic view is reported and costs radix - 1.
std::int32_t AResolveSet::getPenalty(const RanksByPosition& ranks,
                                     catalog::IPredicate& predicate,
                                     std::int32_t radix) {
  std::int32_t penalty = radix - 1;
  const std::shared_ptr<catalog::ISymbolicPredicate> symbolic =
      predicate.asSymbolic();
  if (symbolic == nullptr) {
    BREL_FATAL(kGetPenalty, "The predicate is not symbolic [attr=%s].",
               WholeText(predicate.getAttributeName()).c_str());
    return penalty;
  }
  const std::string* symbol = nullptr;
  for (bool more = symbolic->getFirst(symbol); more;
       more = symbolic->getNext(symbol)) {
    const std::int32_t rank = RankOf(ranks, *symbol);
    if (rank != 0 && rank < penalty) {
      penalty = rank;
    }
  }
  return penalty;
}

// The allowed symbol of lowest rank, the first met winning a tie; the first
// allowed symbol when none is ranked; none when the predicate allows none
// or has no symbolic view (reported).
AResolveSet::Preferred AResolveSet::getPreferred(
    const RanksByPosition& ranks, catalog::IPredicate& predicate) {
  Preferred preferred{predicate.asSymbolic()};
  if (preferred.view == nullptr) {
    BREL_FATAL(kGetPreferred, "The predicate is not symbolic [attr=%s].",
               WholeText(predicate.getAttributeName()).c_str());
    return preferred;
  }
  std::int32_t best = 0;
  const std::string* symbol = nullptr;
  for (bool more = preferred.view->getFirst(symbol); more;
       more = preferred.view->getNext(symbol)) {
    const std::int32_t rank = RankOf(ranks, *symbol);
    if (rank != 0 && (best == 0 || rank < best)) {
      best = rank;
      preferred.symbol = symbol;
    } else if (preferred.symbol == nullptr) {
      preferred.symbol = symbol;
    }
  }
  return preferred;
}

// Writes one chosen predicate into the result as a concrete value: the
// preferred tray or direction, the fixed media weight and trim amounts, or
// the first symbol allowed. A predicate that offers nothing to write is
// reported (where the attribute map or symbol map does not report it) and
// writes nothing.
void AResolveSet::translatePredicate(catalog::IPredicate& predicate) {
  const Symbols& symbols = Symbols::Instance();
  const std::string& name = predicate.getAttributeName();
  if (name == symbols.kOutputLocation) {
    const Preferred tray =
        getPreferred(OutputLocationRanksByPosition(), predicate);
    if (tray.symbol != nullptr) {
      result->setOutputLocation(*tray.symbol);
    }
  } else if (name == symbols.kFeedDirection) {
    const Preferred direction =
        getPreferred(FeedDirectionRanksByPosition(), predicate);
    if (direction.symbol == nullptr) {
      return;
    }
    if (const std::optional<ch::FeedDirection> value =
            SymbolMap<ch::FeedDirection>::GetValueOrReport(*direction.symbol)) {
      result->setFeedDirection(*value);
    }
  } else if (name == symbols.kFaceDirection) {
    const Preferred direction =
        getPreferred(FaceDirectionRanksByPosition(), predicate);
    if (direction.symbol == nullptr) {
      return;
    }
    if (const std::optional<ch::FaceDirection> value =
            SymbolMap<ch::FaceDirection>::GetValueOrReport(*direction.symbol)) {
      result->setFaceDirection(*value);
    }
  } else if (name == symbols.kMediaWeight) {
    result->setMediaWeight(ResolveDefaults::kResolvedMediaWeight);
  } else if (name == symbols.kTrimAmountWidth) {
    result->setTrimAmountWidth(ResolveDefaults::kResolvedTrimAmount);
  } else if (name == symbols.kTrimAmountHeight) {
    result->setTrimAmountHeight(ResolveDefaults::kResolvedTrimAmount);
  } else {
    const std::shared_ptr<catalog::ISymbolicPredicate> symbolic =
        predicate.asSymbolic();
    if (symbolic == nullptr) {
      BREL_FATAL(kTranslatePredicate,
                 "The attribute is not symbolic [attr=%s].",
                 WholeText(name).c_str());
      return;
    }
    if (symbolic->getSymbolCount() == 0) {
      BREL_FATAL(kTranslatePredicate, "No options [attr=%s].",
                 WholeText(name).c_str());
      return;
    }
    const std::string* first = nullptr;
    if (symbolic->getFirst(first)) {
      DeliverSetMap::SetSymbolicValue(*result, name, *first);
    }
  }
}

// Whether the media predicates held allow the deliver set's own size: each
// is absent, or the settings have that dimension and the predicate contains
// it.
bool AResolveSet::mediaSizeMet() const {
  return (mediaWidthPredicate == nullptr ||
          (hasMediaWidth && mediaWidthPredicate->contains(mediaWidth))) &&
         (mediaHeightPredicate == nullptr ||
          (hasMediaHeight && mediaHeightPredicate->contains(mediaHeight)));
}

}  // namespace kelv::dorvani::brel
