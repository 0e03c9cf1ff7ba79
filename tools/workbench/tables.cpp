#include "tables.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "diagnostic.h"

namespace kelv::workbench {
namespace {

// A text of the result for the table, printable whatever the file held.
std::string Str(const Json& value) {
  return Printable(value.get<std::string>());
}

std::string Text(const Json& value) {
  if (value.is_null()) {
    return "(none)";
  }
  if (value.is_string()) {
    return Str(value);
  }
  return value.dump();
}

std::string Plural(std::size_t n, const std::string& one,
                   const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// "label (/contradictions/3)", the rule's place when it is known.
std::string RuleText(const Json& c) {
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
  return Padded(attribute, std::max(column, attribute.size() + 1)) + from +
         " -> " + Text(change["to"]);
}

void Header(const Json& result, std::string& out) {
  if (result.contains("rules")) {
    const Json& rules = result["rules"];
    out += "rules: " + Str(rules["file"]);
    if (!Str(rules["name"]).empty()) {
      out += " (\"" + Str(rules["name"]) + "\")";
    }
    out += ": " +
           Plural(rules["attributes"].get<std::size_t>(), "attribute",
                  "attributes") +
           ", " +
           Plural(rules["contradictions"].get<std::size_t>(), "contradiction",
                  "contradictions") +
           "\n";
  }
  if (result.contains("job")) {
    const Json& job = result["job"];
    out += "job:   " + Str(job["file"]) + ": " +
           Plural(job["deliver_sets"].get<std::size_t>(), "deliver set",
                  "deliver sets") +
           "\n";
  }
}

void Reports(const Json& reports, const std::string& indent, std::string& out) {
  for (const Json& r : reports) {
    out += indent + "fatal report: " + Str(r["text"]) + " (" +
           Str(r["function"]) + ")\n";
  }
}

void Note(const Json& entry, std::string& out) {
  if (entry.contains("note")) {
    out += "  note: " + Str(entry["note"]) + "\n";
  }
}

void Contradictions(const Json& list, std::string& out) {
  for (const Json& c : list) {
    out += "  " + RuleText(c) + ", type " +
           std::to_string(c["type"].get<int>()) + "\n";
    if (c.contains("description") && !Str(c["description"]).empty()) {
      out += "    " + Str(c["description"]) + "\n";
    }
    const std::size_t width = Widest(c["predicates"], "attribute");
    for (const Json& p : c["predicates"]) {
      out += "    " + Padded(Str(p["attribute"]), width + 2) +
             (p.contains("queried") ? "(queried)" : Text(p["value"])) + "\n";
    }
  }
}

std::string SearchNote(const Json& entry) {
  if (!entry.contains("search") || entry["search"]["finished"].get<bool>()) {
    return "";
  }
  const std::string nodes = entry["search"]["nodes"].dump();
  if (entry["status"] == "unresolvable") {
    return " (the search stopped at its node budget after " + nodes +
           " nodes: a resolution may exist)";
  }
  return " (may not be the cheapest: the search stopped at its node budget "
         "after " +
         nodes + " nodes)";
}

std::string StatusText(const std::string& status) {
  if (status == "clean") {
    return "clean, nothing to resolve";
  }
  if (status == "left") {
    return "resolved in part";
  }
  return status;
}

void ResolveSummary(const Json& summary, std::string& out) {
  out += '\n';
  out += Plural(summary["deliver_sets"].get<std::size_t>(), "deliver set",
                "deliver sets") +
         ": " + summary["clean"].dump() + " clean, " +
         summary["resolved"].dump() + " resolved, " + summary["left"].dump() +
         " with contradictions left, " + summary["unresolvable"].dump() +
         " unresolvable\n";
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
  const std::size_t width = Widest(result["values"], "attribute");
  for (const Json& v : result["values"]) {
    std::string values;
    if (v.contains("symbols")) {
      for (const Json& s : v["symbols"]) {
        values += (values.empty() ? "" : ", ") + Str(s);
      }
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

std::string CheckTable(const Json& result) {
  std::string out;
  Header(result, out);
  Reports(result["fatal_reports"], "", out);
  for (const Json& entry : result["deliver_sets"]) {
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
    out += Str(entry["name"]) + ": " + StatusText(status) + SearchNote(entry) +
           "\n";
    Note(entry, out);
    if (entry.contains("contradictions")) {
      out += "  contradictions: " + RuleList(entry["contradictions"]) + "\n";
    }
    if (entry.contains("changes")) {
      const std::size_t width = Widest(entry["changes"], "attribute");
      out += "  changes:\n";
      for (const Json& c : entry["changes"]) {
        out += "    " + ChangeText(c, width + 2) + "\n";
      }
      const Json& left = entry["after"]["contradictions"];
      out += "  checked again: " +
             (left.empty()
                  ? std::string("clean")
                  : Plural(left.size(), "contradiction", "contradictions") +
                        " left: " + RuleList(left)) +
             "\n";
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
                              : StatusText(status)) +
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
        out += "  undoing " + change + " alone brings back " +
               (back.empty() ? std::string("nothing") : RuleList(back)) + "\n";
      }
      if (!entry["left"].empty()) {
        out += "  left after the resolution: " + RuleList(entry["left"]) + "\n";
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

std::string LintTable(const Json& result) {
  std::string out;
  for (const Json& d : result["findings"]) {
    out += Format(DiagnosticFromJson(d)) + "\n";
  }
  Reports(result["fatal_reports"], "", out);
  const int errors = result["summary"]["errors"].get<int>();
  const int warnings = result["summary"]["warnings"].get<int>();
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

std::string GenerateTable(const Json& result) {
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
