/*
 * Builds one table with a row per attribute and answers lookups and conversions from it. From the
 * host's lists of enumerations and stems, macros generate the symbol tables and an access struct
 * per stem; templates join each struct with the Codec of its value type, and MakeRow keeps the
 * results as function pointers. Code after the table therefore works by attribute name alone.
 * Rows() is built on first use and not changed afterwards, so pointers into it stay valid, and its
 * order by name is what FindRow searches on. The misspelling search, EditDistance and Closest,
 * stands apart and works on whatever candidates it is given.
 */
#include "vocabulary.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "iface/ch/enums.h"
#include "iface/ch/trays.h"

namespace kelv::workbench {
namespace {

// The enumerators of every host enumeration, with their symbols.
struct EnumEntry {
  // The enumerator's number, which Decode casts back to the enumeration.
  std::int32_t value;
  std::string_view text;
};
// Declared without a body, so that an enumeration missing from the host's list fails to compile
// instead of having no symbols.
template <typename E>
struct EnumTable;
// The trailing comma lets the entries of a list follow each other in one initializer; `id` is not
// used.
#define WB_ENUM_ENTRY(id, value, text) EnumEntry{value, text},
#define WB_ENUM_TABLE(Type, LIST)                              \
  template <>                                                  \
  struct EnumTable<ch::Type> {                                 \
    [[maybe_unused]] static constexpr EnumEntry kEntries[] = { \
        LIST(WB_ENUM_ENTRY)};                                  \
  };
KELV_CH_ENUMERATIONS(WB_ENUM_TABLE)
#undef WB_ENUM_TABLE
#undef WB_ENUM_ENTRY

// How a value of the records' type T is read, written and listed.
template <typename T>
struct Codec;

// Serves whatever enumeration has an EnumTable. The full specializations below cover the other
// types, and a stem of any further type fails to compile.
template <typename T>
requires std::is_enum_v<T>
struct Codec<T> {
  static constexpr ValueKind kKind = ValueKind::kEnumeration;
  static std::vector<std::string> Values() {
    std::vector<std::string> values;
    for (const EnumEntry& entry : EnumTable<T>::kEntries) {
      values.emplace_back(entry.text);
    }
    return values;
  }
  // Compares the exact text, so a symbol in another letter case gives nothing, as does a value
  // that holds a number.
  static std::optional<T> Decode(const Value& value) {
    const auto* symbol = std::get_if<std::string>(&value);
    if (symbol == nullptr) {
      return std::nullopt;
    }
    for (const EnumEntry& entry : EnumTable<T>::kEntries) {
      if (entry.text == *symbol) {
        return static_cast<T>(entry.value);
      }
    }
    return std::nullopt;
  }
  // The text comes from the host's ToString, not from the table; Decode takes it back only where
  // the two agree.
  static Value Encode(const T& value) { return ch::ToString(value); }
};

template <>
struct Codec<bool> {
  static constexpr ValueKind kKind = ValueKind::kBoolean;
  static std::vector<std::string> Values() { return {"FALSE", "TRUE"}; }
  // Takes the two upper-case texts alone: "true" or the number 1 gives nothing.
  static std::optional<bool> Decode(const Value& value) {
    const auto* symbol = std::get_if<std::string>(&value);
    if (symbol == nullptr) {
      return std::nullopt;
    }
    if (*symbol == "TRUE") {
      return true;
    }
    if (*symbol == "FALSE") {
      return false;
    }
    return std::nullopt;
  }
  static Value Encode(bool value) {
    return std::string(value ? "TRUE" : "FALSE");
  }
};

// A string in the records is taken for a tray identifier, so a stem of that type is checked
// against kTrays.
template <>
struct Codec<std::string> {
  static constexpr ValueKind kKind = ValueKind::kTray;
  static std::vector<std::string> Values() {
    std::vector<std::string> values;
    values.reserve(ch::kTrays.size());
    for (const ch::Tray& tray : ch::kTrays) {
      values.emplace_back(tray.id);
    }
    return values;
  }
  static std::optional<std::string> Decode(const Value& value) {
    const auto* symbol = std::get_if<std::string>(&value);
    if (symbol == nullptr) {
      return std::nullopt;
    }
    for (const ch::Tray& tray : ch::kTrays) {
      if (tray.id == *symbol) {
        return *symbol;
      }
    }
    return std::nullopt;
  }
  // Passes the identifier on without looking it up, so a record's tray that is not in kTrays is
  // still shown as it stands.
  static Value Encode(const std::string& value) { return value; }
};

// Numbers have no list of values, and no bounds are checked here: Decode accepts any 32-bit number
// and refuses only a symbol.
template <>
struct Codec<std::int32_t> {
  static constexpr ValueKind kKind = ValueKind::kNumeric;
  static std::vector<std::string> Values() { return {}; }
  static std::optional<std::int32_t> Decode(const Value& value) {
    const auto* number = std::get_if<std::int32_t>(&value);
    if (number == nullptr) {
      return std::nullopt;
    }
    return *number;
  }
  static Value Encode(std::int32_t value) { return value; }
};

// The records' type names, as the list of stems spells them.
#define WB_ALIAS(Type, LIST) \
  using Type = ch::Type;     \
  using Type##List = ch::Type##List;
// The stem list names its types without a namespace; these aliases and the using-declarations
// after them must come before it is expanded.
KELV_CH_ENUMERATIONS(WB_ALIAS)
#undef WB_ALIAS
using ch::BooleanList;
using ch::InputLocationList;
using ch::OutputLocationList;
using ch::RangeList;

// Access to one stem of the records.
#define WB_STEM_ACCESS(Stem, name, Type, List)                                \
  struct Stem##Access {                                                       \
    using T = Type;                                                           \
    using L = List;                                                           \
    static bool Has(const ch::DeliverSet& s) { return s.has##Stem(); }        \
    static const T& Get(const ch::DeliverSet& s) { return s.get##Stem(); }    \
    static void Set(ch::DeliverSet& s, T v) { s.set##Stem(std::move(v)); }    \
    static void Mark(ch::DeliverSetAttributes& a, bool q) { a.set##Stem(q); } \
    static bool Marked(const ch::DeliverSetAttributes& a) {                   \
      return a.get##Stem();                                                   \
    }                                                                         \
    static void SetList(ch::DeliverSetValues& v, L l) {                       \
      v.set##Stem(std::move(l));                                              \
    }                                                                         \
    static bool HasList(const ch::DeliverSetValues& v) {                      \
      return v.has##Stem();                                                   \
    }                                                                         \
    static const L& GetList(const ch::DeliverSetValues& v) {                  \
      return v.get##Stem();                                                   \
    }                                                                         \
  };
// Gives the differently named accessors of each stem the same static names, which is what lets one
// template serve them all. A stem Foo would yield FooAccess, whose Has() calls hasFoo() and whose
// Mark() calls setFoo() on the queried flags.
KELV_CH_DELIVER_SET_STEMS(WB_STEM_ACCESS)
#undef WB_STEM_ACCESS

template <typename A>
bool SetValue(ch::DeliverSet& deliverSet, const Value& value) {
  // Decoded before the record is touched, so a refused value leaves the earlier setting in place.
  std::optional<typename A::T> decoded = Codec<typename A::T>::Decode(value);
  if (!decoded) {
    return false;
  }
  A::Set(deliverSet, std::move(*decoded));
  return true;
}

template <typename A>
std::optional<Value> GetValue(const ch::DeliverSet& deliverSet) {
  // An unset attribute is told apart here, before Get, so that it is not reported with some value.
  if (!A::Has(deliverSet)) {
    return std::nullopt;
  }
  return Codec<typename A::T>::Encode(A::Get(deliverSet));
}

// The list a predicate's values make for the stem's list type.
template <typename A>
void SetList(ch::DeliverSetValues& values, const PredicateDecl& predicate) {
  using T = typename A::T;
  // Chosen at compile time, since a RangeList is built from bounds and the other lists from
  // decoded symbols. The stem's type decides, not predicate.kind.
  if constexpr (std::is_same_v<T, std::int32_t>) {
    ch::RangeList ranges;
    for (const Interval& r : predicate.ranges) {
      ranges.emplace_back(r.lower, r.upper);
    }
    A::SetList(values, std::move(ranges));
  } else {
    std::vector<T> list;
    for (const std::string& symbol : predicate.symbols) {
      // A symbol the attribute does not take is left out. The list is set all the same, even if
      // nothing remains in it.
      if (std::optional<T> value = Codec<T>::Decode(symbol)) {
        list.push_back(std::move(*value));
      }
    }
    A::SetList(values, typename A::L(std::move(list)));
  }
}

template <typename A>
std::optional<AllowedValues> GetList(const ch::DeliverSetValues& values) {
  if (!A::HasList(values)) {
    return std::nullopt;
  }
  using T = typename A::T;
  AllowedValues allowed;
  if constexpr (std::is_same_v<T, std::int32_t>) {
    // Set only here, because AllowedValues starts out symbolic.
    allowed.kind = Kind::kNumeric;
    for (const ch::Range& r : A::GetList(values)) {
      allowed.ranges.push_back({r.getLowerBound(), r.getUpperBound()});
    }
  } else {
    for (const T& value : A::GetList(values)) {
      allowed.symbols.push_back(ToText(Codec<T>::Encode(value)));
    }
  }
  return allowed;
}

// The public AttributeInfo together with the two list functions that it does not expose; ValuesOf
// and ReadValues reach those through the row.
struct Row {
  AttributeInfo info;
  void (*setList)(ch::DeliverSetValues&, const PredicateDecl&);
  std::optional<AllowedValues> (*getList)(const ch::DeliverSetValues&);
};

// Stores `name` as a view, so its characters must outlive the table.
template <typename A>
Row MakeRow(std::string_view name) {
  Row row;
  row.info.name = name;
  row.info.valueKind = Codec<typename A::T>::kKind;
  row.info.values = Codec<typename A::T>::Values();
  row.info.set = &SetValue<A>;
  row.info.get = &GetValue<A>;
  row.info.mark = &A::Mark;
  row.info.marked = &A::Marked;
  row.setList = &SetList<A>;
  row.getList = &GetList<A>;
  return row;
}

// The attribute table, in byte order of the names (the records' order).
const std::vector<Row>& Rows() {
  // The rows come in the order of the host's list. FindRow searches by halves, so a stem out of
  // byte order there would make lookups miss names that exist.
  static const std::vector<Row> rows = {
#define WB_ROW(Stem, name, Type, List) MakeRow<Stem##Access>(name),
      KELV_CH_DELIVER_SET_STEMS(WB_ROW)
#undef WB_ROW
  };
  return rows;
}

const Row* FindRow(std::string_view name) {
  const std::vector<Row>& rows = Rows();
  // Gives the first row whose name is not less than the key. For an unknown key that is the next
  // name or the end, hence the comparison before the row is returned.
  const auto it = std::lower_bound(
      rows.begin(), rows.end(), name,
      [](const Row& row, std::string_view key) { return row.info.name < key; });
  return it != rows.end() && it->info.name == name ? &*it : nullptr;
}

// A set, because texts repeat: "TRUE" comes with every boolean attribute. The transparent
// comparison lets IsSymbol search with a string_view without making a string.
const std::set<std::string, std::less<>>& SymbolTexts() {
  static const std::set<std::string, std::less<>> texts = [] {
    std::set<std::string, std::less<>> all;
    for (const Row& row : Rows()) {
      all.emplace(row.info.name);
      all.insert(row.info.values.begin(), row.info.values.end());
    }
    all.emplace("media_size");  // width and height together, in resolutions
    return all;
  }();
  return texts;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // The cast to unsigned char is needed: toupper is undefined for the negative values that bytes
    // above 127 have where char is signed.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return upper;
}

// Edits between two texts: insertions, deletions, substitutions and swaps
// of neighbours, each counting one (the optimal string alignment distance).
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One flat array holds the whole table: d[i * width + j] is the distance between the first i
  // bytes of `a` and the first j of `b`. The first row and column are distances from the empty
  // text, that is, the lengths.
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * width);
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i * width] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best =
          std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1,
                    d[(i - 1) * width + j - 1] + cost});
      // Swapped neighbours count one edit instead of two. For "ab" and "ba" the step above finds
      // 2, while here d[0] + 1 gives 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, d[(i - 2) * width + j - 2] + 1);
      }
      d[i * width + j] = best;
    }
  }
  return d[a.size() * width + b.size()];
}

}  // namespace

// False for every symbol of a numeric attribute, whose `values` is empty.
bool AttributeInfo::takes(std::string_view symbol) const {
  return std::find(values.begin(), values.end(), symbol) != values.end();
}

// Holds copies of the rows' infos. FindAttribute points into Rows() instead, so the same attribute
// has two addresses; compare by name, not by pointer.
const std::vector<AttributeInfo>& Attributes() {
  static const std::vector<AttributeInfo> attributes = [] {
    std::vector<AttributeInfo> infos;
    for (const Row& row : Rows()) {
      infos.push_back(row.info);
    }
    return infos;
  }();
  return attributes;
}

const AttributeInfo* FindAttribute(std::string_view name) {
  const Row* row = FindRow(name);
  return row != nullptr ? &row->info : nullptr;
}

bool IsSymbol(std::string_view text) {
  return SymbolTexts().find(text) != SymbolTexts().end();
}

std::optional<std::string> SymbolInOtherCase(std::string_view text) {
  if (IsSymbol(text)) {
    return std::nullopt;
  }
  const std::string upper = Upper(text);
  // Both sides are raised to upper case, since the table mixes lower-case names with upper-case
  // symbols. Should two texts differ only in case, the first in byte order is returned.
  for (const std::string& symbol : SymbolTexts()) {
    if (Upper(symbol) == upper) {
      return symbol;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Closest(std::string_view text,
                                   const std::vector<std::string>& candidates) {
  // Names and symbols are short; a long text is no misspelling of one.
  constexpr std::size_t kLongest = 64;
  if (text.size() > kLongest) {
    return std::nullopt;
  }
  const std::string* best = nullptr;
  // An exclusive bound that shrinks with each better candidate, so the first of equally close ones
  // wins. After an exact match it is 0 and the length test skips the rest.
  std::size_t bestDistance = 3;  // more edits are no misspelling
  for (const std::string& candidate : candidates) {
    // The lengths alone tell that these are too far apart.
    const std::size_t apart = text.size() > candidate.size()
                                  ? text.size() - candidate.size()
                                  : candidate.size() - text.size();
    if (apart >= bestDistance) {
      continue;
    }
    const std::size_t distance = EditDistance(text, candidate);
    // The second condition keeps short texts from matching almost anything: one edit needs at
    // least 3 bytes (2 < 3), two edits at least 5 (4 < 5). An empty text matches nothing, as 0 < 0
    // is false.
    if (distance < bestDistance && 2 * distance < text.size()) {
      best = &candidate;
      bestDistance = distance;
    }
  }
  if (best == nullptr) {
    return std::nullopt;
  }
  return *best;
}

std::vector<std::string> AttributeNames() {
  std::vector<std::string> names;
  for (const Row& row : Rows()) {
    names.emplace_back(row.info.name);
  }
  return names;
}

Records ToRecords(const DeliverSetEntry& given) {
  Records records;
  for (const auto& [name, value] : given.settings) {
    if (const Row* row = FindRow(name)) {
      // The result is not looked at: a value the attribute refuses is left out just as an unknown
      // name is.
      row->info.set(records.deliverSet, value);
    }
  }
  for (const std::string& name : given.queried) {
    if (const Row* row = FindRow(name)) {
      row->info.mark(records.queried, true);
    }
  }
  return records;
}

std::map<std::string, Value> SettingsOf(const ch::DeliverSet& deliverSet) {
  std::map<std::string, Value> settings;
  for (const Row& row : Rows()) {
    // Attributes without a setting get no entry, so the map tells unset from set.
    if (std::optional<Value> value = row.info.get(deliverSet)) {
      settings.emplace(std::string(row.info.name), std::move(*value));
    }
  }
  return settings;
}

std::vector<std::string> QueriedOf(const ch::DeliverSetAttributes& queried) {
  std::vector<std::string> names;
  for (const Row& row : Rows()) {
    if (row.info.marked(queried)) {
      names.emplace_back(row.info.name);
    }
  }
  return names;
}

ch::DeliverSetValues ValuesOf(const ContradictionDecl& contradiction) {
  ch::DeliverSetValues values;
  for (const PredicateDecl& predicate : contradiction.predicates) {
    if (const Row* row = FindRow(predicate.attribute)) {
      // Each call sets the attribute's whole list, so predicates on one attribute do not add up.
      row->setList(values, predicate);
    }
  }
  return values;
}

std::optional<AllowedValues> ReadValues(const ch::DeliverSetValues& values,
                                        const AttributeInfo& attribute) {
  // Looked up again by name, because the list functions live in the row; an info copied from
  // Attributes() therefore works as well.
  const Row* row = FindRow(attribute.name);
  return row != nullptr ? row->getList(values) : std::nullopt;
}

}  // namespace kelv::workbench
