/*
 * Lays out each command's JSON result as text for a terminal, taking counts and verdicts from the
 * result rather than working them out again. Each public function builds one string from top to
 * bottom: some helpers return a fragment of a line, the void ones append whole lines to `out`.
 * Members that may be absent are asked for with contains() first, because operator[] on a const
 * Json has no defined result for a missing key. A member read without that check is one the
 * command must have put there.
 */
#include "tables.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "expectation.h"

namespace kelv::workbench {
namespace {

// A text of the result for the table, printable whatever the file held.
std::string Str(const Json& value) {
  // get<std::string>() throws when the value is not a string, so a value that may be null or a
  // number goes through Text() instead. Column widths are measured on the text after Printable(),
  // which is the text that gets padded.
  return Printable(value.get<std::string>());
}

std::string Text(const Json& value) {
  // Null has to be caught here; Str() would throw on it.
  if (value.is_null()) {
    return "(none)";
  }
  if (value.is_string()) {
    return Str(value);
  }
  // Numbers and other types print as their JSON. Strings are dealt with above because dump() would
  // put quotes around them.
  return value.dump();
}

std::string Plural(std::size_t n, const std::string& one,
                   const std::string& many) {
  // Only exactly 1 takes the singular, so 0 reads "0 errors". Both forms are passed in whole;
  // nothing is derived by adding an "s".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Padded(const std::string& text, std::size_t width) {
  // The comparison comes before the subtraction because both sizes are unsigned: a text longer
  // than `width` would otherwise wrap to a huge count. Such a text is returned whole, never cut.
  // "added" at width 9 gets 4 spaces, "removed" gets 2.
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// "label (/contradictions/3)", the rule's place when it is known.
std::string RuleText(const Json& c) {
  // The member must be present, but it need not be a string: anything else, such as null, means
  // that the rule has no place to show.
  const Json& rule = c["rule"];
  return Str(c["label"]) +
         (rule.is_string() ? " (" + Str(rule) + ")" : " (not in the rule set)");
}

std::string RuleList(const Json& list) {
  std::string text;
  for (const Json& c : list) {
    text += (text.empty() ? "" : ", ") + RuleText(c);
  }
  return text;
}

// The widest text of `key` among the entries of `list`.
std::size_t Widest(const Json& list, const char* key) {
  // Stays 0 for an empty list, so callers need no special case. Each entry must have a string
  // under `key`.
  std::size_t width = 0;
  for (const Json& entry : list) {
    width = std::max(width, Str(entry[key]).size());
  }
  return width;
}

// "staple ONE -> NONE", "output_location (queried) -> STAPLER_1_TRAY": the
// attribute padded to `column`, and at least one space after it.
std::string ChangeText(const Json& change, std::size_t column = 0) {
  const std::string attribute = Str(change["attribute"]);
  const std::string from =
      change["queried"].get<bool>() ? "(queried)" : Text(change["from"]);
  // The `+ 1` keeps attribute and value apart when `column` is too small. With the default of 0,
  // "staple" is padded to max(0, 7) = 7, which leaves one space; a table passes its own wider
  // column so that the values line up.
  return Padded(attribute, std::max(column, attribute.size() + 1)) + from +
         " -> " + Text(change["to"]);
}

// "rules.json (\"Name\"): 10 attributes, 6 contradictions".
std::string RulesText(const Json& rules) {
  std::string text = Str(rules["file"]);
  // The name must be present but may be empty; the brackets and quotes are then dropped instead of
  // printing an empty pair.
  if (!Str(rules["name"]).empty()) {
    text += " (\"" + Str(rules["name"]) + "\")";
  }
  return text + ": " +
         Plural(rules["attributes"].get<std::size_t>(), "attribute",
                "attributes") +
         ", " +
         Plural(rules["contradictions"].get<std::size_t>(), "contradiction",
                "contradictions");
}

// "job.json: 5 deliver sets".
std::string JobText(const Json& job) {
  return Str(job["file"]) + ": " +
         Plural(job["deliver_sets"].get<std::size_t>(), "deliver set",
                "deliver sets");
}

void Header(const Json& result, std::string& out) {
  // Either part may be missing from a result, and its line is then left out. The blanks after
  // "job:" bring both texts to the same column.
  if (result.contains("rules")) {
    out += "rules: " + RulesText(result["rules"]) + "\n";
  }
  if (result.contains("job")) {
    out += "job:   " + JobText(result["job"]) + "\n";
  }
}

void Reports(const Json& reports, const std::string& indent, std::string& out) {
  for (const Json& r : reports) {
    out += indent + "fatal report: " + Str(r["text"]) + " (" +
           Str(r["function"]) + ")\n";
  }
}

// Diagnostics (DiagnosticJson()) one a line, after `indent`.
void Diagnostics(const Json& list, const std::string& indent,
                 std::string& out) {
  for (const Json& d : list) {
    // Each entry is turned back into a Diagnostic so that Format() decides the wording here just
    // as it does in LintTable() and TestTable().
    out += indent + Format(DiagnosticFromJson(d)) + "\n";
  }
}

// The set's note and the warnings about its values.
void Note(const Json& entry, std::string& out) {
  // Both members are optional and independent: a set may have warnings without a note. The
  // indentation puts them under the line with the set's name, which the caller has already
  // written.
  if (entry.contains("note")) {
    out += "  note: " + Str(entry["note"]) + "\n";
  }
  if (entry.contains("warnings")) {
    Diagnostics(entry["warnings"], "  ", out);
  }
}

// The contradictions left after a resolution, each warning beside the
// contradiction over its attribute.
void Left(const Json& left, std::string& out) {
  for (const Json& c : left) {
    // An entry without warnings prints nothing, as the callers have already named every
    // contradiction in `left` through RuleList(). The label goes into the indent, so it is
    // repeated before each of its warnings.
    if (c.contains("warnings")) {
      Diagnostics(c["warnings"], "    " + Str(c["label"]) + ": ", out);
    }
  }
}

void Contradictions(const Json& list, std::string& out) {
  for (const Json& c : list) {
    out += "  " + RuleText(c) + ", type " +
           std::to_string(c["type"].get<int>()) + "\n";
    // The description may be absent or empty, and neither may leave a blank indented line.
    if (c.contains("description") && !Str(c["description"]).empty()) {
      out += "    " + Str(c["description"]) + "\n";
    }
    // The width is taken for each contradiction on its own, so a long attribute name in one does
    // not push out the values of the others.
    const std::size_t width = Widest(c["predicates"], "attribute");
    for (const Json& p : c["predicates"]) {
      // Here the mere presence of "queried" decides and its value is not read, unlike in
      // ChangeText(), where it is a boolean that must be there. "value" is read only when
      // "queried" is absent.
      out += "    " + Padded(Str(p["attribute"]), width + 2) +
             (p.contains("queried") ? "(queried)" : Text(p["value"])) + "\n";
    }
  }
}

std::string SearchNote(const Json& entry) {
  // Nothing is added when the entry has no search or its search ran to the end: the status then
  // stands without reservation.
  if (!entry.contains("search") || entry["search"]["finished"].get<bool>()) {
    return "";
  }
  const std::string nodes = entry["search"]["nodes"].dump();
  // What an unfinished search leaves open depends on the status. "unresolvable" only means that
  // nothing was found within the budget, while for any other status a resolution may be there but
  // a cheaper one could have been missed.
  if (entry["status"] == "unresolvable") {
    return " (the search stopped at its node budget after " + nodes +
           " nodes: a resolution may exist)";
  }
  return " (may not be the cheapest: the search stopped at its node budget "
         "after " +
         nodes + " nodes)";
}

std::string StatusText(const Json& entry) {
  const std::string status = Str(entry["status"]);
  if (status == "clean") {
    return "clean, nothing to resolve";
  }
  if (status == "left") {
    // resolve lists the changes, explain what undoing each brings back.
    const bool none = (entry.contains("changes") && entry["changes"].empty()) ||
                      (entry.contains("undo") && entry["undo"].empty());
    return none ? "contradictions left: the resolution changes nothing"
                : "resolved in part, contradictions left";
  }
  // Any other status is printed as it stands, so a new one shows up under its own name without a
  // change here.
  return status;
}

void ResolveSummary(const Json& summary, std::string& out) {
  out += '\n';
  // ResolveTable() and ExplainTable() both end with this line, so their summaries must have the
  // same members. The counts come from the summary and are not added up from the entries above.
  out += Plural(summary["deliver_sets"].get<std::size_t>(), "deliver set",
                "deliver sets") +
         ": " + summary["clean"].dump() + " clean, " +
         summary["resolved"].dump() + " resolved, " + summary["left"].dump() +
         " with contradictions left, " + summary["unresolvable"].dump() +
         " unresolvable\n";
}

// The texts of `list`, as `text` makes them, separated by `separator`.
template <typename Text>
std::string Joined(const Json& list, Text text,
                   const std::string& separator = ", ") {
  // Inside this template `Text` is the type of the callable and hides the function Text(). The
  // separator is put in only once `joined` holds something, so an empty list gives an empty
  // string.
  std::string joined;
  for (const Json& item : list) {
    joined += (joined.empty() ? "" : separator) + text(item);
  }
  return joined;
}

// "52..450".
std::string RangeText(const Json& range) {
  // Expects an array of two, low end first. Equal ends are still written as a pair, "52..52"; only
  // `valueText` in OpenValuesTable() shortens them to one number.
  return range[0].dump() + ".." + range[1].dump();
}

// What a predicate allows: "ONE, TWO" or "301..450, 500..510".
std::string AllowedText(const Json& allowed) {
  // An object without "symbols" must have "ranges". Rules pass the whole predicate in and changed
  // predicates their "old" or "new" part, so all of these need the same shape.
  if (allowed.contains("symbols")) {
    return Joined(allowed["symbols"], Str);
  }
  return Joined(allowed["ranges"], RangeText);
}

std::string DiffStatus(const Json& status) {
  // Coarser than StatusText(): a side of the comparison is shown by its status alone, without
  // looking at whether it changed anything.
  return Str(status) == "left" ? "resolved in part" : Str(status);
}

// An added or removed attribute, or what changed in one.
std::string DeclarationText(const Json& d) {
  // Width 9 fits the longest of the words, with two blanks to spare: "removed" and "changed" have
  // 7 letters, "added" gets 4 blanks.
  std::string text = Padded(Str(d["change"]), 9) + Str(d["attribute"]);
  // Whatever is not "changed" is a complete declaration with a plain "kind" string. It has either
  // a range, which returns at once, or symbols together with a "disabled" list that may be empty.
  if (d["change"] != "changed") {
    text += " (" + Str(d["kind"]) + "): ";
    if (d.contains("range")) {
      return text + RangeText(d["range"]);
    }
    text += Joined(d["symbols"], Str);
    if (!d["disabled"].empty()) {
      text += "; disabled " + Joined(d["disabled"], Str);
    }
    return text;
  }
  std::vector<std::string> parts;
  // In a changed declaration each member is there only if that aspect differs, and "kind" is an
  // object with both sides, not the string read above.
  if (d.contains("kind")) {
    parts.push_back(Str(d["kind"]["old"]) + " -> " + Str(d["kind"]["new"]));
  }
  // The order of this table is the order in the printed line. Each key names a list of symbols,
  // and the words beside it go before the joined list.
  const std::pair<const char*, const char*> lists[] = {
      {"symbols_added", "symbols added "},
      {"symbols_removed", "removed "},
      {"disabled", "disabled "},
      {"enabled", "enabled again "}};
  for (const auto& [key, words] : lists) {
    if (d.contains(key)) {
      parts.push_back(words + Joined(d[key], Str));
    }
  }
  if (d.contains("reordered")) {
    parts.push_back("symbols in another order");
  }
  if (d.contains("range")) {
    const auto range = [](const Json& r) {
      // One side can be null when the attribute has a range only in the other rule set. For old
      // null and new [52, 450] the part reads "range (none) -> 52..450".
      return r.is_null() ? std::string("(none)") : RangeText(r);
    };
    parts.push_back("range " + range(d["range"]["old"]) + " -> " +
                    range(d["range"]["new"]));
  }
  std::string joined;
  // A plain loop, since Joined() walks a Json list and the parts are strings already made here.
  // They are parted by "; " because the lists inside them use commas.
  for (const std::string& part : parts) {
    joined += (joined.empty() ? "" : "; ") + part;
  }
  return text + ": " + joined;
}

// An added or removed rule: its place, type and description, and what its
// predicates allow.
void AddedOrRemovedRule(const char* change, const Json& rule,
                        std::string& out) {
  // Two blanks and a field of 9 put the rule's text in column 11. The 11 blanks on the next line
  // bring the predicates under it.
  out += "  " + Padded(change, 9) + RuleText(rule) + ", type " +
         rule["type"].dump();
  if (!Str(rule["description"]).empty()) {
    out += ": " + Str(rule["description"]);
  }
  out += "\n           " +
         Joined(
             rule["predicates"],
             [](const Json& p) {
               return Str(p["attribute"]) + " " + AllowedText(p);
             },
             "; ") +
         "\n";
}

void ChangedRule(const Json& rule, std::string& out) {
  // The label stands for both sides, while the place is given for each, as a rule may have moved
  // between the two files. The fixed "  changed  " is 11 characters, the same as the indent below
  // and the field in AddedOrRemovedRule().
  out += "  changed  " + Str(rule["label"]) + " (" + Str(rule["old_rule"]) +
         " -> " + Str(rule["new_rule"]) + ")\n";
  const std::string indent = "           ";
  if (rule.contains("type")) {
    out += indent + "type " + rule["type"]["old"].dump() + " -> " +
           rule["type"]["new"].dump() + "\n";
  }
  if (rule.contains("description")) {
    out += indent + "description \"" + Str(rule["description"]["old"]) +
           "\" -> \"" + Str(rule["description"]["new"]) + "\"\n";
  }
  for (const Json& p : rule["predicates"]) {
    out += indent + Str(p["attribute"]) + ": ";
    // An added predicate has only "new" to show and a removed one only "old", so these two cases
    // have to be settled before the branches that compare both sides.
    if (p["change"] == "added") {
      out += "predicate added, " + AllowedText(p["new"]);
    } else if (p["change"] == "removed") {
      out += "predicate removed, " + AllowedText(p["old"]);
    } else if (p.contains("symbols_added")) {
      std::string change;
      if (!p["symbols_added"].empty()) {
        change = "symbols added " + Joined(p["symbols_added"], Str);
      }
      if (!p["symbols_removed"].empty()) {
        // The word "symbols" is needed once. With ONE added and TWO removed the text is "symbols
        // added ONE; removed TWO", with only TWO removed it is "symbols removed TWO".
        change += (change.empty() ? "symbols removed " : "; removed ") +
                  Joined(p["symbols_removed"], Str);
      }
      out += change;
    } else {
      // Without a list of symbol differences both sides are written out in full, which is the form
      // that ranges take.
      out += AllowedText(p["old"]) + " -> " + AllowedText(p["new"]);
    }
    out += "\n";
  }
}

// A differing deliver set: its outcome on each side and what differs.
void DifferingSet(const Json& entry, std::string& out) {
  const Json& status = entry["status"];
  out += '\n';
  out +=
      Str(entry["name"]) + ": " +
      (status["old"] == status["new"]
           ? DiffStatus(status["old"]) + " under both"
           : DiffStatus(status["old"]) + " -> " + DiffStatus(status["new"])) +
      "\n";
  Note(entry, out);
  const auto gainedAndLost = [&out](const Json& diff, const std::string& what,
                                    auto text) {
    // `text` is generic because the lists hold different things: rules go through RuleText(),
    // fatal reports through a lambda of their own. Empty lists print no line.
    if (!diff["lost"].empty()) {
      out += "  " + what + " lost: " + Joined(diff["lost"], text) + "\n";
    }
    if (!diff["gained"].empty()) {
      out += "  " + what + " gained: " + Joined(diff["gained"], text) + "\n";
    }
  };
  gainedAndLost(entry["contradictions"], "contradictions", RuleText);
  if (!entry["changes"].empty()) {
    out += "  changes that differ (old | new):\n";
    const std::size_t width = Widest(entry["changes"], "attribute");
    for (const Json& c : entry["changes"]) {
      // The starting value belongs to the set and is shared by both sides; only the value changed
      // to depends on the rules.
      const std::string from =
          c["queried"].get<bool>() ? "(queried)" : Text(c["from"]);
      const auto side = [&from](const Json& to) {
        // Null means that this side leaves the attribute alone, so it must not reach Text(), which
        // would print "(none)" as if that were the new value. From ONE, with old NONE and new
        // null, the row reads "ONE -> NONE | not changed".
        return to.is_null() ? std::string("not changed")
                            : from + " -> " + Text(to);
      };
      out += "    " + Padded(Str(c["attribute"]), width + 2) + side(c["old"]) +
             " | " + side(c["new"]) + "\n";
    }
  }
  gainedAndLost(entry["left"], "left after the resolution", RuleText);
  gainedAndLost(entry["fatal_reports"], "fatal reports", [](const Json& r) {
    return Str(r["text"]) + " (" + Str(r["function"]) + ")";
  });
}
}  // namespace

std::string NamesTable(const Json& result) {
  std::string out;
  Header(result, out);
  out += "catalog attributes, in declaration order:\n";
  for (const Json& name : result["names"]) {
    out += "  " + Str(name) + "\n";
  }
  return out;
}

std::string ValuesTable(const Json& result) {
  std::string out;
  Header(result, out);
  // Measured over all entries before the first row is written, so that the values of the whole
  // table share one column, two blanks after the longest attribute.
  const std::size_t width = Widest(result["values"], "attribute");
  for (const Json& v : result["values"]) {
    std::string values;
    if (v.contains("symbols")) {
      for (const Json& s : v["symbols"]) {
        values += (values.empty() ? "" : ", ") + Str(s);
      }
      // An empty symbol list belongs to a known attribute and is told apart from an entry with
      // neither symbols nor ranges, which the last branch reports as not in the catalog.
      if (values.empty()) {
        values = "(no enabled symbol)";
      }
    } else if (v.contains("ranges")) {
      for (const Json& r : v["ranges"]) {
        values +=
            (values.empty() ? "" : ", ") + r[0].dump() + ".." + r[1].dump();
      }
    } else {
      values = "(not in the catalog)";
    }
    out += "  " + Padded(Str(v["attribute"]), width + 2) + values + "\n";
  }
  return out;
}

std::string OpenValuesTable(const Json& result) {
  std::string out;
  Header(result, out);
  Reports(result["fatal_reports"], "", out);
  const Json& entry = result["deliver_set"];
  out += '\n';
  out += Str(entry["name"]) +
         ": the values left open, each set alone in place of the present "
         "one\n";
  Note(entry, out);
  std::string settings;
  for (const auto& [name, value] : entry["settings"].items()) {
    // items() hands the name out as a string and not as Json, so it goes to Printable() directly
    // instead of through Str().
    settings +=
        (settings.empty() ? "" : ", ") + Printable(name) + " " + Text(value);
  }
  out += "  settings: " + (settings.empty() ? "(none)" : settings) + "\n";
  if (!entry["queried"].empty()) {
    std::string queried;
    for (const Json& name : entry["queried"]) {
      queried += (queried.empty() ? "" : ", ") + Str(name);
    }
    out += "  queried: " + queried + "\n";
  }
  if (entry["standing"].empty()) {
    out += "  standing contradictions: none\n";
  } else {
    out +=
        "  standing contradictions, whatever the value of the attributes "
        "in brackets:\n";
    for (const Json& rule : entry["standing"]) {
      std::string whatever;
      // The attributes listed here are those whose value makes no difference to the rule, so none
      // of the choices further down would remove it.
      for (const Json& name : rule["whatever_the_value_of"]) {
        whatever += (whatever.empty() ? "" : ", ") + Str(name);
      }
      out += "    " + RuleText(rule);
      if (rule.contains("description") && !Str(rule["description"]).empty()) {
        out += ": " + Str(rule["description"]);
      }
      out += " [" + whatever + "]\n";
    }
  }

  // A symbol, a number or a range ("52..79").
  const auto valueText = [](const Json& v) {
    // Only symbols come as strings. A single number arrives as a range with equal ends: [52, 52]
    // prints "52" and [52, 79] prints "52..79".
    if (!v.is_array()) {
      return Str(v);
    }
    return v[0] == v[1] ? v[0].dump() : v[0].dump() + ".." + v[1].dump();
  };
  for (const Json& a : entry["attributes"]) {
    out += '\n';
    out += "  " + Str(a["attribute"]) + ": " +
           (a["queried"].get<bool>() ? std::string("queried")
            : a["value"].is_null()   ? std::string("not set")
                                     : "now " + Text(a["value"]));
    if (a.contains("range")) {
      out += ", declared " + valueText(a["range"]);
    }
    out += "\n";
    std::string allowed;
    for (const Json& v : a["allowed"]) {
      allowed += (allowed.empty() ? "" : ", ") + valueText(v);
    }
    out += "    allowed      " + (allowed.empty() ? "(none)" : allowed) + "\n";
    // A first pass over the ruled out values finds the widest, because the labels in the second
    // pass start two blanks after it. An entry has either "range" or "value", and both passes must
    // choose in the same way.
    std::size_t width = 0;
    for (const Json& r : a["ruled_out"]) {
      width = std::max(
          width,
          valueText(r.contains("range") ? r["range"] : r["value"]).size());
    }
    std::string indent = "    ruled out    ";
    for (const Json& r : a["ruled_out"]) {
      std::string labels;
      for (const Json& rule : r["rules"]) {
        labels += (labels.empty() ? "" : ", ") + Str(rule["label"]);
      }
      out += indent +
             Padded(valueText(r.contains("range") ? r["range"] : r["value"]),
                    width + 2) +
             labels + "\n";
      // Only the first row has the heading; later rows get as many blanks. The heading is 17
      // characters long, like those of "allowed" and "not offered", so the values of all three
      // start in one column.
      indent = std::string(indent.size(), ' ');
    }
    if (a.contains("disabled") && !a["disabled"].empty()) {
      std::string disabled;
      for (const Json& s : a["disabled"]) {
        disabled += (disabled.empty() ? "" : ", ") + Str(s);
      }
      out += "    not offered  " + disabled + " (disabled)\n";
    }
  }
  Reports(entry["fatal_reports"], "  ", out);
  return out;
}

std::string CheckTable(const Json& result) {
  std::string out;
  Header(result, out);
  Reports(result["fatal_reports"], "", out);
  for (const Json& entry : result["deliver_sets"]) {
    // The count decides the wording, and Contradictions() below prints nothing for an empty list,
    // so a clean set is a single line unless it has a note, warnings or reports.
    const std::size_t n = entry["contradictions"].size();
    out += '\n';
    out += Str(entry["name"]) + ": " +
           (n == 0 ? "clean" : Plural(n, "contradiction", "contradictions")) +
           "\n";
    Note(entry, out);
    Contradictions(entry["contradictions"], out);
    Reports(entry["fatal_reports"], "  ", out);
  }
  const Json& summary = result["summary"];
  out += '\n';
  out += Plural(summary["deliver_sets"].get<std::size_t>(), "deliver set",
                "deliver sets") +
         ": " + summary["clean"].dump() + " clean, " +
         summary["contradictions"].dump() + " with contradictions\n";
  return out;
}

std::string ResolveTable(const Json& result) {
  std::string out;
  Header(result, out);
  Reports(result["fatal_reports"], "", out);
  for (const Json& entry : result["deliver_sets"]) {
    const std::string status = Str(entry["status"]);
    out += '\n';
    out += Str(entry["name"]) + ": " + StatusText(entry) + SearchNote(entry) +
           "\n";
    Note(entry, out);
    if (entry.contains("contradictions")) {
      out += "  contradictions: " + RuleList(entry["contradictions"]) + "\n";
    }
    if (entry.contains("changes")) {
      const std::size_t width = Widest(entry["changes"], "attribute");
      out += entry["changes"].empty() ? "  changes: none\n" : "  changes:\n";
      for (const Json& c : entry["changes"]) {
        out += "    " + ChangeText(c, width + 2) + "\n";
      }
      // "after" is read only where "changes" exists, so a result with one must have the other. It
      // holds the outcome of checking the changed set again.
      const Json& left = entry["after"]["contradictions"];
      out += "  checked again: " +
             (left.empty()
                  ? std::string("clean")
                  : Plural(left.size(), "contradiction", "contradictions") +
                        " left: " + RuleList(left)) +
             "\n";
      Left(left, out);
    }
    Reports(entry["fatal_reports"], "  ", out);
  }
  ResolveSummary(result["summary"], out);
  return out;
}

std::string ExplainTable(const Json& result) {
  std::string out;
  Header(result, out);
  Reports(result["fatal_reports"], "", out);
  for (const Json& entry : result["deliver_sets"]) {
    const std::string status = Str(entry["status"]);
    out += '\n';
    out += Str(entry["name"]) + ": " +
           (status == "clean" ? std::string("clean, nothing to explain")
                              : StatusText(entry)) +
           "\n";
    Note(entry, out);
    if (entry.contains("contradictions")) {
      out += "  contradictions: " + RuleList(entry["contradictions"]) + "\n";
    }
    if (entry.contains("undo")) {
      for (const Json& u : entry["undo"]) {
        std::string change;
        for (const Json& c : u["changes"]) {
          change += (change.empty() ? "" : ", ") + ChangeText(c);
        }
        const Json& back = u["brings_back"];
        out += "  undoing " + change + " alone brings back ";
        // There are four outcomes. What comes back as the set stands is listed first; if that is
        // empty, the resolver's view is consulted, but only when the result has one. An empty view
        // confirms the "nothing", while a view with rules tells why the resolver needed the
        // change.
        if (!back.empty()) {
          out += RuleList(back);
        } else if (!u.contains("brings_back_in_resolver_view")) {
          out += "nothing";
        } else if (const Json& view = u["brings_back_in_resolver_view"];
                   view.empty()) {
          out +=
              "nothing, in the resolver's view (the media width and "
              "height open) neither";
        } else {
          out +=
              "nothing as the set stands, but in the resolver's view, "
              "with the media width and height open, " +
              RuleList(view);
        }
        out += "\n";
      }
      // "left" goes with "undo" and is read only inside this block.
      if (!entry["left"].empty()) {
        out += "  left after the resolution: " + RuleList(entry["left"]) + "\n";
        Left(entry["left"], out);
      }
    }
    if (entry.contains("core")) {
      out +=
          "  these rules together cannot be resolved by the defaults (without "
          "any one of them the set resolves):\n";
      for (const Json& rule : entry["core"]) {
        out += "    " + RuleText(rule);
        if (!Str(rule["description"]).empty()) {
          out += ": " + Str(rule["description"]);
        }
        out += "\n";
      }
    }
    Reports(entry["fatal_reports"], "  ", out);
  }
  ResolveSummary(result["summary"], out);
  return out;
}

std::string DiffTable(const Json& result) {
  std::string out;
  // Two rule sets are shown, so Header() does not fit. The labels are padded to 11 characters to
  // line the three texts up.
  out += "old rules: " + RulesText(result["old"]) + "\n";
  Reports(result["old"]["fatal_reports"], "  ", out);
  out += "new rules: " + RulesText(result["new"]) + "\n";
  Reports(result["new"]["fatal_reports"], "  ", out);
  out += "job:       " + JobText(result["job"]) + "\n";

  const Json& declarations = result["declarations"];
  out += "\ndeclarations: " +
         (declarations.empty()
              ? std::string("the same")
              : Plural(declarations.size(), "difference", "differences")) +
         "\n";
  for (const Json& d : declarations) {
    out += "  " + DeclarationText(d) + "\n";
  }

  const Json& summary = result["summary"];
  const Json& rules = result["rules"];
  // The three lists decide whether the rules are the same, and the summary only supplies the
  // numbers, so the two have to agree.
  const bool sameRules = rules["added"].empty() && rules["removed"].empty() &&
                         rules["changed"].empty();
  out += "\nrules: " +
         (sameRules ? std::string("the same")
                    : summary["rules_added"].dump() + " added, " +
                          summary["rules_removed"].dump() + " removed, " +
                          summary["rules_changed"].dump() + " changed") +
         "\n";
  for (const Json& rule : rules["added"]) {
    AddedOrRemovedRule("added", rule, out);
  }
  for (const Json& rule : rules["removed"]) {
    AddedOrRemovedRule("removed", rule, out);
  }
  for (const Json& rule : rules["changed"]) {
    ChangedRule(rule, out);
  }

  const std::size_t sets = summary["deliver_sets"].get<std::size_t>();
  const std::size_t differing =
      summary["deliver_sets_differing"].get<std::size_t>();
  out += "\ndeliver sets: ";
  out += differing == 0
             ? "the same outcome for each of " +
                   Plural(sets, "deliver set", "deliver sets")
             : std::to_string(differing) + " of " +
                   Plural(sets, "deliver set", "deliver sets") + " differ";
  out += "\n";
  // DifferingSet() prints each entry as a difference without testing it, so the list must hold
  // just the sets that differ.
  for (const Json& entry : result["deliver_sets"]) {
    DifferingSet(entry, out);
  }
  out += summary["differ"].get<bool>() ? "\nthe rule sets differ\n"
                                       : "\nno differences\n";
  return out;
}

std::string LintTable(const Json& result) {
  std::string out;
  for (const Json& d : result["findings"]) {
    out += Format(DiagnosticFromJson(d)) + "\n";
  }
  Reports(result["fatal_reports"], "", out);
  const int errors = result["summary"]["errors"].get<int>();
  const int warnings = result["summary"]["warnings"].get<int>();
  // The verdict rests on the two counts and not on the lines above it; fatal reports may have been
  // printed and are not counted here.
  if (errors == 0 && warnings == 0) {
    out += "lint: no findings\n";
  } else {
    out +=
        "lint: " + Plural(static_cast<std::size_t>(errors), "error", "errors") +
        ", " +
        Plural(static_cast<std::size_t>(warnings), "warning", "warnings") +
        "\n";
  }
  return out;
}

std::string TestTable(const Json& result) {
  std::string out;
  Header(result, out);
  for (const Json& d : result["warnings"]) {
    out += Format(DiagnosticFromJson(d)) + "\n";
  }
  Reports(result["fatal_reports"], "", out);
  for (const Json& entry : result["deliver_sets"]) {
    // Sets that passed are not listed and appear only in the closing count, which keeps a long run
    // down to its failures.
    if (entry["passed"].get<bool>()) {
      continue;
    }
    out += '\n';
    // File and line come first in the brackets, followed by the place of the expectation within
    // the job.
    out += Str(entry["name"]) + ": failed (" + Str(result["job"]["file"]) +
           ":" + entry["line"].dump() + ": " + Str(entry["expect"]) + ")\n";
    Note(entry, out);
    for (const std::string& line : Mismatches(entry)) {
      out += "  " + line + "\n";
    }
    Reports(entry["fatal_reports"], "  ", out);
  }
  const Json& summary = result["summary"];
  out += '\n';
  out += Plural(summary["deliver_sets"].get<std::size_t>(), "deliver set",
                "deliver sets") +
         ": " + summary["passed"].dump() + " passed, " +
         summary["failed"].dump() + " failed, " +
         summary["without_expectation"].dump() + " without expectation\n";
  // RunTest() adds this member only after the job file has been replaced, so the line is not
  // printed for a write that failed.
  if (result.contains("updated")) {
    const Json& updated = result["updated"];
    out += "wrote the expectations of " +
           Plural(updated["deliver_sets"].get<std::size_t>(), "deliver set",
                  "deliver sets") +
           " into " + Str(updated["file"]) + "\n";
  }
  return out;
}

std::string GenerateTable(const Json& result) {
  // The "1 to 3" is fixed text and not read from the result, so it has to be kept in step with
  // what the generator puts into a set.
  return "wrote " +
         Plural(result["contradictions"].get<std::size_t>(), "contradiction",
                "contradictions") +
         " (" + Str(result["mix"]) + ", seed " + result["seed"].dump() +
         ") to " + Str(result["rules_file"]) + "\nwrote " +
         Plural(result["deliver_sets"].get<std::size_t>(), "deliver set",
                "deliver sets") +
         " (" + result["clean"].dump() + " clean, " + result["dirty"].dump() +
         " with 1 to 3 contradictions) to " + Str(result["job_file"]) + "\n";
}

}  // namespace kelv::workbench
