// The module's vocabulary towards the catalog: the symbol table, in which
// every attribute name, value symbol and tray identifier is one permanent
// string, and the maps between the host's enumerations and their symbols.
//
// A symbol is identified by its text; its canonical instance is the table's
// string with that text. Everything the module hands the catalog as a symbol
// or an attribute name is a reference to one of these strings, valid until
// the module is unloaded.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_SYMBOLS_H_
#define DORVANI_BREL_SERVER_SRC_BREL_SYMBOLS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "brel_trays.h"
#include "iface/base/text_digest.h"
#include "iface/ch/enums.h"

namespace kelv::dorvani::brel {

// Orders symbols by their text, byte for byte (a proper prefix first), never
// by address. Transparent: compares `const std::string*` (which must not be
// null) and text views with each other, so that a lookup by text builds
// nothing.
struct SymbolTextLess {
  using is_transparent = void;
  bool operator()(const std::string* a, const std::string* b) const noexcept {
    return *a < *b;
  }
  bool operator()(const std::string* a, std::string_view b) const noexcept {
    return std::string_view{*a} < b;
  }
  bool operator()(std::string_view a, const std::string* b) const noexcept {
    return a < std::string_view{*b};
  }
};

// The fields of the symbol table in table order: FIELD(identifier, text) for
// one symbol, TRAYS(identifier, first row, count) for a run of tray
// identifiers taken from kTrays. Where the table is in byte order, the tray
// runs sort into it; the resolution texts and the attribute names stand
// apart. "NORMAL" stands three times: the sheet order's, the surface's and
// the shape's.
#define BREL_SYMBOL_FIELDS(FIELD, TRAYS)                           \
  FIELD(kBoth, "BOTH")                                             \
  FIELD(kBottom, "BOTTOM")                                         \
  FIELD(kBottomLeft, "BOTTOM_LEFT")                                \
  FIELD(kBottomRight, "BOTTOM_RIGHT")                              \
  FIELD(kBound, "BOUND")                                           \
  TRAYS(kTraysAfterBound, 0, 4)                                    \
  FIELD(kCenter, "CENTER")                                         \
  FIELD(kCustom, "CUSTOM")                                         \
  TRAYS(kTraysAfterCustom, 4, 2)                                   \
  FIELD(kDown, "DOWN")                                             \
  FIELD(kDuplex, "DUPLEX")                                         \
  FIELD(kFalse, "FALSE")                                           \
  FIELD(kFour, "FOUR")                                             \
  TRAYS(kTraysAfterFour, 6, 4)                                     \
  FIELD(kGateFold, "GATE_FOLD")                                    \
  FIELD(kHalfFold, "HALF_FOLD")                                    \
  TRAYS(kTraysAfterHalfFold, 10, 6)                                \
  FIELD(kInside, "INSIDE")                                         \
  FIELD(kLandscape, "LANDSCAPE")                                   \
  FIELD(kLef, "LEF")                                               \
  FIELD(kLeft, "LEFT")                                             \
  FIELD(kLeftBottom, "LEFT_BOTTOM")                                \
  FIELD(kLeftTop, "LEFT_TOP")                                      \
  FIELD(kMixed, "MIXED")                                           \
  FIELD(kMultiHalfFold, "MULTI_HALF_FOLD")                         \
  FIELD(kMultiTriFoldIn, "MULTI_TRI_FOLD_IN")                      \
  TRAYS(kTraysAfterMultiTriFoldIn, 16, 4)                          \
  FIELD(kNone, "NONE")                                             \
  FIELD(kNormal, "NORMAL") /* the sheet order's */                 \
  FIELD(kOffset, "OFFSET")                                         \
  FIELD(kOne, "ONE")                                               \
  FIELD(kOneSide, "ONE_SIDE")                                      \
  FIELD(kOutside, "OUTSIDE")                                       \
  FIELD(kParallelFold, "PARALLEL_FOLD")                            \
  FIELD(kPortrait, "PORTRAIT")                                     \
  TRAYS(kTraysAfterPortrait, 20, 4)                                \
  FIELD(k600x600, "600x600")                                       \
  FIELD(k1200x1200, "1200x1200")                                   \
  FIELD(k600x2400, "600x2400")                                     \
  FIELD(k600x1200, "600x1200")                                     \
  FIELD(kReverse, "REVERSE")                                       \
  FIELD(kRight, "RIGHT")                                           \
  FIELD(kRightBottom, "RIGHT_BOTTOM")                              \
  FIELD(kRightTop, "RIGHT_TOP")                                    \
  FIELD(kSef, "SEF")                                               \
  FIELD(kSimplex, "SIMPLEX")                                       \
  FIELD(kSimpleGateFold, "SIMPLE_GATE_FOLD")                       \
  TRAYS(kTraysAfterSimpleGateFold, 24, 44)                         \
  FIELD(kThree, "THREE")                                           \
  FIELD(kThreeSides, "THREE_SIDES")                                \
  FIELD(kTop, "TOP")                                               \
  FIELD(kTopLeft, "TOP_LEFT")                                      \
  FIELD(kTopRight, "TOP_RIGHT")                                    \
  FIELD(kTriFoldIn, "TRI_FOLD_IN")                                 \
  FIELD(kTriFoldOut, "TRI_FOLD_OUT")                               \
  FIELD(kTrue, "TRUE")                                             \
  FIELD(kTwo, "TWO")                                               \
  FIELD(kUp, "UP")                                                 \
  FIELD(kZFold, "Z_FOLD")                                          \
  FIELD(kBindLocation, "bind_location")                            \
  FIELD(kEqualSetSizeAfterFolding, "equal_set_size_after_folding") \
  FIELD(kEqualZDirection, "equal_z_direction")                     \
  FIELD(kFaceDirection, "face_direction")                          \
  FIELD(kFeedDirection, "feed_direction")                          \
  FIELD(kFold, "fold")                                             \
  FIELD(kHasCoatedMedia, "has_coated_media")                       \
  FIELD(kHasTabs, "has_tabs")                                      \
  FIELD(kHeaderDirection, "header_direction")                      \
  FIELD(kHighestMediaWeightOfBody, "highest_media_weight_of_body") \
  FIELD(kInfoOrientation, "info_orientation")                      \
  FIELD(kInputLocation, "input_location")                          \
  FIELD(kIsBookCover, "is_book_cover")                             \
  FIELD(kIsTab, "is_tab")                                          \
  FIELD(kMediaHeight, "media_height")                              \
  FIELD(kMediaWeight, "media_weight")                              \
  FIELD(kMediaWidth, "media_width")                                \
  FIELD(kMediaSize, "media_size") /* width and height together */  \
  FIELD(kMixedSize, "mixed_size")                                  \
  FIELD(kNumberOfSheets, "number_of_sheets")                       \
  FIELD(kOutputLocation, "output_location")                        \
  FIELD(kPerfectBound, "perfect_bound")                            \
  FIELD(kPlexity, "plexity")                                       \
  FIELD(kPrintSide, "print_side")                                  \
  FIELD(kPunch, "punch")                                           \
  FIELD(kPunchLocation, "punch_location")                          \
  FIELD(kCrease, "crease")                                         \
  FIELD(kResolution, "resolution")                                 \
  FIELD(kSaddlePress, "saddle_press")                              \
  FIELD(kSaddlePressAdjustment, "saddle_press_adjustment")         \
  FIELD(kSheetOrder, "sheet_order")                                \
  FIELD(kStackMethod, "stack_method")                              \
  FIELD(kStaple, "staple")                                         \
  FIELD(kStapleLocation, "staple_location")                        \
  FIELD(kTrimAmountHeight, "trim_amount_height")                   \
  FIELD(kTrimAmountWidth, "trim_amount_width")                     \
  FIELD(kTrimming, "trimming")                                     \
  FIELD(kSurfaceNormal, "NORMAL") /* the surface's */              \
  FIELD(kCoated1Sided, "COATED_1SIDED")                            \
  FIELD(kCoated2Sided, "COATED_2SIDED")                            \
  FIELD(kRecycled, "RECYCLED")                                     \
  FIELD(kEmbossed, "EMBOSSED")                                     \
  FIELD(kFilmTransparency, "FILM_TRANSPARENCY")                    \
  FIELD(kLabel, "LABEL")                                           \
  FIELD(kPostcard, "POSTCARD")                                     \
  FIELD(kVellum, "VELLUM")                                         \
  FIELD(kCotton, "COTTON")                                         \
  FIELD(kMatte, "MATTE")                                           \
  FIELD(kTransparentFilm, "TRANSPARENT_FILM")                      \
  FIELD(kTranslucentFilm, "TRANSLUCENT_FILM")                      \
  FIELD(kSurface, "surface")                                       \
  FIELD(kShape, "shape")                                           \
  FIELD(kShapeNormal, "NORMAL") /* the shape's */                  \
  FIELD(kEnvelope, "ENVELOPE")                                     \
  FIELD(kLetterHead, "LETTER_HEAD")                                \
  FIELD(kCreaseOn, "CREASE_ON")                                    \
  FIELD(kCreaseOff, "CREASE_OFF")                                  \
  FIELD(kMirror, "mirror")

// The symbol table: 178 constant strings and an index over their texts.
//
// Every field is a public constant string; a field named by its text above
// is the canonical instance of that text, except that "NORMAL" resolves to
// kNormal (the sheet order's), the first of the three. Tray identifiers
// stand in runs of fields; tray(row) gives the field of row `row` of kTrays.
//
// Thread safety: thread-safe. The table is built once, on the first call of
// Instance(), and is immutable afterwards.
class Symbols {
 public:
  static constexpr std::size_t kFieldCount = 0
#define BREL_COUNT_FIELD(id, text) +1
#define BREL_COUNT_TRAYS(id, first, count) +(count)
      BREL_SYMBOL_FIELDS(BREL_COUNT_FIELD, BREL_COUNT_TRAYS);
#undef BREL_COUNT_TRAYS
#undef BREL_COUNT_FIELD

  // The single table of the module, built on first use (concurrent first
  // callers wait for it) and destroyed when the module is unloaded.
  static const Symbols& Instance();

  Symbols(const Symbols&) = delete;
  Symbols& operator=(const Symbols&) = delete;

  // The field whose text equals `text` byte for byte, or null. Reports
  // nothing; allocates nothing; constant time: one slot of a perfect hash
  // and one comparison with the entry there.
  const std::string* lookup(std::string_view text) const noexcept;

  // What positionOf() gives for a text that is no symbol.
  static constexpr std::size_t kNoPosition = kFieldCount;
  // The position in fields() (0-based) of the field lookup() finds for
  // `text`, or kNoPosition: a dense key for tables indexed by symbol. As
  // lookup(), constant time.
  std::size_t positionOf(std::string_view text) const noexcept;

  // As lookup(), but a text that is no symbol is a fatal report ("Unknown
  // symbol [value=...].") and the result is null, so that the caller can
  // stop there.
  const std::string* findOrReport(const std::string& value) const;

  // As findOrReport(), for callers that must have a reference: after the
  // report the result is an empty text that is no field of the table, which
  // the module never passes on.
  const std::string& find(const std::string& value) const;

  // The empty text that find() and SymbolMap<E>::GetName() give after their
  // reports. It is no field of the table and never a symbol.
  const std::string& noSymbol() const noexcept { return none_; }

  // The field of the tray in row `row` of kTrays. Precondition: row <
  // kTrayCount.
  const std::string& tray(std::size_t row) const { return *trays_[row]; }

  // Every field, in table order (178 entries; "NORMAL" three times).
  const std::array<const std::string*, kFieldCount>& fields() const {
    return fields_;
  }

#define BREL_DECLARE_FIELD(id, text) const std::string id{text};
#define BREL_DECLARE_TRAYS(id, first, count) \
  const std::array<const std::string, count> id = TrayRun<first, count>();
  BREL_SYMBOL_FIELDS(BREL_DECLARE_FIELD, BREL_DECLARE_TRAYS)
#undef BREL_DECLARE_TRAYS
#undef BREL_DECLARE_FIELD

 private:
  Symbols();

  // The fields of rows `First` to `First + N - 1` of kTrays.
  template <std::size_t First, std::size_t N>
  static std::array<const std::string, N> TrayRun() {
    static_assert(First + N <= kTrayCount);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<const std::string, N>{
          // NOLINTNEXTLINE(google-readability-casting): a constructor call
          std::string(kTrays[First + I].id)...};
    }
    (std::make_index_sequence<N>{});
  }

  // The index over the texts: a perfect hash (hash and displace) chosen when
  // the table is built. A text's hash picks a bucket; the bucket's
  // displacement, chosen so that no two texts share a slot, turns the hash
  // into the slot; the entry there holds the text's length and end bytes,
  // which for up to 16 bytes are the whole text, so that a lookup computes
  // one slot and compares integers, and only a longer text compares its
  // middle bytes too (which its hash includes, so that texts that differ
  // only there get slots of their own).
  class TextIndex {
   public:
    // Indexes the texts of `fields` in order; a repeated text keeps its
    // first field. Called once, before any find().
    void build(const std::array<const std::string*, kFieldCount>& fields);
    // The position of the field whose text is `text`, or kNoPosition.
    std::size_t find(std::string_view text) const noexcept;

   private:
    using Digest = iface::base::TextDigest;
    // A text's slot: its length and end bytes, and its position in fields();
    // 24 bytes, so that the whole index takes few cache lines.
    struct Entry {
      std::uint64_t head = 0;
      std::uint64_t tail = 0;
      std::uint32_t size = 0;
      std::uint32_t position = kNoPosition;  // kNoPosition: a free slot
    };
    static constexpr std::size_t kBuckets = 64;
    static constexpr std::size_t kSlotBits = 8;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    static_assert(kFieldCount <= kSlots);

    // The text's hash under the index's seed.
    std::uint64_t hash(std::string_view text,
                       const Digest& digest) const noexcept;
    static std::size_t BucketOf(std::uint64_t hash) noexcept;
    static std::size_t SlotOf(std::uint64_t hash,
                              std::uint32_t displacement) noexcept;
    bool place(const std::array<const std::string*, kFieldCount>& fields);

    const std::array<const std::string*, kFieldCount>* fields_ = nullptr;
    std::size_t longest_ = 0;  // the longest text's length
    std::uint64_t seed_ = 0;
    std::array<std::uint32_t, kBuckets> displacement_{};
    std::array<Entry, kSlots> entries_{};
  };

  const std::string none_;  // what find() gives after its report
  std::array<const std::string*, kFieldCount> fields_{};
  std::array<const std::string*, kTrayCount> trays_{};
  TextIndex index_;  // built by the constructor, read-only afterwards
};

// The translation between the values of the host enumeration `E` and their
// symbols, in both directions. Defined for the 21 enumerations of the
// deliver set's settings (see brel_symbols.cpp) and, as a specialisation,
// for bool.
//
// The tables are filled once, while the module loads (or on the first call,
// should another unit's start-up code come first), and are read-only
// afterwards. Every operation is thread-safe and allocates nothing on
// success; a name is found in constant time (by its text's position in the
// symbol table), a value in time logarithmic in the size of the enumeration.
template <typename E>
class SymbolMap {
 public:
  // What GetValue() gives after its report: a value no table holds, which
  // the module never passes on.
  static constexpr E kNoValue = static_cast<E>(-1);

  SymbolMap() = delete;

  // The symbol of `value` (a Symbols field), or null. Reports nothing.
  static const std::string* LookupName(E value) noexcept;
  // The value whose symbol's text equals `name`, or nothing. Reports
  // nothing.
  static std::optional<E> LookupValue(std::string_view name) noexcept;

  // As LookupName(), but a value without a symbol is a fatal report ("The
  // chi interface does not support this value [type=..., value=...]").
  static const std::string* GetNameOrReport(E value);
  // As LookupValue(), but a text without a value is a fatal report ("The
  // chi interface does not support this value [type=..., name=...]").
  static std::optional<E> GetValueOrReport(const std::string& name);

  // The symbol of `value`, a field of Symbols. After the report of
  // GetNameOrReport() it is an empty text that is no field, which the
  // module never passes on.
  static const std::string& GetName(E value);
  // The value of the symbol `name`; kNoValue after the report of
  // GetValueOrReport().
  static E GetValue(const std::string& name);
};

// Booleans: true is the field "TRUE", false the field "FALSE".
template <>
class SymbolMap<bool> {
 public:
  SymbolMap() = delete;

  // Never null: every boolean has a symbol.
  static const std::string* LookupName(bool value) noexcept;
  static std::optional<bool> LookupValue(std::string_view name) noexcept;
  // Never reports.
  static const std::string* GetNameOrReport(bool value) noexcept {
    return LookupName(value);
  }
  // A text other than "TRUE" or "FALSE" is a fatal report ("The chi
  // interface does not support this value [type=boolean, name=...]").
  static std::optional<bool> GetValueOrReport(const std::string& name);

  static const std::string& GetName(bool value) noexcept;
  // False after the report of GetValueOrReport().
  static bool GetValue(const std::string& name);
};

// The enumerations with symbol maps, in the order their tables are filled.
#define BREL_SYMBOL_MAP_ENUMERATIONS(X) \
  X(PerfectBound)                       \
  X(BindLocation)                       \
  X(StackMethod)                        \
  X(Staple)                             \
  X(StapleLocation)                     \
  X(Punch)                              \
  X(Crease)                             \
  X(Fold)                               \
  X(PunchLocation)                      \
  X(Plexity)                            \
  X(FeedDirection)                      \
  X(FaceDirection)                      \
  X(HeaderDirection)                    \
  X(SheetOrder)                         \
  X(ZDirection)                         \
  X(PrintSide)                          \
  X(InfoOrientation)                    \
  X(Trimming)                           \
  X(Surface)                            \
  X(Shape)                              \
  X(Resolution)

#define BREL_DECLARE_SYMBOL_MAP(Type) \
  extern template class SymbolMap<::kelv::iface::ch::Type>;
BREL_SYMBOL_MAP_ENUMERATIONS(BREL_DECLARE_SYMBOL_MAP)
#undef BREL_DECLARE_SYMBOL_MAP

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_SYMBOLS_H_
