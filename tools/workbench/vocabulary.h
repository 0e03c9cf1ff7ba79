// The vocabulary the workbench checks files against and translates with: the
// 39 attributes of the deliver-set attribute map with their kinds and
// values, the symbol table's texts, and the conversion between the model's
// deliver sets (model.h) and the host's job-settings records.
//
// The values of an attribute are those the module translates: the symbols
// of its host enumeration, "TRUE" and "FALSE" for a boolean, every tray
// identifier of the printer line for input_location and output_location.
//
// Thread safety: everything here is immutable after first use (built on the
// first call, thread-safely) and safe to call from any thread.

#ifndef TOOLS_WORKBENCH_VOCABULARY_H_
#define TOOLS_WORKBENCH_VOCABULARY_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iface/ch/records.h"
#include "model.h"

namespace kelv::workbench {

namespace ch = ::kelv::iface::ch;

// How an attribute's value is carried in a deliver set.
enum class ValueKind { kEnumeration, kBoolean, kTray, kNumeric };

// One attribute of the attribute map, with access to its setting in the
// host's records.
struct AttributeInfo {
  std::string_view name;
  ValueKind valueKind = ValueKind::kNumeric;
  // Symbolic attributes: every symbol the attribute takes, in enumeration
  // order (trays: in the host's list, iface/ch/trays.h). Empty for numeric
  // ones.
  std::vector<std::string> values;

  // Writes `value` into the record; false, writing nothing, when the value
  // is not one the attribute takes (wrong kind or unknown symbol).
  bool (*set)(ch::DeliverSet& deliverSet, const Value& value) = nullptr;
  // The record's setting, or nothing when it has none.
  std::optional<Value> (*get)(const ch::DeliverSet& deliverSet) = nullptr;
  // Sets the attribute's queried flag.
  void (*mark)(ch::DeliverSetAttributes& attributes, bool queried) = nullptr;
  // True when the attribute is queried (flag present and true).
  bool (*marked)(const ch::DeliverSetAttributes& attributes) = nullptr;

  Kind kind() const {
    return valueKind == ValueKind::kNumeric ? Kind::kNumeric : Kind::kSymbolic;
  }
  // True when `symbol` is one of `values`.
  bool takes(std::string_view symbol) const;
};

// The 39 attributes, in byte order of their names (the attribute map's
// order).
const std::vector<AttributeInfo>& Attributes();

// The attribute called `name`, or null.
const AttributeInfo* FindAttribute(std::string_view name);

// True when `text` is a text of the symbol table: a value symbol, a tray
// identifier or an attribute name.
bool IsSymbol(std::string_view text);

// The symbol-table text equal to `text` when letter case is ignored, or
// nothing when there is none or `text` already is one.
std::optional<std::string> SymbolInOtherCase(std::string_view text);

// The candidate closest to `text` by edit distance, when it is close enough
// to be a likely misspelling (at most 2 edits, fewer than half the text);
// otherwise nothing. A text longer than 64 bytes has none, so that the cost
// stays linear in the candidates' lengths whatever the text.
std::optional<std::string> Closest(std::string_view text,
                                   const std::vector<std::string>& candidates);

// The attribute names, in the order of Attributes().
std::vector<std::string> AttributeNames();

// A deliver set as the host's records carry it.
struct Records {
  ch::DeliverSet deliverSet;
  ch::DeliverSetAttributes queried;
};

// The records of `given`. Pre: `given` holds only names and values the
// attribute map takes (a model read by reader.h or made by the generator);
// other entries are left out.
Records ToRecords(const DeliverSetEntry& given);

// The settings a record holds, by attribute name.
std::map<std::string, Value> SettingsOf(const ch::DeliverSet& deliverSet);

// The attribute names a record marks as queried, in attribute order.
std::vector<std::string> QueriedOf(const ch::DeliverSetAttributes& queried);

// The values record a session reports for `contradiction`: per predicate the
// allowed symbols or ranges, a later predicate on the same attribute
// replacing an earlier one. Pre: as for ToRecords.
ch::DeliverSetValues ValuesOf(const ContradictionDecl& contradiction);

// The allowed values of one attribute in a values record.
struct AllowedValues {
  Kind kind = Kind::kSymbolic;
  std::vector<std::string> symbols;
  std::vector<Interval> ranges;
};
// The list `values` holds for `attribute`, or nothing when it holds none.
std::optional<AllowedValues> ReadValues(const ch::DeliverSetValues& values,
                                        const AttributeInfo& attribute);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_VOCABULARY_H_
