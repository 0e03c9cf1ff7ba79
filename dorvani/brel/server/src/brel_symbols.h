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

#include "brel_symbol_layout.h"
#include "iface/base/text_digest.h"
#include "iface/ch/enums.h"
#include "iface/ch/trays.h"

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

// The symbol table: the 178 constant strings of the layout, one for each
// text the host's lists added since, and an index over their texts.
//
// Every laid-out field is a public constant string (BREL_SYMBOL_FIELDS,
// brel_symbol_layout.h); a field is the canonical instance of its text, except
// that "NORMAL" resolves to kNormal (the sheet order's), the first of the
// three. Tray identifiers stand in runs of fields; tray(row) gives the field of
// row `row` of iface::ch::kTrays.
//
// Thread safety: thread-safe. The table is built once, on the first call of
// Instance(), and is immutable afterwards.
class Symbols {
 public:
  static constexpr std::size_t kLaidOutCount = 0
#define BREL_COUNT_FIELD(id, text) +1
#define BREL_COUNT_NAME(id, Stem) +1
#define BREL_COUNT_TRAYS(id, first, count) +(count)
      BREL_SYMBOL_FIELDS(BREL_COUNT_FIELD, BREL_COUNT_NAME, BREL_COUNT_TRAYS);
#undef BREL_COUNT_TRAYS
#undef BREL_COUNT_NAME
#undef BREL_COUNT_FIELD
  static constexpr std::size_t kFieldCount =
      kLaidOutCount + internal::kAddedTexts.size();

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

  // The field of the tray in row `row` of the host's tray list. Precondition:
  // row < iface::ch::kTrayCount.
  const std::string& tray(std::size_t row) const { return *trays_[row]; }

  // Every field, in table order: the 178 of the layout ("NORMAL" three
  // times), then the added ones.
  const std::array<const std::string*, kFieldCount>& fields() const {
    return fields_;
  }

#define BREL_DECLARE_FIELD(id, text) const std::string id{text};
#define BREL_DECLARE_NAME(id, Stem) const std::string id{setting_names::Stem};
#define BREL_DECLARE_TRAYS(id, first, count) \
  const std::array<const std::string, count> id = TrayRun<first, count>();
  BREL_SYMBOL_FIELDS(BREL_DECLARE_FIELD, BREL_DECLARE_NAME, BREL_DECLARE_TRAYS)
#undef BREL_DECLARE_TRAYS
#undef BREL_DECLARE_NAME
#undef BREL_DECLARE_FIELD

 private:
  Symbols();

  // The fields of rows `First` to `First + N - 1` of the host's tray list.
  template <std::size_t First, std::size_t N>
  static std::array<const std::string, N> TrayRun() {
    static_assert(First + N <= iface::ch::kTrayCount);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<const std::string, N>{
          // NOLINTNEXTLINE(google-readability-casting): a constructor call
          std::string(iface::ch::kTrays[First + I].id)...};
    }
    (std::make_index_sequence<N>{});
  }

  // The fields of internal::kAddedTexts.
  static std::array<const std::string, internal::kAddedTexts.size()>
  AddedFields() {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<const std::string, sizeof...(I)>{
          // NOLINTNEXTLINE(google-readability-casting): a constructor call
          std::string(internal::kAddedTexts[I])...};
    }
    (std::make_index_sequence<internal::kAddedTexts.size()>{});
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
  std::array<const std::string*, iface::ch::kTrayCount> trays_{};
  TextIndex index_;  // built by the constructor, read-only afterwards
  // The fields after the layout, one per internal::kAddedTexts; last, so
  // that the members before keep their places whatever their number.
  const std::array<const std::string, internal::kAddedTexts.size()> added_ =
      AddedFields();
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

// The enumerations with symbol maps, in the order their tables are filled:
// those of the deliver set's settings, X(type, list).
#define BREL_SYMBOL_MAP_ENUMERATIONS(X) KELV_CH_SETTING_ENUMERATIONS(X)

#define BREL_DECLARE_SYMBOL_MAP(Type, LIST) \
  extern template class SymbolMap<::kelv::iface::ch::Type>;
BREL_SYMBOL_MAP_ENUMERATIONS(BREL_DECLARE_SYMBOL_MAP)
#undef BREL_DECLARE_SYMBOL_MAP

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_SYMBOLS_H_
