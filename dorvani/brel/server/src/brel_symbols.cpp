#include "brel_symbols.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string_view>
#include <type_traits>
#include <vector>

#include "brel_log.h"

namespace kelv::dorvani::brel {

namespace ch = ::kelv::iface::ch;

namespace {

constexpr const char* kFind = "kelv::dorvani::brel::Symbols::find";
constexpr const char* kGetName = "kelv::dorvani::brel::SymbolMap::GetName";
constexpr const char* kGetValue = "kelv::dorvani::brel::SymbolMap::GetValue";

}  // namespace

// ---------------------------------------------------------------------------
// Symbols

// Every tray of the line has one field, and the layout has its 178 fields.
#define BREL_NO_FIELD(id, text)
#define BREL_NO_NAME(id, Stem)
#define BREL_TRAY_COUNT(id, first, count) +(count)
static_assert(0 BREL_SYMBOL_FIELDS(BREL_NO_FIELD, BREL_NO_NAME,
                                   BREL_TRAY_COUNT) == ch::kTrayCount);
#undef BREL_TRAY_COUNT
#undef BREL_NO_NAME
#undef BREL_NO_FIELD
static_assert(Symbols::kLaidOutCount == 178);

const Symbols& Symbols::Instance() {
  static const Symbols symbols;
  return symbols;
}

// Builds the index over the fields.
// Pre: every field is constructed, in table order.
// Post: fields_ and trays_ point at the fields in table order, the added
// fields after the laid-out ones; index_ holds each distinct text once, as
// its first field in table order (so "NORMAL" is kNormal), 176 entries and
// one per added field.
Symbols::Symbols() {
  std::size_t field = 0;
  std::size_t tray = 0;
#define BREL_INSERT_FIELD(id, text) fields_[field++] = &id;
#define BREL_INSERT_NAME(id, Stem) fields_[field++] = &id;
#define BREL_INSERT_TRAYS(id, first, count) \
  for (const std::string& text : id) {      \
    trays_[tray++] = &text;                 \
    fields_[field++] = &text;               \
  }
  BREL_SYMBOL_FIELDS(BREL_INSERT_FIELD, BREL_INSERT_NAME, BREL_INSERT_TRAYS)
#undef BREL_INSERT_TRAYS
#undef BREL_INSERT_NAME
#undef BREL_INSERT_FIELD
  for (const std::string& text : added_) {
    fields_[field++] = &text;
  }
  index_.build(fields_);
}

const std::string* Symbols::lookup(std::string_view text) const noexcept {
  const std::size_t position = index_.find(text);
  return position == kNoPosition ? nullptr : fields_[position];
}

std::size_t Symbols::positionOf(std::string_view text) const noexcept {
  return index_.find(text);
}

inline std::uint64_t Symbols::TextIndex::hash(
    std::string_view text, const Digest& digest) const noexcept {
  return iface::base::HashText(text, digest, seed_);
}

inline std::size_t Symbols::TextIndex::BucketOf(std::uint64_t hash) noexcept {
  return static_cast<std::size_t>(hash % kBuckets);
}

// The high bits of an odd multiple, which every bit of the sum reaches.
inline std::size_t Symbols::TextIndex::SlotOf(
    std::uint64_t hash, std::uint32_t displacement) noexcept {
  const std::uint64_t h =
      (hash + displacement * 0x9E3779B97F4A7C15U) * 0xFF51AFD7ED558CCDU;
  return static_cast<std::size_t>(h >> (64 - kSlotBits));
}

// One attempt with the current seed: the buckets, largest first, each get
// the smallest displacement that puts all their texts into free slots.
// Returns false when a bucket finds none within its tries.
bool Symbols::TextIndex::place(
    const std::array<const std::string*, kFieldCount>& fields) {
  constexpr std::uint32_t kMostDisplacements = 1U << 16;
  std::array<std::vector<std::size_t>, kBuckets> buckets;  // positions
  for (std::size_t position = 0; position < fields.size(); ++position) {
    const std::string& text = *fields[position];
    std::vector<std::size_t>& bucket =
        buckets[BucketOf(hash(text, iface::base::DigestText(text)))];
    const bool repeated =
        std::any_of(bucket.begin(), bucket.end(),
                    [&](std::size_t other) { return *fields[other] == text; });
    if (!repeated) {
      bucket.push_back(position);  // the first field of a text
    }
  }
  std::array<std::size_t, kBuckets> order{};
  for (std::size_t b = 0; b < kBuckets; ++b) {
    order[b] = b;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) {
                     return buckets[x].size() > buckets[y].size();
                   });
  entries_.fill(Entry{});
  std::vector<std::size_t> slots;
  for (const std::size_t b : order) {
    std::uint32_t d = 0;
    for (; d < kMostDisplacements; ++d) {
      slots.clear();
      bool free = true;
      for (const std::size_t position : buckets[b]) {
        const std::string& text = *fields[position];
        const std::size_t slot =
            SlotOf(hash(text, iface::base::DigestText(text)), d);
        free = entries_[slot].position == kNoPosition &&
               std::find(slots.begin(), slots.end(), slot) == slots.end();
        if (!free) {
          break;
        }
        slots.push_back(slot);
      }
      if (free) {
        break;
      }
    }
    if (d == kMostDisplacements) {
      return false;
    }
    displacement_[b] = d;
    for (std::size_t i = 0; i < buckets[b].size(); ++i) {
      const std::size_t position = buckets[b][i];
      const Digest digest = iface::base::DigestText(*fields[position]);
      entries_[slots[i]] = {digest.head, digest.tail,
                            static_cast<std::uint32_t>(digest.size),
                            static_cast<std::uint32_t>(position)};
    }
  }
  return true;
}

// Tries seeds until one places every text; for the table's fixed texts the
// first one does, so this runs once, at load.
void Symbols::TextIndex::build(
    const std::array<const std::string*, kFieldCount>& fields) {
  fields_ = &fields;
  for (const std::string* field : fields) {
    longest_ = std::max(longest_, field->size());
  }
  for (seed_ = 0; !place(fields); ++seed_) {
  }
}

std::size_t Symbols::TextIndex::find(std::string_view text) const noexcept {
  if (text.size() > longest_) {
    return kNoPosition;  // no symbol is that long
  }
  const Digest digest = iface::base::DigestText(text);
  const std::uint64_t h = hash(text, digest);
  const Entry& entry = entries_[SlotOf(h, displacement_[BucketOf(h)])];
  if (entry.position == kNoPosition || entry.size != digest.size ||
      entry.head != digest.head || entry.tail != digest.tail) {
    return kNoPosition;
  }
  // Beyond 16 bytes the digest leaves the middle bytes out.
  if (digest.size > 16 &&
      std::memcmp(text.data() + 8, (*fields_)[entry.position]->data() + 8,
                  digest.size - 16) != 0) {
    return kNoPosition;
  }
  return entry.position;
}

const std::string* Symbols::findOrReport(const std::string& value) const {
  if (const std::string* symbol = lookup(value)) {
    return symbol;
  }
  BREL_FATAL(kFind, "Unknown symbol [value=%s].", WholeText(value).c_str());
  return nullptr;
}

const std::string& Symbols::find(const std::string& value) const {
  const std::string* symbol = findOrReport(value);
  return symbol != nullptr ? *symbol : none_;
}

// ---------------------------------------------------------------------------
// SymbolMap

namespace {

// Orders values by their integer. A comparator of this unit keeps the
// tables' code internal to the module.
struct ValueLess {
  template <typename E>
  bool operator()(E a, E b) const noexcept {
    return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b);
  }
};

template <typename E>
using ValueTable = std::map<E, const std::string*, ValueLess>;
template <typename E>
using NameTable = std::map<const std::string*, E, SymbolTextLess>;
// The name table again, indexed by the position of the symbol's text in the
// symbol table: LookupValue() reads one entry instead of walking the name
// table. Filled from the name table, so both give the same value for a text.
template <typename E>
using NamePositions = std::array<std::optional<E>, Symbols::kFieldCount>;

// The tables of `E`, each created empty on its first use.
template <typename E>
ValueTable<E>& ValuesOf() {
  static ValueTable<E> table;
  return table;
}
template <typename E>
NameTable<E>& NamesOf() {
  static NameTable<E> table;
  return table;
}
template <typename E>
NamePositions<E>& PositionsOf() {
  static NamePositions<E> table;
  return table;
}

// Adds the pairs of `E`, first to its value table, then to its name table.
template <typename E>
void Fill(std::initializer_list<std::pair<E, const std::string&>> pairs) {
  ValueTable<E>& values = ValuesOf<E>();
  for (const auto& [value, symbol] : pairs) {
    values.emplace(value, &symbol);
  }
  NameTable<E>& names = NamesOf<E>();
  for (const auto& [value, symbol] : pairs) {
    names.emplace(&symbol, value);
  }
  const Symbols& symbols = Symbols::Instance();
  NamePositions<E>& positions = PositionsOf<E>();
  for (const auto& [symbol, value] : names) {
    const std::size_t position = symbols.positionOf(*symbol);
    if (position != Symbols::kNoPosition) {
      positions[position] = value;
    }
  }
}

// The symbol of the enumerator `value`, whose text is `text`: the text's
// field, but for the surface's and the shape's "NORMAL", each of which has a
// field of its own. Every enumerator's text has a field: the layout's or an
// added one.
template <typename E>
const std::string& FieldOf(const Symbols& s, E value, std::string_view text) {
  if constexpr (std::is_same_v<E, ch::Surface>) {
    if (value == ch::Surface::kNormal) {
      return s.kSurfaceNormal;
    }
  }
  if constexpr (std::is_same_v<E, ch::Shape>) {
    if (value == ch::Shape::kNormal) {
      return s.kShapeNormal;
    }
  }
  return *s.lookup(text);
}

// Fills the tables of every enumeration from the host's lists of their
// enumerators.
// Pre: no table has been filled.
// Post: every enumerator of the 21 enumerations maps to its field of
// Symbols and back; the three "NORMAL" values map to the three distinct
// "NORMAL" fields.
bool FillAll() {
  const Symbols& s = Symbols::Instance();
#define BREL_PAIR(id, value, text) {E::id, FieldOf(s, E::id, text)},
#define BREL_FILL(Type, LIST)   \
  {                             \
    using E = ch::Type;         \
    Fill<E>({LIST(BREL_PAIR)}); \
  }
  BREL_SYMBOL_MAP_ENUMERATIONS(BREL_FILL)
#undef BREL_FILL
#undef BREL_PAIR
  return true;
}

// Makes sure the tables are filled before they are read, whichever unit's
// start-up code asks first.
void EnsureFilled() {
  static const bool filled = FillAll();
  (void)filled;
}

// Fills the tables while the module loads, before any client call.
// NOLINTNEXTLINE(cert-err58-cpp): throws only when memory runs out at load
[[maybe_unused]] const bool kFilledAtLoad = (EnsureFilled(), true);

// The qualified name of `E` as readable text, for reports
// ("kelv::iface::ch::Fold").
template <typename E>
constexpr const char* kTypeName = nullptr;
#define BREL_TYPE_NAME(Type, LIST) \
  template <>                      \
  constexpr const char* kTypeName<ch::Type> = "kelv::iface::ch::" #Type;
BREL_SYMBOL_MAP_ENUMERATIONS(BREL_TYPE_NAME)
#undef BREL_TYPE_NAME

}  // namespace

template <typename E>
const std::string* SymbolMap<E>::LookupName(E value) noexcept {
  EnsureFilled();
  const ValueTable<E>& values = ValuesOf<E>();
  const auto found = values.find(value);
  return found == values.end() ? nullptr : found->second;
}

template <typename E>
std::optional<E> SymbolMap<E>::LookupValue(std::string_view name) noexcept {
  EnsureFilled();
  const std::size_t position = Symbols::Instance().positionOf(name);
  if (position == Symbols::kNoPosition) {
    return std::nullopt;  // no symbol at all, so no value either
  }
  return PositionsOf<E>()[position];
}

template <typename E>
const std::string* SymbolMap<E>::GetNameOrReport(E value) {
  if (const std::string* name = LookupName(value)) {
    return name;
  }
  BREL_FATAL(kGetName,
             "The chi interface does not support this value [type=%s, "
             "value=%s]",
             kTypeName<E>, ch::ToString(value).c_str());
  return nullptr;
}

template <typename E>
std::optional<E> SymbolMap<E>::GetValueOrReport(const std::string& name) {
  if (const std::optional<E> value = LookupValue(name)) {
    return value;
  }
  BREL_FATAL(kGetValue,
             "The chi interface does not support this value [type=%s, "
             "name=%s]",
             kTypeName<E>, WholeText(name).c_str());
  return std::nullopt;
}

template <typename E>
const std::string& SymbolMap<E>::GetName(E value) {
  const std::string* name = GetNameOrReport(value);
  return name != nullptr ? *name : Symbols::Instance().noSymbol();
}

template <typename E>
E SymbolMap<E>::GetValue(const std::string& name) {
  return GetValueOrReport(name).value_or(kNoValue);
}

#define BREL_DEFINE_SYMBOL_MAP(Type, LIST) template class SymbolMap<ch::Type>;
BREL_SYMBOL_MAP_ENUMERATIONS(BREL_DEFINE_SYMBOL_MAP)
#undef BREL_DEFINE_SYMBOL_MAP

const std::string* SymbolMap<bool>::LookupName(bool value) noexcept {
  const Symbols& symbols = Symbols::Instance();
  return value ? &symbols.kTrue : &symbols.kFalse;
}

std::optional<bool> SymbolMap<bool>::LookupValue(
    std::string_view name) noexcept {
  const Symbols& symbols = Symbols::Instance();
  if (name == symbols.kTrue) {
    return true;
  }
  if (name == symbols.kFalse) {
    return false;
  }
  return std::nullopt;
}

std::optional<bool> SymbolMap<bool>::GetValueOrReport(const std::string& name) {
  if (const std::optional<bool> value = LookupValue(name)) {
    return value;
  }
  BREL_FATAL(kGetValue,
             "The chi interface does not support this value [type=boolean, "
             "name=%s]",
             WholeText(name).c_str());
  return std::nullopt;
}

const std::string& SymbolMap<bool>::GetName(bool value) noexcept {
  return *LookupName(value);
}

bool SymbolMap<bool>::GetValue(const std::string& name) {
  return GetValueOrReport(name).value_or(false);
}

}  // namespace kelv::dorvani::brel
