/*
 * Turns a JSON report into one self-contained HTML page. A Page keeps a reference to the report
 * and appends markup to a single string, section by section in the order render() calls them, and
 * render() hands that string over at the end. Values are read through small accessors that give
 * null, an empty array or 0 where a member is absent or of another kind. Text from the report is
 * escaped as it is appended. Links rest on shared numbering: the index of a rule or deliver set in
 * its array is the number in its anchor.
 */
#include "html_report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html.h"

namespace kelv::workbench {
namespace {

// The page's own style and script. Neither holds text from a file: the
// policy admits them by their hashes, which therefore never change with the
// rule set.
constexpr std::string_view kStyle = R"css(
* { box-sizing: border-box; }
body { margin: 0; background: #f4f6f9; color: #1c2430;
  font: 14px/1.45 "DejaVu Sans", "Segoe UI", system-ui, sans-serif; }
header { background: #1f2a3a; color: #fff; padding: 14px 24px 12px; }
header h1 { margin: 0 0 4px; font-size: 17px; font-weight: 600; }
header p { margin: 0 0 6px; color: #c3cddb; font-size: 13px; }
header nav a { color: #fff; margin-right: 18px; font-weight: 600; }
.counts { list-style: none; margin: 8px 0; padding: 0; display: flex;
  flex-wrap: wrap; gap: 6px; }
.counts li { background: #2e3d54; border-radius: 4px; padding: 2px 9px;
  font-size: 13px; }
main { padding: 4px 24px 40px; }
section { margin-top: 22px; }
h2 { font-size: 17px; margin: 0 0 8px; padding-bottom: 4px;
  border-bottom: 1px solid #cfd6e0; }
h3 { font-size: 15px; margin: 0 0 4px; }
h4 { font-size: 12px; margin: 10px 0 2px; color: #5a6576;
  text-transform: uppercase; letter-spacing: .04em; }
code, .value, .attribute, .file { font-family: "DejaVu Sans Mono", monospace;
  font-size: 12px; }
.muted { color: #5a6576; }
.outcome { display: inline-block; border-radius: 9px; padding: 0 8px;
  font-size: 12px; font-weight: 600; color: #fff; background: #6b7480;
  vertical-align: 2px; }
.outcome-clean, .passed .outcome { background: #2e7d32; }
.outcome-resolved { background: #1565c0; }
.outcome-left, .outcome-contradictions { background: #b45309; }
.outcome-unresolvable, .failed .outcome { background: #b71c1c; }
table { border-collapse: collapse; }
.scroll { overflow: auto; max-height: 62vh; background: #fff;
  border: 1px solid #cfd6e0; }
.matrix { border-collapse: separate; border-spacing: 0; font-size: 12px;
  width: max-content; }
.matrix th, .matrix td { border-right: 1px solid #e4e8ee;
  border-bottom: 1px solid #e4e8ee; padding: 2px 6px; vertical-align: top; }
.matrix thead th { position: sticky; top: 0; z-index: 2; background: #e9edf3;
  vertical-align: bottom; }
.matrix th.attribute { padding: 6px 3px; font-weight: 600; }
.matrix th.attribute span { writing-mode: vertical-rl;
  transform: rotate(180deg); white-space: nowrap; }
.matrix th.label { position: sticky; left: 0; z-index: 1; background: #fff;
  text-align: left; white-space: nowrap; font-weight: 600; }
.matrix thead th.corner { left: 0; z-index: 3; text-align: left; }
.matrix tr.group th { background: #dde4ee; text-align: left; }
.matrix tr.group th span { position: sticky; left: 6px; }
.matrix td.predicate { background: #e7effb; max-width: 26em;
  font-family: "DejaVu Sans Mono", monospace; font-size: 11px; }
.matrix tr.rule:target th, .matrix tr.rule:target td { background: #fff0b8; }
.filter { margin: 0 0 8px; }
.filter button { font: inherit; font-size: 13px; border: 1px solid #b8c2d0;
  background: #fff; border-radius: 4px; padding: 2px 10px; margin-right: 4px;
  cursor: pointer; }
.filter button[aria-pressed="true"] { background: #1f2a3a; color: #fff;
  border-color: #1f2a3a; }
.deliver-set { background: #fff; border: 1px solid #cfd6e0;
  border-left: 5px solid #6b7480; border-radius: 4px; padding: 8px 14px 10px;
  margin: 0 0 10px; }
.deliver-set[data-outcome="clean"] { border-left-color: #2e7d32; }
.deliver-set[data-outcome="resolved"] { border-left-color: #1565c0; }
.deliver-set[data-outcome="left"] { border-left-color: #b45309; }
.deliver-set[data-outcome="unresolvable"] { border-left-color: #b71c1c; }
.deliver-set p { margin: 2px 0; }
.deliver-set .note { margin: 0 0 4px; color: #3d4756; }
.columns { display: grid; gap: 18px;
  grid-template-columns: minmax(0, 3fr) minmax(0, 2fr); }
ul { margin: 2px 0; padding-left: 20px; }
ul.held { list-style: none; padding-left: 0; margin: 0 0 4px; }
ul.held li { display: inline-block; margin-right: 12px; }
.description { color: #3d4756; }
.type { color: #5a6576; font-size: 12px; }
ul.settings { list-style: none; padding: 0; margin: 0; display: flex;
  flex-wrap: wrap; gap: 3px 5px; }
ul.settings li { background: #eef1f5; border-radius: 3px; padding: 0 5px; }
ul.settings .attribute { color: #5a6576; }
.changes { font-size: 12px; margin-bottom: 2px; }
.changes th, .changes td { text-align: left; padding: 1px 14px 1px 0;
  border-bottom: 1px solid #edf0f4; }
.changes td { background: #fff6d6; }
.checked { margin: 2px 0 0; font-size: 12px; color: #5a6576; }
.findings, .tests { background: #fff; border: 1px solid #cfd6e0;
  font-size: 13px; }
.findings th, .findings td, .tests th, .tests td { text-align: left;
  vertical-align: top; padding: 3px 10px; border-bottom: 1px solid #e4e8ee; }
.findings thead th, .tests thead th { background: #e9edf3; }
.severity-error .severity { color: #b71c1c; font-weight: 600; }
.severity-warning .severity { color: #b45309; font-weight: 600; }
.reports li { color: #b71c1c; }
[hidden] { display: none !important; }
)css";

// Pressing a button marks it alone as pressed and hides the sets whose data-outcome differs from
// the button's; "all" hides none. The comparison is by exact text, so the values deliverSets()
// writes on buttons and articles must stay equal to each other.
constexpr std::string_view kScript = R"js(
(() => {
  const buttons = document.querySelectorAll('.filter button');
  for (const button of buttons) {
    button.addEventListener('click', () => {
      const outcome = button.dataset.outcome;
      for (const other of buttons) {
        other.setAttribute('aria-pressed', String(other === button));
      }
      for (const set of document.querySelectorAll('.deliver-set')) {
        set.hidden = outcome !== 'all' && set.dataset.outcome !== outcome;
      }
    });
  }
})();
)js";

// The outcomes a deliver set can have, in the order the page counts them;
// they name CSS classes, so only these are used as such.
constexpr std::string_view kOutcomes[] = {"clean", "contradictions", "resolved",
                                          "left", "unresolvable"};

// A function-local static, so that At() can return a reference to null that stays valid after the
// call.
const Json& Null() {
  static const Json kNull;
  return kNull;
}

// `json[key]`, or null when `json` is no object or has no such member.
const Json& At(const Json& json, const char* key) {
  // Null is no object either, so calls can be nested without a check between them: when "lint" is
  // absent, At(At(report, "lint"), "summary") is null as well.
  if (!json.is_object()) {
    return Null();
  }
  // A lookup with find() adds nothing to the report. The reference returned points into the report
  // itself, so it holds only while the report lives unchanged.
  const auto it = json.find(key);
  return it != json.end() ? *it : Null();
}

// The elements of an array, or none.
const Json& Items(const Json& json) {
  // Static for the same reason as the null above: callers keep the reference and loop over it. An
  // object is no array here, so its members are not taken for elements.
  static const Json kEmpty = Json::array();
  return json.is_array() ? json : kEmpty;
}

// A scalar as people read it: a string as it is, null as "", others as JSON.
std::string Plain(const Json& json) {
  // The text comes back unescaped; whoever puts it into the page must escape it, which T and A do
  // in the same step. 12 gives "12" and true gives "true".
  if (json.is_string()) {
    return json.get<std::string>();
  }
  // The replace handler puts a substitute character for invalid UTF-8 inside a nested string,
  // where the default handler of dump() would throw and the whole page would be lost.
  return json.is_null()
             ? ""
             : json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// T is for the content of an element and A for a value between double quotes. They are not
// interchangeable: only A turns quotes into references, so T inside an attribute could end the
// value early.
std::string T(const Json& json) { return HtmlText(Plain(json)); }
std::string A(const Json& json) { return HtmlAttribute(Plain(json)); }

// A count, or 0 when `json` is none.
std::size_t Count(const Json& json) {
  // The sign is tested before the conversion to an unsigned type, where -3 would become a huge
  // count. So -3, 2.5 and "7" all give 0.
  return json.is_number_integer() && json.get<std::int64_t>() > 0
             ? json.get<std::size_t>()
             : 0;
}

// Only 1 takes the singular: 0 gives "0 rules", 1 gives "1 rule". Both words go into the page as
// they are, so callers pass fixed text.
std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The CSS class of an outcome, one of kOutcomes or "other".
std::string OutcomeClass(const Json& status) {
  for (const std::string_view outcome : kOutcomes) {
    if (status.is_string() && status.get<std::string>() == outcome) {
      return "outcome-" + std::string(outcome);
    }
  }
  // The style has no rule for this class, so an outcome outside the list keeps the grey background
  // of .outcome.
  return "outcome-other";
}

// The anchor of the rule a pointer names ("/contradictions/12" or a place
// inside it), when it is one of the `rules` rows.
std::optional<std::string> RuleAnchor(const Json& pointer, std::size_t rules) {
  // With 20 rules, "/contradictions/12/predicates/0" has its digits from position 16; the loop
  // reads 12 and stops at position 18 on the slash, which gives "rule-12". With 12 rules or fewer
  // the same pointer gives no anchor, since the last row would be 11.
  constexpr std::string_view kPrefix = "/contradictions/";
  if (!pointer.is_string()) {
    return std::nullopt;
  }
  const std::string& text = pointer.get_ref<const std::string&>();
  if (text.rfind(kPrefix, 0) != 0) {
    return std::nullopt;
  }
  std::size_t end = kPrefix.size();
  std::size_t index = 0;
  // At most nine digits are read, so the index stays below 1,000,000,000 and cannot overflow. A
  // tenth digit is then found where a slash or the end must be, and the pointer is refused below.
  while (end < text.size() && text[end] >= '0' && text[end] <= '9' &&
         end - kPrefix.size() < 9) {
    index = index * 10 + static_cast<std::size_t>(text[end] - '0');
    ++end;
  }
  // Three cases name no row: no digit after the prefix, something other than a slash after the
  // digits ("/contradictions/12x"), and an index past the last rule. A link to such a row would
  // lead nowhere.
  if (end == kPrefix.size() || (end < text.size() && text[end] != '/') ||
      index >= rules) {
    return std::nullopt;
  }
  return "rule-" + std::to_string(index);
}

// A predicate as the matrix shows it: "ONE, TWO" or "301–450, 460".
std::string PredicateText(const Json& predicate) {
  std::string text;
  // Symbols and ranges go through the same helper, so the separator is right also between the last
  // symbol and the first range, and none stands before the first piece.
  const auto add = [&text](const std::string& piece) {
    text += (text.empty() ? "" : ", ") + piece;
  };
  for (const Json& symbol : Items(At(predicate, "symbols"))) {
    add(Plain(symbol));
  }
  for (const Json& range : Items(At(predicate, "ranges"))) {
    // The first and last elements are the bounds, so [460] and [460, 460] both show as "460",
    // while [301, 450] shows as "301–450". The bounds are compared as text, after Plain.
    const std::string lower =
        Plain(range.is_array() && !range.empty() ? range.front() : Null());
    const std::string upper =
        Plain(range.is_array() && !range.empty() ? range.back() : Null());
    add(lower == upper ? lower : lower + "\u2013" + upper);
  }
  return text;
}

// What a change starts from: the set's value, "(queried)" or "(not set)".
std::string FromText(const Json& change) {
  // The queried mark is looked at first, so it wins over a "from" value given beside it. Comparing
  // with true accepts only the JSON boolean; an absent member is null and does not match.
  if (At(change, "queried") == true) {
    return "(queried)";
  }
  return At(change, "from").is_null() ? "(not set)" : Plain(At(change, "from"));
}

// "staple ONE → NONE", "output_location (queried) → STAPLER_1_TRAY".
std::string ChangeHtml(const Json& change) {
  // The result is finished markup with its values already escaped. Callers must append it as it
  // is; escaping it again would show the tags as text.
  return "<span class=\"attribute\">" + T(At(change, "attribute")) +
         "</span> <span class=\"value\">" + HtmlText(FromText(change)) +
         "</span> \u2192 <span class=\"value\">" + T(At(change, "to")) +
         "</span>";
}

// Builds one page from one report. The section methods append to out_ and so must run in page
// order, while the helpers that return strings leave out_ alone. The object serves for a single
// render(), which moves the text out.
class Page {
 public:
  // Counts the rules and indexes the deliver sets before anything is written, because the tests
  // section links to sets that come later in the page.
  explicit Page(const Json& report)
      : report_(report),
        rules_(Items(At(At(report, "rule_set"), "contradictions")).size()) {
    std::size_t index = 0;
    for (const Json& set : Items(At(report, "deliver_sets"))) {
      const Json& name = At(set, "name");
      if (name.is_string()) {
        // emplace keeps the entry that is there, so when two sets share a name, links go to the
        // first of them.
        sets_.emplace(name.get<std::string>(), index);
      }
      // The index advances also for a set without a string name. It has to equal the position
      // deliverSets() uses for the id, or the links after such a set would be off by one.
      ++index;
    }
  }

  // Writes the head, the sections and the script, then gives the text away. A std::runtime_error
  // from CspHashSource passes through to the caller, and no page is returned.
  std::string render() {
    out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n";
    out_ += "<meta charset=\"utf-8\">\n";
    // The policy must stand before the style element, since a policy in a meta element does not
    // cover what precedes it. With default-src 'none', whatever is not listed, such as images or
    // fonts from elsewhere, is not loaded.
    out_ +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
        "'none'; style-src " +
        CspHashSource(kStyle) + "; script-src " + CspHashSource(kScript) +
        "; base-uri 'none'; form-action 'none'\">\n";
    out_ +=
        "<meta name=\"viewport\" content=\"width=device-width, "
        "initial-scale=1\">\n";
    out_ += "<title>" + HtmlText(title()) + "</title>\n";
    // The hash covers every character between the tags. Even a line break added here, but not to
    // the hashed constant, would make the browser refuse the style; the same goes for the script
    // below.
    out_ += "<style>" + std::string(kStyle) + "</style>\n";
    out_ += "</head>\n<body>\n";
    header();
    out_ += "<main>\n";
    tests();
    matrix();
    deliverSets();
    lint();
    out_ += "</main>\n";
    // The script stands after the sections because it looks up the filter buttons as soon as it
    // runs; in the head it would find none.
    out_ += "<script>" + std::string(kScript) + "</script>\n";
    out_ += "</body>\n</html>\n";
    return std::move(out_);
  }

 private:
  // Falls back to the file when the rule set has no name or an empty one. The text is raw and
  // render() escapes it.
  std::string title() const {
    const std::string name = Plain(At(At(report_, "rules"), "name"));
    return (name.empty() ? Plain(At(At(report_, "rules"), "file")) : name) +
           " \u2014 rule set report";
  }

  // A link to the rule row `pointer` names, with `label` as its text; the
  // label alone when the pointer names no row.
  std::string ruleLink(const Json& label, const Json& pointer) const {
    // The anchor is made of a fixed word and digits only, so it needs no escaping in the href. The
    // result is markup, ready to append.
    if (const std::optional<std::string> anchor = RuleAnchor(pointer, rules_)) {
      return "<a class=\"rule-link\" href=\"#" + *anchor + "\">" + T(label) +
             "</a>";
    }
    return "<span class=\"rule-link\">" + T(label) +
           "</span> <span class=\"muted\">(not in the rule set)</span>";
  }

  // Shows the counts the report states in "rules" and "summary" rather than counting the arrays
  // again, so the numbers here are as good as those members.
  void header() {
    const Json& rules = At(report_, "rules");
    const Json& job = At(report_, "job");
    const Json& summary = At(report_, "summary");
    const std::string name = Plain(At(rules, "name"));
    out_ +=
        "<header>\n<h1>" +
        HtmlText(name.empty() ? "Rule set " + Plain(At(rules, "file")) : name) +
        "</h1>\n";
    out_ += "<p>Rules <span class=\"file\">" + T(At(rules, "file")) +
            "</span> \u00b7 job <span class=\"file\">" + T(At(job, "file")) +
            "</span></p>\n";
    out_ += "<ul class=\"counts\">\n";
    out_ += "<li>" +
            Plural(Count(At(rules, "contradictions")), "rule", "rules") +
            " over " +
            Plural(Count(At(rules, "attributes")), "declared attribute",
                   "declared attributes") +
            "</li>\n";
    out_ += "<li>" +
            Plural(Count(At(summary, "deliver_sets")), "deliver set",
                   "deliver sets") +
            "</li>\n";
    // Outcomes that did not occur are left out, so a report with 3 clean and 1 resolved shows two
    // badges, in the order of kOutcomes.
    for (const std::string_view outcome : kOutcomes) {
      const std::size_t n = Count(At(summary, std::string(outcome).c_str()));
      if (n > 0) {
        out_ += "<li>" + std::to_string(n) + " <span class=\"outcome " +
                OutcomeClass(Json(outcome)) + "\">" +
                HtmlText(std::string(outcome)) + "</span></li>\n";
      }
    }
    const Json& lint = At(At(report_, "lint"), "summary");
    out_ +=
        "<li>lint: " + Plural(Count(At(lint, "errors")), "error", "errors") +
        ", " + Plural(Count(At(lint, "warnings")), "warning", "warnings") +
        "</li>\n";
    out_ += "</ul>\n<nav>";
    // The link follows the same test as tests(), which writes no section when it fails; otherwise
    // the link would have no target.
    if (hasTests()) {
      out_ += "<a href=\"#tests\">Tests</a>";
    }
    out_ +=
        "<a href=\"#rules\">Rules</a><a href=\"#deliver-sets\">Deliver sets"
        "</a><a href=\"#lint\">Lint</a></nav>\n";
    reports(At(report_, "fatal_reports"));
    out_ += "</header>\n";
  }

  // Decides for both the navigation and the section itself. An object whose "deliver_sets" is
  // absent, empty or no array counts as having no tests.
  bool hasTests() const {
    const Json& tests = At(report_, "tests");
    return tests.is_object() && !Items(At(tests, "deliver_sets")).empty();
  }

  // An expectation or what came: "outcome resolved; contradictions a, b;
  // values staple=NONE".
  static std::string ExpectationHtml(const Json& expectation) {
    // An expectation that is no object is shown as a plain value, and an absent one as an empty
    // cell.
    if (!expectation.is_object()) {
      return T(expectation);
    }
    std::string html;
    // One line per member, whatever its key. {"outcome": "resolved", "values": {"staple": "NONE"}}
    // gives the lines "outcome resolved" and "values staple=NONE". The text is put together raw
    // and escaped once at the end, keys included.
    for (const auto& [key, value] : expectation.items()) {
      std::string text;
      if (value.is_array()) {
        for (const Json& item : value) {
          text += (text.empty() ? "" : ", ") + Plain(item);
        }
      } else if (value.is_object()) {
        for (const auto& [attribute, setting] : value.items()) {
          text += (text.empty() ? "" : ", ") + attribute + "=" + Plain(setting);
        }
      } else {
        text = Plain(value);
      }
      html += "<div><span class=\"muted\">" + HtmlText(key) +
              "</span> <span class=\"value\">" + HtmlText(text) +
              "</span></div>";
    }
    return html;
  }

  // The expectation results: nothing when the job has none.
  void tests() {
    if (!hasTests()) {
      return;
    }
    const Json& tests = At(report_, "tests");
    const Json& entries = At(tests, "deliver_sets");
    std::size_t passed = 0;
    for (const Json& entry : Items(entries)) {
      // Only a boolean true counts as passed; an entry without the member is counted and shown as
      // failed.
      passed += At(entry, "passed") == true ? 1 : 0;
    }
    // hasTests() has made sure that the entries are a non-empty array, so size() is the number of
    // tests and cannot be less than passed. With 5 entries and 3 passed this reads "3 expectations
    // met, 2 failed".
    out_ += "<section id=\"tests\">\n<h2>Tests</h2>\n<p>" +
            Plural(passed, "expectation met", "expectations met") + ", " +
            Plural(entries.size() - passed, "failed", "failed") + "</p>\n";
    out_ +=
        "<table class=\"tests\"><thead><tr><th>deliver set</th><th>result"
        "</th><th>expected</th><th>came</th><th>what differs</th></tr>"
        "</thead>\n<tbody>\n";
    for (const Json& entry : Items(entries)) {
      const bool ok = At(entry, "passed") == true;
      const Json& name = At(entry, "name");
      out_ += std::string("<tr class=\"test ") + (ok ? "passed" : "failed") +
              "\"><td>";
      // The name must be a string before get<std::string>() is called, which throws on other
      // kinds. A name no deliver set has is shown without a link.
      const auto set =
          name.is_string() ? sets_.find(name.get<std::string>()) : sets_.end();
      if (set != sets_.end()) {
        out_ += "<a href=\"#set-" + std::to_string(set->second) + "\">" +
                T(name) + "</a>";
      } else {
        out_ += T(name);
      }
      out_ += std::string("</td><td><span class=\"outcome\">") +
              (ok ? "passed" : "failed") + "</span></td><td>" +
              ExpectationHtml(At(entry, "expected")) + "</td><td>" +
              ExpectationHtml(At(entry, "actual")) + "</td><td>";
      for (const Json& failure : Items(At(entry, "failures"))) {
        out_ += "<div>" + T(failure) + "</div>";
      }
      out_ += "</td></tr>\n";
    }
    out_ += "</tbody></table>\n</section>\n";
  }

  // Writes one row per rule and one column per tested attribute. The columns are settled first, as
  // the header and each row must go through them in the same order.
  void matrix() {
    const Json& ruleSet = At(report_, "rule_set");
    const Json& rules = Items(At(ruleSet, "contradictions"));
    // The columns: the attributes some rule tests, the most tested first
    // (in declaration order among equals), so that the cells gather on the
    // left.
    std::map<std::string, std::size_t> tests;
    for (const Json& rule : rules) {
      // A set per rule, so that a rule with two predicates on one attribute counts once for it:
      // the number is of rules, not of predicates.
      std::set<std::string> attributes;
      for (const Json& p : Items(At(rule, "predicates"))) {
        attributes.insert(Plain(At(p, "attribute")));
      }
      for (const std::string& attribute : attributes) {
        ++tests[attribute];
      }
    }
    std::vector<std::string> columns;
    // Declared attributes come first, in their order; those no rule tests get no column, and a
    // repeated declaration adds no second one.
    for (const Json& decl : Items(At(ruleSet, "attributes"))) {
      const std::string name = Plain(At(decl, "name"));
      if (tests.contains(name) &&
          std::find(columns.begin(), columns.end(), name) == columns.end()) {
        columns.push_back(name);
      }
    }
    // Attributes that are tested but not declared follow, in the alphabetical order of the map.
    // Without this step their predicates would be missing from the table.
    for (const auto& [name, count] : tests) {
      if (std::find(columns.begin(), columns.end(), name) == columns.end()) {
        columns.push_back(name);
      }
    }
    // The sort must be stable to keep the order built above among equals. With staple, tray and
    // media declared and tested by 2, 5 and 2 rules, the columns are tray, staple, media.
    std::stable_sort(columns.begin(), columns.end(),
                     [&tests](const std::string& a, const std::string& b) {
                       // Each column is a key of the map already, so the lookup inserts nothing
                       // while sorting.
                       return tests[a] > tests[b];
                     });

    // Groups the rules by type without moving them: the lists hold indices into the array,
    // ascending within a group. Types are compared as text, so "10" comes before "2", and a rule
    // without a type joins group "0".
    std::map<std::string, std::vector<std::size_t>> byType;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const Json& type = At(rules[i], "type");
      byType[type.is_null() ? "0" : Plain(type)].push_back(i);
    }

    out_ +=
        "<section id=\"rules\">\n<h2>Rules by the attributes they test"
        "</h2>\n<p class=\"muted\">" +
        Plural(rules.size(), "rule", "rules") + " over " +
        Plural(columns.size(), "tested attribute", "tested attributes") +
        "; a cell shows the values for which the rule's predicate on "
        "that attribute holds.</p>\n";
    out_ +=
        "<div class=\"scroll\"><table class=\"matrix\">\n<thead><tr>"
        "<th class=\"corner\" scope=\"col\">rule</th>";
    for (const std::string& column : columns) {
      out_ += "<th class=\"attribute\" scope=\"col\"><span>" +
              HtmlText(column) + "</span></th>";
    }
    out_ += "</tr></thead>\n";
    for (const auto& [type, indices] : byType) {
      // The group heading spans the attribute columns and the label column, hence the 1 added.
      out_ += "<tbody>\n<tr class=\"group\"><th scope=\"rowgroup\" colspan=\"" +
              std::to_string(columns.size() + 1) + "\"><span>Type " +
              HtmlText(type) + " \u00b7 " +
              Plural(indices.size(), "rule", "rules") + "</span></th></tr>\n";
      for (const std::size_t i : indices) {
        const Json& rule = rules[i];
        // The id uses the rule's index in the array, not its place in the grouped table, because
        // RuleAnchor() takes its number from a pointer into that array. Numbering the rows as
        // written would send links to other rules.
        out_ += "<tr class=\"rule\" id=\"rule-" + std::to_string(i) +
                "\"><th class=\"label\" scope=\"row\" title=\"" +
                A(At(rule, "description")) + "\">" + T(At(rule, "label")) +
                "</th>";
        for (const std::string& column : columns) {
          std::string cell;
          // Predicates of one rule on the same attribute share a cell: "ONE, TWO" and "TWO, THREE"
          // become "ONE, TWO and TWO, THREE". The cell is collected raw and escaped once when it
          // is written.
          for (const Json& p : Items(At(rule, "predicates"))) {
            if (Plain(At(p, "attribute")) == column) {
              cell += (cell.empty() ? "" : " and ") + PredicateText(p);
            }
          }
          out_ += cell.empty()
                      ? "<td></td>"
                      : "<td class=\"predicate\">" + HtmlText(cell) + "</td>";
        }
        out_ += "</tr>\n";
      }
      out_ += "</tbody>\n";
    }
    out_ += "</table></div>\n</section>\n";
  }

  // Reported contradictions, each with the values that made it hold.
  void contradictions(const Json& list) {
    out_ += "<ul class=\"contradictions\">\n";
    for (const Json& c : Items(list)) {
      out_ += "<li>" + ruleLink(At(c, "label"), At(c, "rule")) +
              " <span class=\"type\">type " + T(At(c, "type")) + "</span>";
      if (!Plain(At(c, "description")).empty()) {
        out_ += " <span class=\"description\">" + T(At(c, "description")) +
                "</span>";
      }
      out_ += "\n<ul class=\"held\">";
      for (const Json& p : Items(At(c, "predicates"))) {
        out_ += "<li><span class=\"attribute\">" + T(At(p, "attribute")) +
                "</span> ";
        // The order of the tests matters: a queried attribute is shown as queried even when it has
        // a value, and only then does a null or absent value mean that it is not set.
        if (At(p, "queried") == true) {
          out_ += "<span class=\"muted\">is queried</span>";
        } else if (At(p, "value").is_null()) {
          out_ += "<span class=\"muted\">is not set</span>";
        } else {
          out_ += "= <span class=\"value\">" + T(At(p, "value")) + "</span>";
        }
        out_ += "</li>";
      }
      out_ += "</ul></li>\n";
    }
    out_ += "</ul>\n";
  }

  // The set's settings as the job gives them, the queried ones marked.
  void settings(const Json& set) {
    std::map<std::string, std::string> values;
    if (At(set, "settings").is_object()) {
      for (const auto& [name, value] : At(set, "settings").items()) {
        values[name] = Plain(value);
      }
    }
    for (const Json& name : Items(At(set, "queried"))) {
      // The lookup adds an entry when the queried attribute has no setting. Then the text is
      // "(queried)"; with a setting ONE it becomes "ONE (queried)".
      std::string& value = values[Plain(name)];
      value += value.empty() ? "(queried)" : " (queried)";
    }
    out_ += "<ul class=\"settings\">";
    for (const auto& [name, value] : values) {
      out_ += "<li><span class=\"attribute\">" + HtmlText(name) +
              "</span> <span class=\"value\">" + HtmlText(value) +
              "</span></li>";
    }
    out_ += "</ul>\n";
  }

  // What the resolution changes, before and after, and the set checked
  // again with the changes applied.
  void changes(const Json& set) {
    const Json& changes = Items(At(set, "changes"));
    // Without changes there is no table, and no line about the second check either.
    if (changes.empty()) {
      return;
    }
    out_ +=
        "<h4>Changes</h4>\n<table class=\"changes\"><thead><tr><th>"
        "attribute</th><th>before</th><th>after</th></tr></thead><tbody>\n";
    for (const Json& change : changes) {
      out_ += "<tr><td class=\"attribute\">" + T(At(change, "attribute")) +
              "</td><td class=\"value\">" + HtmlText(FromText(change)) +
              "</td><td class=\"value\">" + T(At(change, "to")) +
              "</td></tr>\n";
    }
    out_ += "</tbody></table>\n";
    const Json& left = At(At(set, "after"), "contradictions");
    // The verb is part of the words passed to Plural, so one contradiction reads "1 contradiction
    // is left." and two read "2 contradictions are left."
    out_ += Items(left).empty()
                ? "<p class=\"checked\">Checked again after the changes: "
                  "clean.</p>\n"
                : "<p class=\"checked\">Checked again after the changes: " +
                      Plural(Items(left).size(), "contradiction is",
                             "contradictions are") +
                      " left.</p>\n";
  }

  // Writes up to four parts, each depending only on its own data: what undoing each change brings
  // back, what is left, why there is no resolution, and a note on an unfinished search. A set with
  // none of these adds nothing.
  void explanation(const Json& set) {
    const Json& undo = Items(At(set, "undo"));
    const Json& core = Items(At(set, "core"));
    if (!undo.empty()) {
      out_ += "<h4>Why each change</h4>\n<ul class=\"undo\">\n";
      for (const Json& step : undo) {
        std::string changes;
        // A step may undo several changes together; they are joined into one sentence, and the
        // rules that come back are joined the same way. Both strings hold finished markup and are
        // not escaped again.
        for (const Json& change : Items(At(step, "changes"))) {
          changes += (changes.empty() ? "" : ", ") + ChangeHtml(change);
        }
        std::string back;
        for (const Json& rule : Items(At(step, "brings_back"))) {
          back += (back.empty() ? "" : ", ") +
                  ruleLink(At(rule, "label"), At(rule, "rule"));
        }
        out_ += "<li>undoing " + changes + " alone brings back " +
                (back.empty() ? "nothing" : back) + "</li>\n";
      }
      out_ += "</ul>\n";
    }
    const Json& left = At(At(set, "after"), "contradictions");
    if (!Items(left).empty()) {
      out_ += "<h4>Left after the resolution</h4>\n";
      contradictions(left);
    }
    if (!core.empty()) {
      out_ +=
          "<h4>Why no resolution</h4>\n<p>The resolve defaults cannot resolve "
          "these rules together, and none of them can be left out:</p>\n"
          "<ul class=\"core\">\n";
      for (const Json& rule : core) {
        out_ += "<li>" + ruleLink(At(rule, "label"), At(rule, "rule"));
        if (!Plain(At(rule, "description")).empty()) {
          out_ += " <span class=\"description\">" + T(At(rule, "description")) +
                  "</span>";
        }
        out_ += "</li>\n";
      }
      out_ += "</ul>\n";
    }
    const Json& search = At(set, "search");
    // Only an explicit false brings the note. When the set has no "search", the member is null,
    // which does not equal false.
    if (At(search, "finished") == false) {
      out_ +=
          "<p class=\"muted\">The catalog's search stopped at its budget "
          "of " +
          T(At(search, "nodes")) +
          " nodes: this resolution may not be the cheapest.</p>\n";
    }
  }

  // Shared by the header, each deliver set and the lint section. An empty or absent list writes
  // nothing, so no heading stands without entries.
  void reports(const Json& list) {
    if (Items(list).empty()) {
      return;
    }
    out_ += "<h4>Fatal reports</h4>\n<ul class=\"reports\">\n";
    for (const Json& report : Items(list)) {
      out_ += "<li>" + T(At(report, "text")) + " <span class=\"muted\">" +
              T(At(report, "function")) + "</span></li>\n";
    }
    out_ += "</ul>\n";
  }

  // Writes the filter and then one article per set. The script finds both by their classes and
  // data-outcome attributes, so these names must change together with it.
  void deliverSets() {
    const Json& sets = Items(At(report_, "deliver_sets"));
    out_ += "<section id=\"deliver-sets\">\n<h2>Deliver sets</h2>\n";
    out_ +=
        "<p class=\"filter\" role=\"group\" aria-label=\"show\">"
        "<button type=\"button\" data-outcome=\"all\" "
        "aria-pressed=\"true\">all " +
        std::to_string(sets.size()) + "</button>";
    const Json& summary = At(report_, "summary");
    // A button appears only for an outcome the summary counts at least once, so pressing one does
    // not offer an outcome reported as absent. The number on "all" is the length of the array
    // instead.
    for (const std::string_view outcome : kOutcomes) {
      const std::size_t n = Count(At(summary, std::string(outcome).c_str()));
      if (n > 0) {
        out_ += "<button type=\"button\" data-outcome=\"" +
                HtmlAttribute(outcome) + "\" aria-pressed=\"false\">" +
                HtmlText(outcome) + " " + std::to_string(n) + "</button>";
      }
    }
    out_ += "</p>\n";
    for (std::size_t k = 0; k < sets.size(); ++k) {
      const Json& set = sets[k];
      const Json& status = At(set, "status");
      // The position k in the id matches the index the constructor stored for the name.
      // data-outcome carries the status itself for the filter, while the class goes through
      // OutcomeClass(), so a status outside the list is still shown but only the "all" button
      // selects it.
      out_ += "<article class=\"deliver-set\" id=\"set-" + std::to_string(k) +
              "\" data-outcome=\"" + A(status) +
              "\">\n<h3><span class=\"name\">" + T(At(set, "name")) +
              "</span> <span class=\"outcome " + OutcomeClass(status) + "\">" +
              T(status) + "</span></h3>\n";
      if (!Plain(At(set, "note")).empty()) {
        out_ += "<p class=\"note\">" + T(At(set, "note")) + "</p>\n";
      }
      // The left column tells what holds and why, the right one what changes and the settings.
      out_ += "<div class=\"columns\"><div>\n<h4>Contradictions</h4>\n";
      if (Items(At(set, "contradictions")).empty()) {
        out_ += "<p class=\"muted\">none: no rule holds</p>\n";
      } else {
        contradictions(At(set, "contradictions"));
      }
      explanation(set);
      reports(At(set, "fatal_reports"));
      out_ += "</div><div>\n";
      changes(set);
      out_ += "<h4>Settings</h4>\n";
      settings(set);
      out_ += "</div></div>\n</article>\n";
    }
    out_ += "</section>\n";
  }

  // The counts come from the lint summary and the rows from the findings, so the counts are shown
  // even when there is no table.
  void lint() {
    const Json& lint = At(report_, "lint");
    const Json& findings = Items(At(lint, "findings"));
    const Json& summary = At(lint, "summary");
    out_ += "<section id=\"lint\">\n<h2>Lint</h2>\n<p>" +
            Plural(Count(At(summary, "errors")), "error", "errors") + ", " +
            Plural(Count(At(summary, "warnings")), "warning", "warnings") +
            "</p>\n";
    if (!findings.empty()) {
      out_ +=
          "<table class=\"findings\"><thead><tr><th>severity</th><th>check"
          "</th><th>place</th><th>message</th></tr></thead>\n<tbody>\n";
      for (const Json& d : findings) {
        const std::string severity = Plain(At(d, "severity"));
        std::string place = Plain(At(d, "file"));
        for (const char* key : {"line", "column"}) {
          if (At(d, key).is_number()) {
            place += ":" + Plain(At(d, key));
          }
        }
        const Json& pointer = At(d, "pointer");
        // An empty pointer names the whole document in JSON Pointer, hence "(top level)"; an
        // absent one is shown the same way.
        std::string where =
            HtmlText(place) + " <span class=\"value\">" +
            HtmlText(Plain(pointer).empty() ? "(top level)" : Plain(pointer)) +
            "</span>";
        // A finding about a rule, or a place inside one, links to its row in the matrix; others
        // stay plain text. The link wraps text that is already escaped.
        if (const std::optional<std::string> anchor =
                RuleAnchor(pointer, rules_)) {
          where = "<a href=\"#" + *anchor + "\">" + where + "</a>";
        }
        // The class is chosen from two fixed names, so a severity other than "error" is coloured
        // as a warning while its own text is still shown.
        out_ += "<tr class=\"finding severity-" +
                std::string(severity == "error" ? "error" : "warning") +
                "\"><td class=\"severity\">" + HtmlText(severity) +
                "</td><td class=\"check\">" + T(At(d, "check")) +
                "</td><td class=\"place\">" + where +
                "</td><td class=\"message\">" + T(At(d, "message")) +
                "</td></tr>\n";
      }
      out_ += "</tbody></table>\n";
    }
    reports(At(lint, "fatal_reports"));
    out_ += "</section>\n";
  }

  // Held by reference, not copied: the report must outlive the page and stay unchanged while it is
  // rendered.
  const Json& report_;
  // The number of rows matrix() writes, and so the limit below which RuleAnchor() accepts an
  // index.
  std::size_t rules_;
  std::map<std::string, std::size_t> sets_;  // deliver set name to index
  // Grows as the sections are written; render() moves it out, so its content is not to be relied
  // on afterwards.
  std::string out_;
};

}  // namespace

// The Page lives only for this expression, so the report is needed no longer than the call and
// nothing carries over from one report to the next.
std::string HtmlReport(const Json& report) { return Page(report).render(); }

}  // namespace kelv::workbench
