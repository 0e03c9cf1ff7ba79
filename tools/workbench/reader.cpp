/*
 * Turns the text of a rule-set or job file into typed declarations and a list of diagnostics.
 * ReadRuleSet() and ReadJob() take the same path: parse, report repeated keys, walk the JSON tree
 * with the reader for that kind of file, sort the diagnostics by line, then add the count of
 * unshown errors. The readers share one Checker, which appends to the file's diagnostics and
 * counts its errors. An entry is kept only when reading it left that count unchanged, so one bad
 * entry is dropped while its neighbours are still read and checked. ReadTextFile() stands apart
 * and only loads a file's bytes.
 */
#include "reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "excerpt.h"
#include "vocabulary.h"

namespace kelv::workbench {
namespace {

// "an object", "a number", ...: the JSON type of `value` in a sentence.
std::string Describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::null:
      return "null";
    // A float is shown with its value because it is refused where an integer is expected: "found
    // the number 1.5" explains itself, where "found a number" would not. Signed and unsigned
    // integers both fall to the default.
    case Json::value_t::number_float:
      return "the number " + value.dump();
    default:
      return "a number";
  }
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // std::tolower() is undefined for negative values other than EOF, and a plain char above 127
    // may be negative, hence the cast to unsigned char. One byte gives one byte, so the length
    // stays the same, which Checker::symbol() relies on when it compares sizes.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

// Joins the items with ", ": {"a", "b"} gives "a, b", and an empty list gives an empty text.
std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) {
      text += ", ";
    }
    text += item;
  }
  return text;
}

// The most errors of one file that are shown; a file with more says how
// many more it has, so that the output stays readable and small whatever the
// file holds.
constexpr std::size_t kMostErrors = 100;

// The checks every entry of a file is made of. Each check reports what is
// wrong at the element's pointer and returns nothing for it.
class Checker {
 public:
  // Keeps references only, so `source` and `out` must outlive the checker. `source.json` must be
  // set by a successful Parse() first, because good() dereferences it.
  Checker(const SourceFile& source, std::vector<Diagnostic>& out)
      : source_(source), out_(out) {}

  // True when the entry at `pointer` had no error since `before` errors and
  // holds no key twice.
  bool good(const std::string& pointer, std::size_t before) const {
    // The count alone is not enough: ReportRepeatedKeys() runs before any entry is read, so its
    // errors are already part of `before`. The parsed source is therefore asked about repeated
    // keys separately.
    return errors() == before && !source_.json->repeatsKeys(pointer);
  }

  void error(const std::string& pointer, std::string message) {
    // The count goes up even when the message is dropped, so good() still rejects a bad entry
    // after the limit. The 100th error is stored; the 101st is only counted.
    if (++errors_ <= kMostErrors) {
      out_.push_back(source_.at(pointer, std::move(message)));
    }
  }
  // Takes a finished diagnostic, for a caller that sets the line itself instead of having it
  // looked up from a pointer. It shares the count and the limit with the other overload.
  void error(Diagnostic d) {
    if (++errors_ <= kMostErrors) {
      out_.push_back(std::move(d));
    }
  }
  // The number of errors so far, shown or not; an entry is good when it
  // adds none.
  std::size_t errors() const { return errors_; }

  // True while the next error is shown: what only a shown message needs (a
  // suggestion) is worth its cost.
  bool showing() const { return errors_ < kMostErrors; }

  // Says, last, how many errors were not shown.
  void countUnshown() {
    // With 130 errors, 100 are in the list and this adds "30 more errors in this file are not
    // shown". Call it after sorting: its line is 0, which would otherwise move it to the front.
    if (errors_ > kMostErrors) {
      out_.push_back(
          source_.at("", std::to_string(errors_ - kMostErrors) +
                             " more errors in this file are not shown"));
      // The message concerns the whole file, so the line found for the root is cleared.
      out_.back().line = 0;
    }
  }

  // A false result means the error is already reported; the caller has only to stop before it uses
  // `value` as an object. `what` opens the sentence, as in "a job is an object, not an array".
  bool object(const Json& value, const std::string& pointer,
              std::string_view what) {
    if (value.is_object()) {
      return true;
    }
    error(pointer, std::string(what) + " is an object, not " + Describe(value));
    return false;
  }

  bool array(const Json& value, const std::string& pointer,
             std::string_view what) {
    if (value.is_array()) {
      return true;
    }
    error(pointer, std::string(what) + " is an array, not " + Describe(value));
    return false;
  }

  // Reports each key of `object` that is not `allowed`, which are nearly
  // always misspellings.
  void onlyKeys(const Json& object, const std::string& pointer,
                std::initializer_list<std::string> allowed,
                std::string_view what) {
    const std::vector<std::string> keys(allowed);
    for (const auto& [key, value] : object.items()) {
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
        continue;
      }
      std::string message = "unknown key " + Quoted(key);
      // Past the limit the message is thrown away, so the search for a near key is skipped. When
      // no key is near, the message lists all the allowed ones instead.
      if (const auto near = showing() ? Closest(key, keys) : std::nullopt) {
        message += " (did you mean " + Quoted(*near) + "?)";
      } else {
        std::vector<std::string> quoted;
        quoted.reserve(keys.size());
        for (const std::string& k : keys) {
          quoted.push_back(Quoted(k));
        }
        message += ": " + std::string(what) + " has " + Join(quoted);
      }
      // The error points at the unknown member, not at the object around it, so that the line is
      // the one to edit.
      error(PointerTo(pointer, key), message);
    }
  }

  // The member `key` of `object`, or null, reporting it when `required`.
  const Json* member(const Json& object, const std::string& pointer,
                     const std::string& key, bool required) {
    // A key whose value is JSON null is present: the caller gets a pointer to that null, and its
    // type check then reports it. The pointer refers into the parsed document and is valid only as
    // long as that lives. A missing key is reported at the object, since it has no place of its
    // own.
    const auto it = object.find(key);
    if (it != object.end()) {
      return &*it;
    }
    if (required) {
      error(pointer, "missing key " + Quoted(key));
    }
    return nullptr;
  }

  // Returns the string, or nothing once an error is reported. Without `nonEmpty` an empty string
  // is a valid result, so callers must test the optional and not the text.
  std::optional<std::string> text(const Json& value, const std::string& pointer,
                                  bool nonEmpty) {
    if (!value.is_string()) {
      error(pointer, "expected a string, found " + Describe(value));
      return std::nullopt;
    }
    std::string text = value.get<std::string>();
    if (nonEmpty && text.empty()) {
      error(pointer, "must not be empty");
      return std::nullopt;
    }
    return text;
  }

  std::optional<std::int32_t> integer(const Json& value,
                                      const std::string& pointer) {
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    // The unsigned test has to come first, because is_number_integer() is also true for unsigned
    // values. Read as a signed 64-bit number, 18446744073709551615 would become -1 and pass the
    // range check; read as unsigned it is above 2147483647 and is refused.
    if (value.is_number_unsigned()) {
      const auto number = value.get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(kHigh)) {
        return static_cast<std::int32_t>(number);
      }
    } else if (value.is_number_integer()) {
      const auto number = value.get<std::int64_t>();
      if (number >= kLow && number <= kHigh) {
        return static_cast<std::int32_t>(number);
      }
    } else {
      // Floats end here even when they are whole: 2.0 is not accepted for 2.
      error(pointer, "expected an integer, found " + Describe(value));
      return std::nullopt;
    }
    error(pointer, value.dump() + " is out of range: integers run from " +
                       std::to_string(kLow) + " to " + std::to_string(kHigh));
    return std::nullopt;
  }

  // [lower, upper] with lower <= upper.
  std::optional<Interval> range(const Json& value, const std::string& pointer) {
    // An array of the wrong length is quoted as an excerpt, since it may be long; for other types
    // naming the type is enough.
    if (!value.is_array() || value.size() != 2) {
      error(pointer,
            "a range is [lower, upper], two integers, not " +
                (value.is_array() ? Excerpt(value.dump()) : Describe(value)));
      return std::nullopt;
    }
    // Both bounds are read before either result is tested, so that a range with two bad bounds
    // reports both at once.
    const std::optional<std::int32_t> lower =
        integer(value[0], PointerTo(pointer, std::size_t{0}));
    const std::optional<std::int32_t> upper =
        integer(value[1], PointerTo(pointer, std::size_t{1}));
    if (!lower || !upper) {
      return std::nullopt;
    }
    // Equal bounds pass: [4, 4] is the single value 4, while [5, 3] is refused.
    if (*lower > *upper) {
      error(pointer, "inverted range [" + std::to_string(*lower) + ", " +
                         std::to_string(*upper) +
                         "]: the lower bound is above the upper bound, so "
                         "the range is empty");
      return std::nullopt;
    }
    return Interval{*lower, *upper};
  }

  // A non-empty list of ranges.
  std::optional<std::vector<Interval>> ranges(const Json& value,
                                              const std::string& pointer) {
    if (!array(value, pointer, "\"ranges\"")) {
      return std::nullopt;
    }
    if (value.empty()) {
      error(pointer, "\"ranges\" is empty: a predicate allows some values");
      return std::nullopt;
    }
    std::vector<Interval> list;
    // The remaining ranges are still checked after a bad one, but then the whole list is withheld,
    // so a caller never works with part of it. Accepted ranges keep the file's order and are
    // neither sorted nor merged here.
    const std::size_t before = errors();
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto r = range(value[i], PointerTo(pointer, i))) {
        list.push_back(*r);
      }
    }
    if (errors() != before) {
      return std::nullopt;
    }
    return list;
  }

  // The attribute an attribute name names.
  const AttributeInfo* attributeNamed(const std::string& name,
                                      const std::string& pointer) {
    // The hints go from the most certain to the least: an exact match succeeds, then comes the
    // special case of media_size, then a name that is right but for its case, and only then a
    // guess at the nearest name.
    if (const AttributeInfo* info = FindAttribute(name)) {
      return info;
    }
    std::string message = "unknown attribute " + Quoted(name);
    if (name == "media_size") {
      message +=
          ": a media size is the two attributes media_width and media_height";
    } else if (FindAttribute(Lower(name)) != nullptr) {
      message += ": attribute names are lower case, " + Quoted(Lower(name));
    } else if (const auto near =
                   showing() ? Closest(name, AttributeNames()) : std::nullopt) {
      message += " (did you mean " + Quoted(*near) + "?)";
    }
    error(pointer, message);
    return nullptr;
  }

  // Null means that an error has been reported, either for a value that is not a non-empty string
  // or for an unknown name. Callers add no message of their own.
  const AttributeInfo* attribute(const Json& value,
                                 const std::string& pointer) {
    const std::optional<std::string> name = text(value, pointer, true);
    return name ? attributeNamed(*name, pointer) : nullptr;
  }

  // A symbol that `info` takes.
  std::optional<std::string> symbol(const Json& value,
                                    const std::string& pointer,
                                    const AttributeInfo& info) {
    if (!value.is_string()) {
      std::string message = "expected a symbol of " + std::string(info.name) +
                            ", found " + Describe(value);
      // JSON true is an easy slip for an attribute whose symbols are "TRUE" and "FALSE", so the
      // message shows how to write it.
      if (value.is_boolean() && info.valueKind == ValueKind::kBoolean) {
        message += R"(: write the symbol "TRUE" or "FALSE")";
      }
      error(pointer, message);
      return std::nullopt;
    }
    const std::string symbol = value.get<std::string>();
    if (info.takes(symbol)) {
      return symbol;
    }
    const std::string name(info.name);
    const std::string lower = Lower(symbol);
    // Runs before the IsSymbol() test so that "true" for a known "TRUE" gets the exact explanation
    // and not a guess. Comparing sizes first avoids lowering values that cannot match.
    for (const std::string& known : info.values) {
      if (known.size() == lower.size() && Lower(known) == lower) {
        error(pointer, Quoted(symbol) + " differs in case from the symbol " +
                           Quoted(known) + ": symbols are matched exactly");
        return std::nullopt;
      }
    }
    // A text that is no symbol at all is probably misspelled, so a near value of this attribute is
    // suggested. What passes this test is a real symbol that this attribute does not take, and
    // gets one of the messages below.
    if (!IsSymbol(symbol)) {
      std::string message =
          Quoted(symbol) + " is no symbol of the symbol table";
      if (const auto near =
              showing() ? Closest(symbol, info.values) : std::nullopt) {
        message += " (did you mean " + Quoted(*near) + "?)";
      }
      error(pointer, message);
      return std::nullopt;
    }
    // For tray attributes the message names the kind of value instead of listing the values.
    if (info.valueKind == ValueKind::kTray) {
      error(pointer, Quoted(symbol) + " is not a value of " + name +
                         ", which takes tray identifiers");
    } else {
      error(pointer, Quoted(symbol) + " is not a value of " + name +
                         " (its values: " + Join(info.values) + ")");
    }
    return std::nullopt;
  }

  // A non-empty list of symbols of `info`, none listed twice.
  std::optional<std::vector<std::string>> symbols(const Json& value,
                                                  const std::string& pointer,
                                                  const AttributeInfo& info,
                                                  std::string_view what) {
    if (!array(value, pointer, Quoted("symbols"))) {
      return std::nullopt;
    }
    if (value.empty()) {
      error(pointer, "\"symbols\" is empty: " + std::string(what));
      return std::nullopt;
    }
    std::vector<std::string> list;
    std::map<std::string, std::string> seen;  // symbol -> first pointer
    const std::size_t before = errors();
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string at = PointerTo(pointer, i);
      const std::optional<std::string> s = symbol(value[i], at, info);
      if (!s) {
        continue;
      }
      // emplace() leaves an existing entry alone, so `it` keeps the first position however often
      // the symbol returns. For ["A", "B", "A"] the error is at index 2 and names index 0 as the
      // first.
      const auto [it, fresh] = seen.emplace(*s, at);
      if (!fresh) {
        error(at,
              Quoted(*s) + " is listed twice (first at " + it->second + ")");
        continue;
      }
      list.push_back(*s);
    }
    // One bad or repeated symbol withholds the whole list, as in ranges(); the loop has run to the
    // end by then, so each bad item has its own error.
    if (errors() != before) {
      return std::nullopt;
    }
    return list;
  }

 private:
  const SourceFile& source_;
  std::vector<Diagnostic>& out_;
  // Counts shown and unshown errors alike, so it can exceed the number of diagnostics stored.
  std::size_t errors_ = 0;
};

// Reports the keys the parser would have merged away.
void ReportRepeatedKeys(const SourceFile& source, Checker& checker) {
  const JsonSource& json = *source.json;
  for (std::size_t i = 0; i < json.repeatedKeyCount(); ++i) {
    // With 250 repeated keys and no earlier errors, the first 100 are reported; at i = 100 the
    // inner loop adds the other 150 to the count, so that countUnshown() still gives the right
    // number.
    if (checker.errors() >= kMostErrors) {
      // Not shown: count them without building their pointers.
      for (; i < json.repeatedKeyCount(); ++i) {
        checker.error(Diagnostic());
      }
      return;
    }
    const JsonSource::RepeatedKey repeat = json.repeatedKey(i);
    Diagnostic d =
        source.at(repeat.pointer, "key " + Quoted(repeat.key) +
                                      " appears twice in this object; only the "
                                      "later value would count");
    // Both occurrences of a key have the same pointer, so a lookup by pointer cannot tell them
    // apart. The line recorded with the repeat replaces the looked-up one.
    d.line = repeat.line;
    checker.error(std::move(d));
  }
}

// On failure `source.json` stays null and exactly one diagnostic is added. The caller must then
// return without building a Checker or asking for the root.
bool Parse(std::string_view text, SourceFile& source,
           std::vector<Diagnostic>& diagnostics) {
  JsonSource::SyntaxError syntax;
  source.json = JsonSource::Parse(text, syntax);
  if (source.json) {
    return true;
  }
  Diagnostic d = source.at("", syntax.message);
  d.line = syntax.line;
  d.column = syntax.column;
  d.pointer = syntax.pointer;
  diagnostics.push_back(std::move(d));
  return false;
}

// The key with which a file names its JSON Schema, for editors: allowed at
// the top level of both kinds, and ignored once it is found to be a text.
constexpr const char* kSchemaKey = "$schema";

void SkipSchemaKey(const Json& root, Checker& checker) {
  if (const Json* schema = checker.member(root, "", kSchemaKey, false)) {
    checker.text(*schema, PointerTo("", kSchemaKey), false);
  }
}

void InFileOrder(std::vector<Diagnostic>& diagnostics) {
  // Errors are found in the order of the checks, with repeated keys first, not in the order of the
  // file. The stable sort keeps errors on one line in the order they were found. Beyond the limit,
  // the errors shown are the first 100 found, not those of the lowest lines.
  std::stable_sort(
      diagnostics.begin(), diagnostics.end(),
      [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
}

// The rule-set reader: one pass over the file, entry by entry.
class RuleSetReader {
 public:
  RuleSetReader(Checker& checker, RuleSet& rules)
      : check_(checker), rules_(rules) {}

  void read(const Json& root) {
    if (!check_.object(root, "", "a rule set")) {
      return;
    }
    check_.onlyKeys(root, "",
                    {"name", "attributes", "contradictions", kSchemaKey},
                    "a rule set");
    SkipSchemaKey(root, check_);
    if (const Json* name = check_.member(root, "", "name", false)) {
      if (auto text = check_.text(*name, "/name", false)) {
        rules_.name = *text;
      }
    }
    // Attributes must be read before contradictions wherever they stand in the file, because each
    // predicate looks its attribute up in `declared_` and `broken_`, which this loop fills.
    if (const Json* list = check_.member(root, "", "attributes", true)) {
      if (check_.array(*list, "/attributes", "\"attributes\"")) {
        for (std::size_t i = 0; i < list->size(); ++i) {
          readAttribute((*list)[i], PointerTo("/attributes", i));
        }
      }
    }
    if (const Json* list = check_.member(root, "", "contradictions", true)) {
      if (check_.array(*list, "/contradictions", "\"contradictions\"")) {
        for (std::size_t i = 0; i < list->size(); ++i) {
          readContradiction((*list)[i], PointerTo("/contradictions", i));
        }
      }
    }
  }

 private:
  // Reads one entry to its end even after an error, so that a single run reports as much as it
  // can. Only a clean entry is added to the rule set.
  void readAttribute(const Json& entry, const std::string& pointer) {
    const std::size_t before = check_.errors();
    if (!check_.object(entry, pointer, "an attribute")) {
      return;
    }
    check_.onlyKeys(entry, pointer, {"name", "symbols", "range", "disabled"},
                    "an attribute");
    AttributeDecl decl;
    decl.pointer = pointer;
    const AttributeInfo* info = nullptr;
    if (const Json* name = check_.member(entry, pointer, "name", true)) {
      info = check_.attribute(*name, PointerTo(pointer, "name"));
    }
    bool first = false;
    if (info != nullptr) {
      decl.name = std::string(info->name);
      decl.kind = info->kind();
      // The name is recorded before the rest of the entry is checked, so predicates on it are not
      // called undeclared when the declaration turns out to be wrong. `first` tells the original
      // declaration from a repeat.
      const auto [it, fresh] = declared_.emplace(decl.name, pointer);
      first = fresh;
      if (!fresh) {
        check_.error(PointerTo(pointer, "name"),
                     "attribute " + decl.name +
                         " is declared twice (first at " + it->second + ")");
      }
    }
    const Json* symbols = check_.member(entry, pointer, "symbols", false);
    const Json* range = check_.member(entry, pointer, "range", false);
    const Json* disabled = check_.member(entry, pointer, "disabled", false);
    if (symbols != nullptr && range != nullptr) {
      check_.error(pointer,
                   R"(an attribute has "symbols" or "range", not both)");
    } else if (symbols == nullptr && range == nullptr) {
      check_.error(pointer, R"(declares neither "symbols" nor "range")");
    } else if (info != nullptr && symbols != nullptr &&
               info->kind() == Kind::kNumeric) {
      check_.error(PointerTo(pointer, "symbols"),
                   decl.name + " is numeric: declare it with \"range\"");
    } else if (info != nullptr && range != nullptr &&
               info->kind() == Kind::kSymbolic) {
      check_.error(PointerTo(pointer, "range"),
                   decl.name + " is symbolic: declare it with \"symbols\"");
    } else if (info != nullptr && symbols != nullptr) {
      if (auto list = check_.symbols(*symbols, PointerTo(pointer, "symbols"),
                                     *info, "declare at least one symbol")) {
        decl.symbols = std::move(*list);
      }
    } else if (info != nullptr) {
      if (auto r = check_.range(*range, PointerTo(pointer, "range"))) {
        decl.range = *r;
      }
    }
    // Has to follow the reading of "symbols", because the disabled symbols are checked against
    // decl.symbols.
    if (disabled != nullptr) {
      readDisabled(*disabled, pointer, symbols, decl);
    }
    if (check_.good(pointer, before)) {
      rules_.attributes.push_back(std::move(decl));
    } else if (first) {
      // Only the first declaration can mark the name as broken. A faulty repeat adds its own error
      // but leaves a good first declaration in use, so predicates on it are still checked in full.
      broken_.insert(decl.name);
    }
  }

  void readDisabled(const Json& disabled, const std::string& pointer,
                    const Json* symbols, AttributeDecl& decl) {
    const std::string at = PointerTo(pointer, "disabled");
    if (symbols == nullptr) {
      check_.error(at, R"("disabled" is allowed only beside "symbols")");
      return;
    }
    if (!check_.array(disabled, at, "\"disabled\"")) {
      return;
    }
    // Also empty when the attribute is unknown, as its symbols were not read. Going on would call
    // each disabled symbol undeclared and bury the real error.
    if (decl.symbols.empty()) {
      return;  // "symbols" itself is wrong
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < disabled.size(); ++i) {
      const std::string item = PointerTo(at, i);
      const std::optional<std::string> symbol =
          check_.text(disabled[i], item, true);
      if (!symbol) {
        continue;
      }
      // The repeat test comes first: if "X" is listed twice and is not a declared symbol, the
      // first one is reported as not declared and the second as listed twice.
      if (!seen.insert(*symbol).second) {
        check_.error(item, Quoted(*symbol) + " is listed twice");
      } else if (std::find(decl.symbols.begin(), decl.symbols.end(), *symbol) ==
                 decl.symbols.end()) {
        check_.error(item, Quoted(*symbol) +
                               " is disabled but is not one of the "
                               "attribute's \"symbols\"");
      } else {
        decl.disabled.push_back(*symbol);
      }
    }
  }

  void readContradiction(const Json& entry, const std::string& pointer) {
    const std::size_t before = check_.errors();
    if (!check_.object(entry, pointer, "a contradiction")) {
      return;
    }
    check_.onlyKeys(entry, pointer,
                    {"label", "type", "description", "predicates"},
                    "a contradiction");
    ContradictionDecl decl;
    decl.pointer = pointer;
    if (const Json* label = check_.member(entry, pointer, "label", true)) {
      if (auto text = check_.text(*label, PointerTo(pointer, "label"), true)) {
        decl.label = *text;
      }
    }
    if (const Json* type = check_.member(entry, pointer, "type", false)) {
      const std::string at = PointerTo(pointer, "type");
      if (auto value = check_.integer(*type, at)) {
        if (*value < 0 || *value > 2) {
          check_.error(at,
                       "the type is 0, 1 or 2, not " + std::to_string(*value));
        }
        // A type outside 0 to 2 is stored too, but its error makes good() false below, so the
        // declaration is dropped and the value goes no further.
        decl.type = *value;
      }
    }
    if (const Json* text =
            check_.member(entry, pointer, "description", false)) {
      if (auto value =
              check_.text(*text, PointerTo(pointer, "description"), false)) {
        decl.description = *value;
      }
    }
    bool quiet = false;  // a predicate on an attribute whose entry was wrong
    if (const Json* list = check_.member(entry, pointer, "predicates", true)) {
      const std::string at = PointerTo(pointer, "predicates");
      if (check_.array(*list, at, "\"predicates\"")) {
        if (list->empty()) {
          check_.error(at,
                       "a contradiction without predicates never holds: give "
                       "it at least one");
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
          if (auto p = readPredicate((*list)[i], PointerTo(at, i), quiet)) {
            decl.predicates.push_back(std::move(*p));
          }
        }
      }
    }
    // `quiet` needs its own test because a predicate skipped that way adds no error. Without it
    // the contradiction would be kept with fewer predicates than the file gives it, and so would
    // hold more often.
    if (check_.good(pointer, before) && !quiet) {
      rules_.contradictions.push_back(std::move(decl));
    }
  }

  // Returns the predicate, or nothing when it is wrong or rests on a broken declaration. In the
  // second case it sets `quiet` and adds no error for the attribute; it never clears `quiet`, so
  // one such predicate marks the whole contradiction.
  std::optional<PredicateDecl> readPredicate(const Json& entry,
                                             const std::string& pointer,
                                             bool& quiet) {
    const std::size_t before = check_.errors();
    if (!check_.object(entry, pointer, "a predicate")) {
      return std::nullopt;
    }
    check_.onlyKeys(entry, pointer, {"attribute", "symbols", "ranges"},
                    "a predicate");
    PredicateDecl decl;
    decl.pointer = pointer;
    const AttributeInfo* info = nullptr;
    if (const Json* name = check_.member(entry, pointer, "attribute", true)) {
      const std::string at = PointerTo(pointer, "attribute");
      info = check_.attribute(*name, at);
      if (info != nullptr) {
        decl.attribute = std::string(info->name);
        decl.kind = info->kind();
        if (broken_.contains(decl.attribute)) {
          quiet = true;  // its declaration's error says it all
          // Clearing `info` skips the checks that depend on the attribute, while the test for
          // exactly one of "symbols" and "ranges" still runs. An undeclared attribute keeps its
          // `info`, so its values are checked as well.
          info = nullptr;
        } else if (!declared_.contains(decl.attribute)) {
          check_.error(at, "attribute " + decl.attribute +
                               " is not declared in \"attributes\"");
        }
      }
    }
    const Json* symbols = check_.member(entry, pointer, "symbols", false);
    const Json* ranges = check_.member(entry, pointer, "ranges", false);
    if (symbols != nullptr && ranges != nullptr) {
      check_.error(pointer,
                   R"(a predicate has "symbols" or "ranges", not both)");
    } else if (symbols == nullptr && ranges == nullptr) {
      check_.error(pointer, R"(a predicate needs "symbols" or "ranges")");
    } else if (info != nullptr && symbols != nullptr &&
               info->kind() == Kind::kNumeric) {
      check_.error(PointerTo(pointer, "symbols"),
                   decl.attribute + " is numeric: test it with \"ranges\"");
    } else if (info != nullptr && ranges != nullptr &&
               info->kind() == Kind::kSymbolic) {
      check_.error(PointerTo(pointer, "ranges"),
                   decl.attribute + " is symbolic: test it with \"symbols\"");
    } else if (info != nullptr && symbols != nullptr) {
      if (auto list =
              check_.symbols(*symbols, PointerTo(pointer, "symbols"), *info,
                             "a predicate allows some symbols")) {
        decl.symbols = std::move(*list);
      }
    } else if (info != nullptr) {
      if (auto list = check_.ranges(*ranges, PointerTo(pointer, "ranges"))) {
        decl.ranges = std::move(*list);
      }
    }
    // The error count does not cover a broken attribute, which leaves `info` null without a new
    // error, so both are tested.
    if (!check_.good(pointer, before) || info == nullptr) {
      return std::nullopt;
    }
    return decl;
  }

  Checker& check_;
  RuleSet& rules_;
  // Holds each known name met in "attributes", including those whose entries were dropped.
  std::map<std::string, std::string> declared_;  // name -> first pointer
  std::set<std::string> broken_;  // declared, but the declaration is wrong
};

// Reads a job file into `job_`, one deliver set at a time. The sets are independent of each other
// except for their names, which must be unique in the file.
class JobReader {
 public:
  JobReader(Checker& checker, Job& job) : check_(checker), job_(job) {}

  void read(const Json& root) {
    if (!check_.object(root, "", "a job")) {
      return;
    }
    check_.onlyKeys(root, "", {"deliver_sets", kSchemaKey}, "a job");
    SkipSchemaKey(root, check_);
    const Json* list = check_.member(root, "", "deliver_sets", true);
    if (list == nullptr ||
        !check_.array(*list, "/deliver_sets", "\"deliver_sets\"")) {
      return;
    }
    if (list->empty()) {
      check_.error("/deliver_sets",
                   "\"deliver_sets\" is empty: a job has at least one");
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
      readDeliverSet((*list)[i], PointerTo("/deliver_sets", i));
    }
  }

 private:
  void readDeliverSet(const Json& entry, const std::string& pointer) {
    const std::size_t before = check_.errors();
    if (!check_.object(entry, pointer, "a deliver set")) {
      return;
    }
    check_.onlyKeys(entry, pointer,
                    {"name", "note", "settings", "queried", "expect"},
                    "a deliver set");
    DeliverSetEntry given;
    given.pointer = pointer;
    if (const Json* name = check_.member(entry, pointer, "name", true)) {
      const std::string at = PointerTo(pointer, "name");
      if (auto text = check_.text(*name, at, true)) {
        // The name is recorded even if this set is dropped later, so a second use is still
        // reported and points back to the first.
        const auto [it, fresh] = names_.emplace(*text, pointer);
        if (!fresh) {
          check_.error(at, "deliver set name " + Quoted(*text) +
                               " is used twice (first at " + it->second + ")");
        }
        given.name = *text;
      }
    }
    if (const Json* note = check_.member(entry, pointer, "note", false)) {
      if (auto text = check_.text(*note, PointerTo(pointer, "note"), false)) {
        given.note = *text;
      }
    }
    if (const Json* settings =
            check_.member(entry, pointer, "settings", true)) {
      const std::string at = PointerTo(pointer, "settings");
      if (check_.object(*settings, at, "\"settings\"")) {
        for (const auto& [key, value] : settings->items()) {
          readSetting(key, value, PointerTo(at, key), given.settings);
        }
      }
    }
    if (const Json* queried = check_.member(entry, pointer, "queried", false)) {
      const std::string at = PointerTo(pointer, "queried");
      if (check_.array(*queried, at, "\"queried\"")) {
        for (std::size_t i = 0; i < queried->size(); ++i) {
          const std::string item = PointerTo(at, i);
          if (const AttributeInfo* info =
                  check_.attribute((*queried)[i], item)) {
            // `queried` takes the attribute's own name from the table, and emplace() reports
            // through `second` whether it was already there.
            if (!given.queried.emplace(info->name).second) {
              check_.error(item, std::string(info->name) + " is listed twice");
            }
          }
        }
      }
    }
    if (const Json* expect = check_.member(entry, pointer, "expect", false)) {
      // The expectation comes back even when parts of it were wrong. Its errors count against the
      // deliver set, so good() below drops the set with it.
      given.expect = readExpectation(*expect, PointerTo(pointer, "expect"));
    }
    if (check_.good(pointer, before)) {
      job_.deliverSets.push_back(std::move(given));
    }
  }

  // {"outcome", "contradictions", "values"}, each optional: an outcome's
  // name, labels none of which is listed twice, and values read as the
  // settings are.
  Expectation readExpectation(const Json& entry, const std::string& pointer) {
    Expectation expect;
    expect.pointer = pointer;
    if (!check_.object(entry, pointer, "\"expect\"")) {
      return expect;
    }
    check_.onlyKeys(entry, pointer, {"outcome", "contradictions", "values"},
                    "an expectation");
    if (const Json* outcome = check_.member(entry, pointer, "outcome", false)) {
      const std::string at = PointerTo(pointer, "outcome");
      if (auto name = check_.text(*outcome, at, true)) {
        expect.outcome = ParseOutcome(*name);
        if (!expect.outcome) {
          std::vector<std::string> names;
          // The message lists the names from kOutcomes itself, so it follows that table when
          // outcomes are added.
          for (const Outcome known : kOutcomes) {
            names.push_back(Quoted(OutcomeName(known)));
          }
          check_.error(at, "unknown outcome " + Quoted(*name) +
                               ": an outcome is " + Join(names));
        }
      }
    }
    if (const Json* labels =
            check_.member(entry, pointer, "contradictions", false)) {
      const std::string at = PointerTo(pointer, "contradictions");
      if (check_.array(*labels, at, "\"contradictions\"")) {
        // Creates an empty list at once, so that "contradictions": [] in the file stays distinct
        // from leaving the key out. "values" below does the same.
        expect.contradictions.emplace();
        std::map<std::string, std::string> seen;  // label -> first pointer
        for (std::size_t i = 0; i < labels->size(); ++i) {
          const std::string item = PointerTo(at, i);
          if (auto label = check_.text((*labels)[i], item, true)) {
            const auto [it, fresh] = seen.emplace(*label, item);
            if (!fresh) {
              check_.error(item, Quoted(*label) +
                                     " is listed twice (first at " +
                                     it->second + ")");
            } else {
              expect.contradictions->push_back(*label);
            }
          }
        }
      }
    }
    if (const Json* values = check_.member(entry, pointer, "values", false)) {
      const std::string at = PointerTo(pointer, "values");
      if (check_.object(*values, at, "\"values\"")) {
        expect.values.emplace();
        for (const auto& [key, value] : values->items()) {
          readSetting(key, value, PointerTo(at, key), *expect.values);
        }
      }
    }
    return expect;
  }

  // One member of "settings" or of an expectation's "values" into `into`.
  void readSetting(const std::string& name, const Json& value,
                   const std::string& pointer,
                   std::map<std::string, Value>& into) {
    const AttributeInfo* info = check_.attributeNamed(name, pointer);
    if (info == nullptr) {
      return;
    }
    if (info->kind() == Kind::kNumeric) {
      // Tested here and not left to integer() so that the message can name the attribute. A float
      // is a number and passes this test; integer() then refuses it.
      if (!value.is_number()) {
        check_.error(pointer, name +
                                  " is numeric: expected an integer, found " +
                                  Describe(value));
      } else if (auto number = check_.integer(value, pointer)) {
        into.emplace(name, *number);
      }
    } else if (auto symbol = check_.symbol(value, pointer, *info)) {
      into.emplace(name, *symbol);
    }
  }

  Checker& check_;
  Job& job_;
  std::map<std::string, std::string> names_;  // name -> first pointer
};

}  // namespace

int SourceFile::lineOf(const std::string& pointer) const {
  return json ? json->lineOf(pointer) : 0;
}

Diagnostic SourceFile::at(const std::string& pointer, std::string message,
                          Severity severity) const {
  Diagnostic d;
  d.severity = severity;
  d.file = file;
  // The line is looked up with the raw pointer; only the copy kept for display goes through
  // ReadablePointer(). Callers must therefore pass pointers in their raw form.
  d.line = lineOf(pointer);
  d.pointer = ReadablePointer(pointer);
  d.message = std::move(message);
  return d;
}

// Entries without errors are returned even when others failed, so the rule set may be incomplete:
// look at the diagnostics before relying on it.
RuleSetFile ReadRuleSet(std::string_view text, const std::string& file) {
  RuleSetFile result;
  result.source.file = file;
  if (!Parse(text, result.source, result.diagnostics)) {
    return result;
  }
  Checker checker(result.source, result.diagnostics);
  // Repeated keys are reported first, so they also have the first claim on the 100 errors shown.
  ReportRepeatedKeys(result.source, checker);
  RuleSetReader(checker, result.rules).read(result.source.json->root());
  InFileOrder(result.diagnostics);
  checker.countUnshown();
  return result;
}

JobFile ReadJob(std::string_view text, const std::string& file) {
  JobFile result;
  result.source.file = file;
  if (!Parse(text, result.source, result.diagnostics)) {
    return result;
  }
  Checker checker(result.source, result.diagnostics);
  ReportRepeatedKeys(result.source, checker);
  JobReader(checker, result.job).read(result.source.json->root());
  InFileOrder(result.diagnostics);
  checker.countUnshown();
  return result;
}

// Returns the whole content, or nothing with the system's reason in `error`, which is left
// untouched on success. An empty file gives an empty text, not a failure.
std::optional<std::string> ReadTextFile(const std::string& path,
                                        std::string& error) {
  // O_CLOEXEC keeps the descriptor from being passed on to a program this process might start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open the file: ") + std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  struct stat info {};
  // The size only saves reallocations. It may be missing, as for a pipe, or out of date if the
  // file changes, so the loop below reads until the end whatever it says.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    text.reserve(static_cast<std::size_t>(info.st_size));
  }
  // A directory opens, but reading it fails (EISDIR), as for any other
  // file that cannot be read.
  char buffer[1 << 16];
  while (true) {
    // read() may return fewer bytes than asked for, so only `n` bytes are appended. If each read
    // fills the buffer while it can, a file of 150000 bytes arrives as 65536, 65536 and 18928, and
    // a further read returning 0 ends the loop.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // The message is built before close(), which may change errno.
      error = std::string("cannot read the file: ") + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

}  // namespace kelv::workbench
