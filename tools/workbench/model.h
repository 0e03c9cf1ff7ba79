// The workbench's model of a rule set and of a job: plain values that mirror
// the rule-set and job files, independent of the module and of JSON.
//
// A model read from a file has passed validation (reader.h): its names,
// symbols, kinds and ranges are those of the deliver-set attribute map, and
// every `pointer` names the JSON element it was read from ("/attributes/2"),
// so that later findings can point back into the file. A model built in code
// (the generator) leaves the pointers empty until it is written and read
// back.
//
// Thread safety: plain values, thread-compatible.

#ifndef TOOLS_WORKBENCH_MODEL_H_
#define TOOLS_WORKBENCH_MODEL_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelv::workbench {

// The kind of a declaration or a predicate.
enum class Kind { kSymbolic, kNumeric };

// A closed range of integers, [lower, upper].
struct Interval {
  std::int32_t lower = 0;
  std::int32_t upper = 0;
  bool contains(std::int32_t value) const {
    return lower <= value && value <= upper;
  }
  friend bool operator==(const Interval&, const Interval&) = default;
};

// `ranges` as disjoint runs of integers, in ascending order: overlapping and
// adjacent ranges joined, so that two lists of ranges allow the same values
// exactly when their runs are equal.
std::vector<Interval> Runs(std::vector<Interval> ranges);

// One attribute of a rule set: symbolic with its symbols, some of which may
// be disabled, or numeric with its range.
struct AttributeDecl {
  std::string name;
  Kind kind = Kind::kSymbolic;
  std::vector<std::string> symbols;   // symbolic: in declaration order
  std::vector<std::string> disabled;  // symbolic: each one of `symbols`
  Interval range;                     // numeric
  std::string pointer;

  bool isEnabled(const std::string& symbol) const;  // declared, not disabled
  friend bool operator==(const AttributeDecl&, const AttributeDecl&) = default;
};

// A predicate: the attribute takes one of `symbols`, or a value in one of
// `ranges`, according to `kind`.
struct PredicateDecl {
  std::string attribute;
  Kind kind = Kind::kSymbolic;
  std::vector<std::string> symbols;
  std::vector<Interval> ranges;
  std::string pointer;

  bool allows(const std::string& symbol) const;
  bool allows(std::int32_t value) const;
  friend bool operator==(const PredicateDecl&, const PredicateDecl&) = default;
};

// A contradiction: it holds when every predicate holds. `type` is 0, 1 or 2.
struct ContradictionDecl {
  std::string label;
  int type = 0;
  std::string description;
  std::vector<PredicateDecl> predicates;
  std::string pointer;
  friend bool operator==(const ContradictionDecl&,
                         const ContradictionDecl&) = default;
};

// A rule set: attributes in declaration order, contradictions in
// configuration order.
struct RuleSet {
  std::string name;
  std::vector<AttributeDecl> attributes;
  std::vector<ContradictionDecl> contradictions;

  // The declaration of `name`, or null; valid while the rule set is unchanged.
  const AttributeDecl* find(const std::string& name) const;
  friend bool operator==(const RuleSet&, const RuleSet&) = default;
};

// A setting's value: a symbol text for a symbolic attribute, an integer for
// a numeric one.
using Value = std::variant<std::string, std::int32_t>;

// The text of a value as people read it: the symbol, or the decimal integer.
std::string ToText(const Value& value);

// What came of resolving a deliver set.
enum class Outcome {
  kClean,         // no contradiction: nothing to resolve
  kResolved,      // the resolution applied, the set checks clean
  kLeft,          // the resolution applied, contradictions are left
  kUnresolvable,  // the module reported that it found no resolution
};

// Every outcome, in the order above.
inline constexpr std::array<Outcome, 4> kOutcomes = {
    Outcome::kClean, Outcome::kResolved, Outcome::kLeft,
    Outcome::kUnresolvable};

// "clean", "resolved", "left", "unresolvable": the outcome's name in the
// files and the output.
const char* OutcomeName(Outcome outcome);

// The outcome `name` names, or nothing.
std::optional<Outcome> ParseOutcome(std::string_view name);

// What a deliver set must give, part by part; a part that is not stated is
// not checked. `contradictions` holds labels, none twice, in file order;
// they are compared as a set. `values` must each be written by the
// resolution (it may write others too).
struct Expectation {
  std::optional<Outcome> outcome;
  std::optional<std::vector<std::string>> contradictions;
  std::optional<std::map<std::string, Value>> values;
  std::string pointer;  // of the "expect" member
  friend bool operator==(const Expectation&, const Expectation&) = default;
};

// One deliver set of a job. `settings` and `queried` are keyed by attribute
// name, so they iterate in the attribute map's (byte) order.
struct DeliverSetEntry {
  std::string name;
  std::string note;
  std::map<std::string, Value> settings;
  std::set<std::string> queried;
  std::optional<Expectation> expect;
  std::string pointer;
  friend bool operator==(const DeliverSetEntry&,
                         const DeliverSetEntry&) = default;
};

struct Job {
  std::vector<DeliverSetEntry> deliverSets;
  friend bool operator==(const Job&, const Job&) = default;
};

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_MODEL_H_
