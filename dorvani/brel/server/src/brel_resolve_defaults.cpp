#include "brel_resolve_defaults.h"

#include <string>
#include <utility>

#include "brel_log.h"
#include "brel_symbols.h"

namespace kelv::dorvani::brel {

namespace catalog = ::kelv::iface::brel;

namespace {

constexpr const char* kConstruct =
    "kelv::dorvani::brel::ResolveDefaults::ResolveDefaults";
constexpr const char* kGetMediaSize =
    "kelv::dorvani::brel::ResolveDefaults::getMediaSize";

using Field = const std::string Symbols::*;

enum class Kind {
  kSymbols,       // the listed symbols
  kCatalogTrays,  // every valid symbol of the catalog's attribute, last first
  kRange,         // the one listed range
};

// How one default is built.
struct DefaultRow {
  Field attribute;
  Kind kind;
  std::array<Field, 2> symbols;  // kSymbols: the first `symbolCount`
  std::size_t symbolCount;
  std::int32_t low;  // kRange
  std::int32_t high;
  const char* wrongKind;  // the report for an attribute of the other kind
};

constexpr DefaultRow Symbolic(Field attribute, Field symbol,
                              const char* wrongKind) {
  return {attribute, Kind::kSymbols, {symbol, nullptr}, 1, 0, 0, wrongKind};
}
constexpr DefaultRow Symbolic(Field attribute, Field first, Field second,
                              const char* wrongKind) {
  return {attribute, Kind::kSymbols, {first, second}, 2, 0, 0, wrongKind};
}
constexpr DefaultRow Numeric(Field attribute, std::int32_t value,
                             const char* wrongKind) {
  return {attribute, Kind::kRange, {}, 0, value, value, wrongKind};
}

// The defaults in build order, each with its wrong-kind report. The reports
// of shape and the trim amounts use their own attribute words
// (custom_shape, trimming_width, trimming_height): they are not typos.
constexpr std::array<DefaultRow, ResolveDefaults::kRowCount> kRows{{
    {&Symbols::kOutputLocation,
     Kind::kCatalogTrays,
     {},
     0,
     0,
     0,
     "Attribute output_location is not symbolic."},
    Symbolic(&Symbols::kFeedDirection, &Symbols::kLef, &Symbols::kSef,
             "Attribute feed_direction is not symbolic."),
    Symbolic(&Symbols::kHeaderDirection, &Symbols::kUp, &Symbols::kDown,
             "Attribute header_direction is not symbolic."),
    Symbolic(&Symbols::kStackMethod, &Symbols::kNone,
             "Attribute stack_method is not symbolic."),
    Symbolic(&Symbols::kFaceDirection, &Symbols::kDown, &Symbols::kUp,
             "Attribute face_direction is not symbolic."),
    Symbolic(&Symbols::kSheetOrder, &Symbols::kNormal, &Symbols::kReverse,
             "Attribute sheet_order is not symbolic."),
    Symbolic(&Symbols::kResolution, &Symbols::k600x600,
             "Attribute resolution is not symbolic."),
    Symbolic(&Symbols::kStaple, &Symbols::kNone,
             "Attribute staple is not symbolic."),
    Symbolic(&Symbols::kStapleLocation, &Symbols::kNone,
             "Attribute staple_location is not symbolic."),
    Symbolic(&Symbols::kPerfectBound, &Symbols::kNone,
             "Attribute perfect_bound is not symbolic."),
    Symbolic(&Symbols::kBindLocation, &Symbols::kNone,
             "Attribute bind_location is not symbolic."),
    Symbolic(&Symbols::kFold, &Symbols::kNone,
             "Attribute fold is not symbolic."),
    Symbolic(&Symbols::kPunch, &Symbols::kNone,
             "Attribute punch is not symbolic."),
    Symbolic(&Symbols::kPunchLocation, &Symbols::kNone,
             "Attribute punch_location is not symbolic."),
    Symbolic(&Symbols::kCrease, &Symbols::kCreaseOff,
             "Attribute crease is not symbolic."),
    Numeric(&Symbols::kMediaWeight, ResolveDefaults::kResolvedMediaWeight,
            "Attribute media_weight is not numeric."),
    Symbolic(&Symbols::kSurface, &Symbols::kSurfaceNormal,
             "Attribute surface is not symbolic."),
    Symbolic(&Symbols::kMirror, &Symbols::kFalse,
             "Attribute mirror is not symbolic."),
    Symbolic(&Symbols::kShape, &Symbols::kShapeNormal,
             "Attribute custom_shape is not symbolic."),
    Symbolic(&Symbols::kTrimming, &Symbols::kNone,
             "Attribute trimming is not symbolic."),
    Numeric(&Symbols::kTrimAmountWidth, ResolveDefaults::kResolvedTrimAmount,
            "Attribute trimming_width is not numeric."),
    Numeric(&Symbols::kTrimAmountHeight, ResolveDefaults::kResolvedTrimAmount,
            "Attribute trimming_height is not numeric."),
    Symbolic(&Symbols::kSaddlePress, &Symbols::kFalse,
             "Attribute saddle_press is not symbolic."),
    Symbolic(&Symbols::kPlexity, &Symbols::kSimplex,
             "Attribute plexity is not symbolic."),
}};

// The row of each attribute with a default, by the position of its name in
// the symbol table; kNoRow for the other texts.
constexpr std::size_t kNoRow = ResolveDefaults::kRowCount;
const std::array<std::size_t, Symbols::kFieldCount>& RowsByPosition() {
  static const std::array<std::size_t, Symbols::kFieldCount> rows = [] {
    std::array<std::size_t, Symbols::kFieldCount> r{};
    r.fill(kNoRow);
    const Symbols& symbols = Symbols::Instance();
    for (std::size_t row = 0; row < kRows.size(); ++row) {
      r[symbols.positionOf(symbols.*kRows[row].attribute)] = row;
    }
    return r;
  }();
  return rows;
}

// Each row builds the default its getter returns.
constexpr bool RowsMatchGetters() {
  constexpr std::array<Field, ResolveDefaults::kRowCount> getters{{
#define BREL_GETTER_FIELD(Getter, field) &Symbols::field,
      BREL_RESOLVE_DEFAULTS(BREL_GETTER_FIELD)
#undef BREL_GETTER_FIELD
  }};
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    if (kRows[row].attribute != getters[row]) {
      return false;
    }
  }
  return true;
}
static_assert(RowsMatchGetters());

// The symbolic default of `row` over `attribute`.
std::shared_ptr<catalog::ISymbolicPredicate> BuildSymbolic(
    const DefaultRow& row, catalog::ISymbolicAttribute& attribute) {
  std::shared_ptr<catalog::ISymbolicPredicate> predicate =
      attribute.createPredicate(0);
  if (predicate == nullptr) {
    return nullptr;
  }
  if (row.kind == Kind::kCatalogTrays) {
    for (std::int32_t i = attribute.getSymbolCount() - 1; i >= 0; --i) {
      bool valid = true;
      const std::string& symbol = attribute.getSymbol(i, valid);
      if (valid) {
        predicate->addSymbol(symbol);
      }
    }
  } else {
    const Symbols& symbols = Symbols::Instance();
    for (std::size_t i = 0; i < row.symbolCount; ++i) {
      predicate->addSymbol(symbols.*row.symbols[i]);
    }
  }
  return predicate;
}

// The default of `row` over the catalog's `attribute`, or empty (reported)
// when the attribute lacks the view the row needs.
std::shared_ptr<catalog::IPredicate> BuildDefault(
    const DefaultRow& row, catalog::IAttribute& attribute) {
  if (row.kind == Kind::kRange) {
    const std::shared_ptr<catalog::INumericAttribute> numeric =
        attribute.asNumeric();
    if (numeric == nullptr) {
      BREL_FATAL(kConstruct, "%s", row.wrongKind);
      return nullptr;
    }
    std::shared_ptr<catalog::INumericPredicate> predicate =
        numeric->createPredicate(0);
    if (predicate != nullptr) {
      predicate->addRange(row.low, row.high);
    }
    return predicate;
  }
  const std::shared_ptr<catalog::ISymbolicAttribute> symbolic =
      attribute.asSymbolic();
  if (symbolic == nullptr) {
    BREL_FATAL(kConstruct, "%s", row.wrongKind);
    return nullptr;
  }
  return BuildSymbolic(row, *symbolic);
}

// A numeric predicate of `attribute` allowing `replacement` and, when it is
// a size, `current`; empty when the catalog hands out none.
std::shared_ptr<catalog::INumericPredicate> MediaPredicate(
    catalog::INumericAttribute& attribute, std::int32_t replacement,
    std::int32_t current) {
  std::shared_ptr<catalog::INumericPredicate> predicate =
      attribute.createPredicate(0);
  if (predicate == nullptr) {
    return nullptr;
  }
  predicate->addRange(replacement, replacement);
  if (current > 0) {
    predicate->addRange(current, current);
  }
  return predicate;
}

}  // namespace

// Builds the defaults, row by row in table order.
// Pre: none; an empty detector leaves every default empty.
// Post: each default is a new predicate of the catalog's attribute of that
// name holding the row's values, or empty when the catalog lacks the
// attribute (no report) or it is of the wrong kind (reported).
// output_location's holds the catalog attribute's valid symbols from the
// highest index to the lowest.
ResolveDefaults::ResolveDefaults(
    const std::shared_ptr<catalog::IDetector>& detector)
    : detector(detector), detectorAddress(detector.get()) {
  if (detector == nullptr) {
    return;
  }
  const Symbols& symbols = Symbols::Instance();
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    const std::shared_ptr<catalog::IAttribute> attribute =
        detector->getAttribute(symbols.*kRows[row].attribute);
    if (attribute != nullptr) {
      defaults[row] = BuildDefault(kRows[row], *attribute);
    }
  }
}

std::shared_ptr<catalog::IDetector> ResolveDefaults::getDetector() const {
  return detector.lock();
}

// A live detector is the only object at its address, and an expired one
// never comes back: the address and the expiry tell what lock() would.
bool ResolveDefaults::builtFor(
    const catalog::IDetector* detector) const noexcept {
  return detector != nullptr && detector == detectorAddress &&
         !this->detector.expired();
}

catalog::IDetector* ResolveDefaults::liveDetector() const noexcept {
  return this->detector.expired()
             ? nullptr
             : const_cast<catalog::IDetector*>(detectorAddress);
}

std::shared_ptr<catalog::IPredicate> ResolveDefaults::getDefault(
    std::string_view name) const {
  const Symbols& symbols = Symbols::Instance();
  // The resolve set asks with the symbol table's own names: find the field
  // by address first, and compare texts only for other strings.
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    if ((symbols.*kRows[row].attribute).data() == name.data()) {
      return defaults[row];
    }
  }
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    if (symbols.*kRows[row].attribute == name) {
      return defaults[row];
    }
  }
  return nullptr;
}

catalog::IPredicate* ResolveDefaults::findDefault(
    std::size_t position) const noexcept {
  const auto& rows = RowsByPosition();
  return position < rows.size() && rows[position] != kNoRow
             ? defaults[rows[position]].get()
             : nullptr;
}

// The media attributes depend only on the detector: the first request looks
// them up, later ones read what it found.
// Pre: none. Post: true, and mediaWidth and mediaHeight hold what the
// detector has; false, finding nothing, when it has expired first.
bool ResolveDefaults::findMediaAttributes() const {
  if (mediaFound.load(std::memory_order_acquire)) {
    return true;
  }
  iface::base::MutexLock lock(mediaMutex);
  if (mediaFound.load(std::memory_order_relaxed)) {
    return true;
  }
  const std::shared_ptr<catalog::IDetector> d = detector.lock();
  if (d == nullptr) {
    return false;
  }
  const Symbols& symbols = Symbols::Instance();
  for (auto [dimension, name] :
       {std::pair{&mediaWidth, &symbols.kMediaWidth},
        std::pair{&mediaHeight, &symbols.kMediaHeight}}) {
    const std::shared_ptr<catalog::IAttribute> attribute =
        d->getAttribute(*name);
    dimension->present = attribute != nullptr;
    dimension->numeric = dimension->present && attribute->isNumeric();
    if (dimension->numeric) {
      dimension->view = attribute->asNumeric();
    }
  }
  mediaFound.store(true, std::memory_order_release);
  return true;
}

void ResolveDefaults::getMediaSize(
    std::int32_t width, std::int32_t height,
    std::shared_ptr<catalog::INumericPredicate>& widthPredicate,
    std::shared_ptr<catalog::INumericPredicate>& heightPredicate) const {
  if (detector.expired() || !findMediaAttributes()) {
    BREL_FATAL(kGetMediaSize, "Detector is expired.");
    return;
  }
  if (mediaWidth.present && !mediaWidth.numeric) {
    BREL_FATAL(kGetMediaSize, "Attribute media width is not numeric.");
  }
  if (mediaHeight.present && !mediaHeight.numeric) {
    BREL_FATAL(kGetMediaSize, "Attribute media height is not numeric.");
  }
  if (mediaWidth.present && !mediaHeight.present) {
    BREL_FATAL(kGetMediaSize,
               "Attribute media width exists, but not media height.");
  }
  if (mediaHeight.present && !mediaWidth.present) {
    BREL_FATAL(kGetMediaSize,
               "Attribute media height exists, but not media width.");
  }
  if (mediaWidth.view != nullptr) {
    widthPredicate = MediaPredicate(*mediaWidth.view, kReplacementWidth, width);
  }
  if (mediaHeight.view != nullptr) {
    heightPredicate =
        MediaPredicate(*mediaHeight.view, kReplacementHeight, height);
  }
}

bool ResolveDefaults::acceptsMediaSizeChange(
    const std::shared_ptr<catalog::INumericPredicate>& widthPredicate,
    const std::shared_ptr<catalog::INumericPredicate>& heightPredicate) const {
  return (widthPredicate == nullptr ||
          widthPredicate->contains(kReplacementWidth)) &&
         (heightPredicate == nullptr ||
          heightPredicate->contains(kReplacementHeight));
}

void ResolveDefaults::selectMediaSize(
    const std::shared_ptr<catalog::INumericPredicate>& /*widthPredicate*/,
    const std::shared_ptr<catalog::INumericPredicate>& /*heightPredicate*/,
    std::int32_t /*width*/, std::int32_t /*height*/, std::int32_t& newWidth,
    std::int32_t& newHeight) const {
  newWidth = kReplacementWidth;
  newHeight = kReplacementHeight;
}

}  // namespace kelv::dorvani::brel
