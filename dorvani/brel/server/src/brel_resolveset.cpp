#include "brel_resolveset.h"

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

RankTable BuildOutputLocationRanks() {
  const Symbols& symbols = Symbols::Instance();
  RankTable ranks;
  for (std::size_t row = 0; row < kTrayCount; ++row) {
    if (kTrays[row].outputRank > 0) {  // 0: an input-only tray
      ranks.emplace(&symbols.tray(row), kTrays[row].outputRank);
    }
  }
  return ranks;
}

// The tables exist before any request.
[[maybe_unused]] const RankTable& outputRanksAtLoad =
    AResolveSet::outputLocationRanks();
[[maybe_unused]] const RankTable& feedRanksAtLoad =
    AResolveSet::feedDirectionRanks();
[[maybe_unused]] const RankTable& faceRanksAtLoad =
    AResolveSet::faceDirectionRanks();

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

std::shared_ptr<catalog::IResolver> AResolveSet::prepareResolver(
    std::shared_ptr<catalog::ISettings> settings,
    std::shared_ptr<ResolveDefaults> defaults) {
  this->defaults = std::move(defaults);
  collectAttributes(*settings);
  computeWeights();
  const std::shared_ptr<catalog::IDetector> detector =
      this->defaults->getDetector();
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
// value or queried.
// Pre: the list is empty.
// Post: the list is ordered as insertAttribute() orders it; the media
// fields hold the settings' media width and height (-1 and false for none).
void AResolveSet::collectAttributes(catalog::ISettings& settings) {
  const Symbols& symbols = Symbols::Instance();
  attributes.reserve(kAttributeTable.size());
  for (const ListedAttribute& row : kAttributeTable) {
    const std::string& name = symbols.*row.name;
    std::int32_t state = kStateNoValue;
    switch (row.query) {
      case Query::kSymbolic: {
        const std::string* value = nullptr;  // not used
        state = settings.getSymbolicValue(name, value);
        break;
      }
      case Query::kNumeric: {
        std::int32_t value = 0;  // not used
        state = settings.getNumericValue(name, value);
        break;
      }
      case Query::kMediaSize: {
        const std::int32_t w =
            settings.getNumericValue(symbols.kMediaWidth, mediaWidth);
        const std::int32_t h =
            settings.getNumericValue(symbols.kMediaHeight, mediaHeight);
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
        break;
      }
    }
    insertAttribute(state, name, row.level, row.radix);
  }
}

// Queried attributes first, then set ones; within each, by ascending level;
// equal queried flag and level keep the order of insertion. State 0 is not
// listed.
void AResolveSet::insertAttribute(std::int32_t state, const std::string& name,
                                  std::int32_t level, std::int32_t radix) {
  if (state == kStateNoValue) {
    return;
  }
  const AttributeWeight entry{&name, state == kStateQueried, level, radix, 0};
  auto position = attributes.begin();
  for (; position != attributes.end(); ++position) {
    if ((entry.queried && !position->queried) ||
        (entry.queried == position->queried && entry.level < position->level)) {
      break;
    }
  }
  attributes.insert(position, entry);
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
  for (std::size_t first = 0; first < attributes.size();) {
    const AttributeWeight& head = attributes[first];
    std::int32_t sum = place;  // the run's first entry
    place *= head.radix;
    std::size_t end = first + 1;
    for (; end < attributes.size() && attributes[end].queried == head.queried &&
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
// handed over only when both exist.
// Pre: `defaults` is set and its detector alive; the list is weighed.
// Post: one level-3 trace per listed attribute, whether or not a default
// was handed over.
void AResolveSet::addAttributeDefaults(catalog::IResolver& resolver) {
  const Symbols& symbols = Symbols::Instance();
  for (const AttributeWeight& entry : attributes) {
    if (*entry.name == symbols.kMediaSize) {
      std::shared_ptr<catalog::INumericPredicate> width;
      std::shared_ptr<catalog::INumericPredicate> height;
      defaults->getMediaSize(mediaWidth, mediaHeight, width, height);
      if (width != nullptr && height != nullptr) {
        resolver.addDefault(std::move(width));
        resolver.addDefault(std::move(height));
      }
    } else if (std::shared_ptr<catalog::IPredicate> predicate =
                   defaults->getDefault(*entry.name)) {
      resolver.addDefault(std::move(predicate));
    }
    BREL_TRACE(3, kAddAttributeDefaults,
               "Added attribute to resolver [name=%s, queried=%s, weight=%d].",
               entry.name->c_str(), entry.queried ? "yes" : "no",
               static_cast<int>(entry.weight));
  }
}

void AResolveSet::addPredicate(std::shared_ptr<catalog::IPredicate> predicate) {
  const Symbols& symbols = Symbols::Instance();
  const std::string& name = predicate->getAttributeName();
  if (name == symbols.kMediaWidth) {
    if (!predicate->isNumeric()) {
      BREL_FATAL(kAddPredicate,
                 "The predicate is not numeric [attr=media_width].");
    }
    mediaWidthPredicate = predicate->asNumeric();
    return;
  }
  if (name == symbols.kMediaHeight) {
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
  std::int32_t cost = getAttributeWeight(name);
  if (name == symbols.kOutputLocation) {
    cost *= getPenalty(outputLocationRanks(), *predicate, kOutputLocationRadix);
    outputLocationWeight = cost;
  } else if (name == symbols.kFeedDirection) {
    cost *= getPenalty(feedDirectionRanks(), *predicate, kDirectionRadix);
    feedDirectionWeight = cost;
  } else if (name == symbols.kFaceDirection) {
    cost *= getPenalty(faceDirectionRanks(), *predicate, kDirectionRadix);
    faceDirectionWeight = cost;
  }
  weight += cost;
}

void AResolveSet::removePredicate(
    std::shared_ptr<catalog::IPredicate> predicate) {
  if (finished) {
    BREL_FATAL(kRemovePredicate, "Resolve is already finished.");
  }
  const Symbols& symbols = Symbols::Instance();
  const std::string& name = predicate->getAttributeName();
  if (name == symbols.kMediaWidth) {
    mediaWidthPredicate = nullptr;
  } else if (name == symbols.kMediaHeight) {
    mediaHeightPredicate = nullptr;
  } else if (name == symbols.kOutputLocation) {
    weight -= std::exchange(outputLocationWeight, 0);
  } else if (name == symbols.kFeedDirection) {
    weight -= std::exchange(feedDirectionWeight, 0);
  } else if (name == symbols.kFaceDirection) {
    weight -= std::exchange(faceDirectionWeight, 0);
  } else {
    weight -= getAttributeWeight(name);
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
  cost = weight + getAttributeWeight(Symbols::Instance().kMediaSize);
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

std::int32_t AResolveSet::getAttributeWeight(const std::string& name) {
  for (const AttributeWeight& entry : attributes) {
    if (*entry.name == name) {
      if (entry.weight != 0) {
        return entry.weight;
      }
      break;
    }
  }
  BREL_FATAL(kGetAttributeWeight, "No weight for attribute [name=%s].",
             name.c_str());
  return 0;
}

// The lowest rank among the symbols `predicate` allows, capped at radix - 1;
// an unranked symbol, and a predicate allowing none, count radix - 1.
// Pre: none. Post: 1 <= result <= radix - 1 for radix >= 2. A predicate
// without a symbolic view is reported and costs radix - 1.
std::int32_t AResolveSet::getPenalty(const RankTable& ranks,
                                     catalog::IPredicate& predicate,
                                     std::int32_t radix) {
  std::int32_t penalty = radix - 1;
  const std::shared_ptr<catalog::ISymbolicPredicate> symbolic =
      predicate.asSymbolic();
  if (symbolic == nullptr) {
    BREL_FATAL(kGetPenalty, "The predicate is not symbolic [attr=%s].",
               predicate.getAttributeName().c_str());
    return penalty;
  }
  const std::string* symbol = nullptr;
  for (bool more = symbolic->getFirst(symbol); more;
       more = symbolic->getNext(symbol)) {
    const auto found = ranks.find(symbol);
    if (found != ranks.end() && found->second < penalty) {
      penalty = found->second;
    }
  }
  return penalty;
}

// The allowed symbol of lowest rank, the first met winning a tie; the first
// allowed symbol when none is ranked; none when the predicate allows none
// or has no symbolic view (reported).
AResolveSet::Preferred AResolveSet::getPreferred(
    const RankTable& ranks, catalog::IPredicate& predicate) {
  Preferred preferred{predicate.asSymbolic()};
  if (preferred.view == nullptr) {
    BREL_FATAL(kGetPreferred, "The predicate is not symbolic [attr=%s].",
               predicate.getAttributeName().c_str());
    return preferred;
  }
  std::int32_t best = 0;
  const std::string* symbol = nullptr;
  for (bool more = preferred.view->getFirst(symbol); more;
       more = preferred.view->getNext(symbol)) {
    const auto found = ranks.find(symbol);
    if (found != ranks.end() && (best == 0 || found->second < best)) {
      best = found->second;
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
    const Preferred tray = getPreferred(outputLocationRanks(), predicate);
    if (tray.symbol != nullptr) {
      result->setOutputLocation(*tray.symbol);
    }
  } else if (name == symbols.kFeedDirection) {
    const Preferred direction = getPreferred(feedDirectionRanks(), predicate);
    if (direction.symbol == nullptr) {
      return;
    }
    if (const std::optional<ch::FeedDirection> value =
            SymbolMap<ch::FeedDirection>::GetValueOrReport(*direction.symbol)) {
      result->setFeedDirection(*value);
    }
  } else if (name == symbols.kFaceDirection) {
    const Preferred direction = getPreferred(faceDirectionRanks(), predicate);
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
                 "The attribute is not symbolic [attr=%s].", name.c_str());
      return;
    }
    if (symbolic->getSymbolCount() == 0) {
      BREL_FATAL(kTranslatePredicate, "No options [attr=%s].", name.c_str());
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
