/*
 * Turns what a session says about one deliver set into JSON. A DeliverSetEntry becomes Records,
 * the session checks or resolves them, and a RuleMatcher ties a reported contradiction to a rule
 * of the file where it can. The check, resolve and explain entries share header() and
 * contradictions(); undo() and core() ask further questions about changed copies of the set or
 * about fewer rules. The host's pending fatal reports are shared state: takeReports() hands them
 * over, so an entry takes them after its last question to the session, and Resolve() takes those
 * of its own calls.
 */
#include "examine.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "brel_reports.h"
#include "iface/brel/reference/catalog.h"
#include "irreducible.h"
#include "open_values.h"
#include "writer.h"

namespace kelv::workbench {
namespace {

namespace log = ::kelv::iface::log;

// The module's report for a deliver set it found no resolution for.
constexpr std::string_view kUnresolved = dorvani::brel::kUnresolvedReport;

Json ValueOrNull(const std::map<std::string, Value>& settings,
                 const std::string& name) {
  const auto it = settings.find(name);
  return it != settings.end() ? ToJson(it->second) : Json(nullptr);
}

// A change of a resolution: {"attribute", "from" (null when it was not
// set), "queried", "to"}.
Json ChangeJson(const DeliverSetEntry& given, const std::string& name,
                const Value& to) {
  Json change = Json::object();
  change["attribute"] = name;
  change["from"] = ValueOrNull(given.settings, name);
  change["queried"] = given.queried.contains(name);
  change["to"] = ToJson(to);
  return change;
}

// The model of `given` after `result`: its settings replaced and added to,
// the chosen attributes no longer queried.
DeliverSetEntry Applied(const DeliverSetEntry& given,
                        const ch::DeliverSet& result) {
  DeliverSetEntry after = given;
  for (auto& [name, value] : SettingsOf(result)) {
    after.settings[name] = value;
    // A chosen attribute now has a value, so its mark must go; for one that was not queried the
    // erase does nothing.
    after.queried.erase(name);
  }
  return after;
}

// The changes of a resolution that are undone together: each attribute on
// its own, but the media size's width and height as one.
std::vector<std::vector<std::string>> ChangeGroups(
    const ch::DeliverSet& result) {
  // The media group is built aside and goes last. A result that sets media_height, media_width and
  // one other attribute gives two groups: the other attribute alone, then the pair. A result with
  // just one of the two media attributes gives a media group of one name.
  std::vector<std::vector<std::string>> groups;
  std::vector<std::string> media;
  for (const auto& [name, value] : SettingsOf(result)) {
    if (name == "media_width" || name == "media_height") {
      media.push_back(name);
    } else {
      groups.push_back({name});
    }
  }
  if (!media.empty()) {
    groups.push_back(media);
  }
  return groups;
}

// {"label", "rule"}: a reported rule and its place in the file.
Json RuleJson(const RuleSet& rules, const ReportedRule& reported) {
  Json rule = Json::object();
  rule["label"] = reported.label;
  // `reported.rule` is an index into rules.contradictions; a report that could not be matched has
  // none, and its "rule" is null while the label still names it.
  rule["rule"] = reported.rule
                     ? Json(rules.contradictions[*reported.rule].pointer)
                     : Json(nullptr);
  return rule;
}

Json RulesJson(const RuleSet& rules, const std::vector<ReportedRule>& list) {
  Json json = Json::array();
  for (const ReportedRule& reported : list) {
    json.push_back(RuleJson(rules, reported));
  }
  return json;
}

}  // namespace

const char* StatusName(Resolution::Status status) {
  return OutcomeName(status);
}

Resolution Resolve(Host& host, ch::IServerSession& session,
                   const Records& records) {
  Resolution r;
  // Filled before the first check, so that `after` is the unchanged set on the two early returns
  // below.
  r.after = records;
  r.before = session.getContradictions(records.deliverSet, records.queried);
  if (r.before.empty()) {
    r.reports = host.takeReports();
    return r;
  }
  r.result = session.resolveContradictions(records.deliverSet, records.queried);
  // Read on this thread, right after the call: it tells about that search.
  r.outcome = iface::brel::LastResolveOutcome();
  r.reports = host.takeReports();
  // The entry's text has to equal the module's report in full; whether the search ended early
  // plays no part in the status.
  const bool reported =
      std::any_of(r.reports.begin(), r.reports.end(),
                  [](const log::Entry& e) { return e.text == kUnresolved; });
  if (reported) {
    r.status = Resolution::Status::kUnresolvable;
    // Nothing was applied, so the contradictions found at first are the ones left, and no second
    // check is needed.
    r.left = r.before;
    return r;
  }
  // Changes `r.after` in place, both its settings and its queried marks, so it must come before
  // the check that fills `left`.
  ch::ApplyResolution(r.result, r.after.deliverSet, r.after.queried);
  r.left = session.getContradictions(r.after.deliverSet, r.after.queried);
  // The second check can make reports too; they go behind those of the first check and the search,
  // so the list stays in the order of the calls.
  std::vector<log::Entry> more = host.takeReports();
  r.reports.insert(r.reports.end(), more.begin(), more.end());
  r.status = r.left.empty() ? Resolution::Status::kResolved
                            : Resolution::Status::kLeft;
  return r;
}

Examiner::Examiner(Host& host, const RuleSet& rules,
                   const std::vector<ValueWarning>& warnings)
    : host_(host), rules_(rules), matcher_(rules) {
  // Grouped by the deliver set's pointer, the key header() and withWarnings() look up; within a
  // set the warnings keep their order.
  for (const ValueWarning& w : warnings) {
    warnings_[w.deliverSet].push_back(w);
  }
}

Json Examiner::contradictions(const std::vector<ch::Contradiction>& found,
                              const Records& records) const {
  const std::map<std::string, Value> settings = SettingsOf(records.deliverSet);
  const std::vector<std::string> queriedList = QueriedOf(records.queried);
  const std::set<std::string> queried(queriedList.begin(), queriedList.end());
  // The queried mark goes before the setting: a queried attribute is shown without a value even if
  // it has one. One that is neither queried nor set gets a null value.
  auto predicate = [&](const std::string& attribute) {
    Json p = Json::object();
    p["attribute"] = attribute;
    if (queried.contains(attribute)) {
      p["queried"] = true;
    } else {
      p["value"] = ValueOrNull(settings, attribute);
    }
    return p;
  };
  Json list = Json::array();
  // `from` is the index after the last rule matched. If a contradiction matches rule 2, the next
  // match starts from 3, so two reports that look alike are not both tied to rule 2. A report
  // without a match leaves `from` where it was.
  std::size_t from = 0;
  for (const ch::Contradiction& c : found) {
    Json entry = Json::object();
    entry["label"] = c.getLabel();
    entry["type"] = static_cast<int>(c.getType());
    Json predicates = Json::array();
    if (const std::optional<std::size_t> i = matcher_.match(c, from)) {
      const ContradictionDecl& decl = rules_.contradictions[*i];
      entry["rule"] = decl.pointer;
      entry["description"] = decl.description;
      for (const PredicateDecl& p : decl.predicates) {
        predicates.push_back(predicate(p.attribute));
      }
      from = *i + 1;
    } else {
      // Not one of the file's rules as written; name what the report holds.
      entry["rule"] = nullptr;
      // Without a rule there is no list of predicates to follow, so the vocabulary is walked
      // instead, and an attribute is named once if the report holds values for it.
      for (const AttributeInfo& info : Attributes()) {
        if (ReadValues(c.getValues(), info)) {
          predicates.push_back(predicate(std::string(info.name)));
        }
      }
    }
    entry["predicates"] = std::move(predicates);
    list.push_back(std::move(entry));
  }
  return list;
}

Json Examiner::header(const DeliverSetEntry& given) const {
  Json entry = Json::object();
  entry["name"] = given.name;
  if (!given.note.empty()) {
    entry["note"] = given.note;
  }
  // "warnings" is written even when it is empty, unlike "note", so readers of an entry can rely on
  // the key.
  Json warnings = Json::array();
  if (const auto it = warnings_.find(given.pointer); it != warnings_.end()) {
    for (const ValueWarning& w : it->second) {
      warnings.push_back(DiagnosticJson(w.diagnostic));
    }
  }
  entry["warnings"] = std::move(warnings);
  return entry;
}

Json Examiner::withWarnings(const DeliverSetEntry& given, Json list) const {
  const auto it = warnings_.find(given.pointer);
  if (it == warnings_.end()) {
    return list;
  }
  for (Json& c : list) {
    Json beside = Json::array();
    for (const ValueWarning& w : it->second) {
      // Warnings marked as `expectation` are not set beside a contradiction; header() still lists
      // them with the set.
      if (w.expectation) {
        continue;
      }
      const Json& predicates = c["predicates"];
      // Relies on each predicate having "attribute", which both branches of contradictions()
      // provide. One warning can stand beside several contradictions, and a contradiction without
      // any gets no "warnings" key.
      if (std::any_of(
              predicates.begin(), predicates.end(),
              [&w](const Json& p) { return p["attribute"] == w.attribute; })) {
        beside.push_back(DiagnosticJson(w.diagnostic));
      }
    }
    if (!beside.empty()) {
      c["warnings"] = std::move(beside);
    }
  }
  return list;
}

Json Examiner::check(const DeliverSetEntry& given) {
  const Records records = ToRecords(given);
  const std::vector<ch::Contradiction> found =
      host_.session().getContradictions(records.deliverSet, records.queried);
  Json entry = header(given);
  entry["status"] = found.empty() ? "clean" : "contradictions";
  entry["contradictions"] = contradictions(found, records);
  entry["fatal_reports"] = ReportsJson(host_.takeReports());
  return entry;
}

Json Examiner::changes(const DeliverSetEntry& given,
                       const Resolution& r) const {
  Json list = Json::array();
  for (const auto& [name, value] : SettingsOf(r.result)) {
    list.push_back(ChangeJson(given, name, value));
  }
  return list;
}

Json Examiner::resolve(const DeliverSetEntry& given) {
  const Resolution r = Resolve(host_, host_.session(), ToRecords(given));
  Json entry = header(given);
  entry["status"] = StatusName(r.status);
  // A set without contradictions was never searched, so its `outcome` is just the default and must
  // not be shown as a search.
  if (r.status != Resolution::Status::kClean) {
    entry["contradictions"] = contradictions(r.before, ToRecords(given));
    Json search = Json::object();
    search["finished"] = r.outcome.exact;
    // The node count is given just for a search that stopped before it was exact.
    if (!r.outcome.exact) {
      search["nodes"] = r.outcome.nodes;
    }
    entry["search"] = std::move(search);
  }
  // In the unresolvable case `result` was not applied, so there are neither changes nor a set
  // afterwards to show.
  if (r.status == Resolution::Status::kResolved ||
      r.status == Resolution::Status::kLeft) {
    entry["changes"] = changes(given, r);
    Json after = Json::object();
    after["settings"] = ToJson(SettingsOf(r.after.deliverSet));
    after["queried"] = QueriedOf(r.after.queried);
    // Uses `r.after`, not the given records, so that the values shown are the ones the remaining
    // contradictions hold for.
    after["contradictions"] =
        withWarnings(given, contradictions(r.left, r.after));
    entry["after"] = std::move(after);
  }
  entry["fatal_reports"] = ReportsJson(r.reports);
  return entry;
}

Json Examiner::undo(const DeliverSetEntry& given, const Resolution& r) {
  const DeliverSetEntry after = Applied(given, r.result);
  const std::map<std::string, Value> chosen = SettingsOf(r.result);
  // During the resolver's search a set with a media width or height has
  // both open, but for the values the search assigns: rules over the media
  // size hold there that the set's own check does not see.
  const bool mediaOpen = given.settings.contains("media_width") ||
                         given.settings.contains("media_height");
  // Builds the set as the search sees it: a media attribute stays at its value only if the
  // resolution chose it and `undone` does not name it; otherwise it is marked queried. With only
  // media_width chosen and nothing undone, media_height is opened and media_width keeps its chosen
  // value; with media_width undone, both are open.
  const auto resolverView = [&](const DeliverSetEntry& set,
                                const std::vector<std::string>& undone) {
    DeliverSetEntry view = set;
    for (const char* media : {"media_width", "media_height"}) {
      const bool assigned =
          chosen.contains(media) &&
          std::find(undone.begin(), undone.end(), media) == undone.end();
      if (!assigned) {
        view.queried.insert(media);
      }
    }
    return ToRecords(view);
  };
  // The rules of `back`, but for those in `left`.
  const auto returning = [this](const std::vector<ch::Contradiction>& back,
                                const std::set<std::size_t>& left) {
    Json list = Json::array();
    std::size_t from = 0;
    for (const ch::Contradiction& c : back) {
      const std::optional<std::size_t> i = matcher_.match(c, from);
      if (i) {
        from = *i + 1;
      }
      // A contradiction without a rule cannot be looked up in `left`, so it is listed each time.
      // `from` moves on for the rules in `left` too, or the matches after them would start too
      // early.
      if (!i || !left.contains(*i)) {
        list.push_back(RuleJson(rules_, {i, c.getLabel()}));
      }
    }
    return list;
  };
  // The rules still holding after the resolution come back by no undo.
  const auto rulesOf = [this](const std::vector<ch::Contradiction>& found) {
    std::set<std::size_t> rules;
    std::size_t from = 0;
    for (const ch::Contradiction& c : found) {
      if (const auto i = matcher_.match(c, from)) {
        rules.insert(*i);
        from = *i + 1;
      }
    }
    return rules;
  };
  const std::set<std::size_t> left = rulesOf(r.left);
  // The baseline for the resolver's view: rules that hold there with the whole resolution in
  // place. Opening the media size can make more rules hold than the plain check reports, so `left`
  // cannot serve here; without this set those rules would be blamed on an undo.
  std::set<std::size_t> leftInView;
  if (mediaOpen) {
    const Records view = resolverView(after, {});
    leftInView = rulesOf(
        host_.session().getContradictions(view.deliverSet, view.queried));
  }

  Json list = Json::array();
  for (const std::vector<std::string>& group : ChangeGroups(r.result)) {
    // Each trial starts again from the fully resolved set, so just one group is undone at a time
    // and the effects do not add up.
    DeliverSetEntry undone = after;
    Json changed = Json::array();
    for (const std::string& name : group) {
      // Puts back the state before the resolution: the old value, or no setting at all if there
      // was none, and the queried mark that Applied() removed.
      if (const auto it = given.settings.find(name);
          it != given.settings.end()) {
        undone.settings[name] = it->second;
      } else {
        undone.settings.erase(name);
      }
      if (given.queried.contains(name)) {
        undone.queried.insert(name);
      }
      // at() finds the name, since the groups and the settings of `after` both come from
      // SettingsOf(r.result).
      changed.push_back(ChangeJson(given, name, after.settings.at(name)));
    }
    const Records records = ToRecords(undone);
    Json entry = Json::object();
    entry["changes"] = std::move(changed);
    entry["brings_back"] = returning(
        host_.session().getContradictions(records.deliverSet, records.queried),
        left);
    // Asked only when the plain check shows nothing coming back, which would leave the change
    // unexplained.
    if (mediaOpen && entry["brings_back"].empty()) {
      // What the change was for, then, in the resolver's own view.
      const Records view = resolverView(undone, group);
      entry["brings_back_in_resolver_view"] = returning(
          host_.session().getContradictions(view.deliverSet, view.queried),
          leftInView);
    }
    list.push_back(std::move(entry));
  }
  return list;
}

Json Examiner::core(const DeliverSetEntry& given) {
  // Each trial commits the rules under test into a scratch catalog and asks
  // its session; the host's catalog keeps the whole rule set.
  const Records records = ToRecords(given);
  Irreducible found;
  {
    Host::Scratch scratch(host_);
    std::vector<bool> keep(rules_.contradictions.size());
    const UnresolvedWith unresolved =
        [&](const std::vector<std::size_t>& rules) {
          // `keep` is shared by all trials, so the rules of the trial before must be cleared
          // first.
          std::fill(keep.begin(), keep.end(), false);
          for (const std::size_t i : rules) {
            keep[i] = true;
          }
          scratch.configure(rules_, keep);
          // Resolve() takes the trial's reports out of the host and they are dropped with `r`, so
          // failures provoked here do not turn up in the "fatal_reports" of explain().
          const Resolution r = Resolve(host_, scratch.session(), records);
          // A resolution that leaves contradictions counts as unresolved as well, not just a
          // reported failure.
          return r.status != Resolution::Status::kClean &&
                 r.status != Resolution::Status::kResolved;
        };
    found = FindIrreducible(rules_, given, unresolved);
  }
  Json list = Json::array();
  for (const std::size_t i : found.rules) {
    const ContradictionDecl& decl = rules_.contradictions[i];
    Json rule = Json::object();
    rule["label"] = decl.label;
    rule["rule"] = decl.pointer;
    rule["description"] = decl.description;
    list.push_back(std::move(rule));
  }
  return list;
}

Json Examiner::explain(const DeliverSetEntry& given) {
  const Resolution r = Resolve(host_, host_.session(), ToRecords(given));
  Json entry = header(given);
  entry["status"] = StatusName(r.status);
  if (r.status != Resolution::Status::kClean) {
    entry["contradictions"] = contradictions(r.before, ToRecords(given));
  }
  // Holds the reports of the resolution itself; those that come up during core() or undo() are
  // appended at the end.
  Json reports = ReportsJson(r.reports);
  if (r.status == Resolution::Status::kUnresolvable) {
    entry["core"] = core(given);
  } else if (r.status != Resolution::Status::kClean) {
    entry["undo"] = undo(given, r);
    entry["left"] = withWarnings(given, contradictions(r.left, r.after));
  }
  for (const Json& report : ReportsJson(host_.takeReports())) {
    reports.push_back(report);
  }
  entry["fatal_reports"] = std::move(reports);
  return entry;
}

Json Examiner::values(const DeliverSetEntry& given,
                      const std::vector<std::string>& attributes) {
  const OpenValues open =
      FindOpenValues(host_.session(), rules_, given, attributes);
  Json entry = header(given);
  entry["settings"] = ToJson(given.settings);
  entry["queried"] = given.queried;

  Json standing = Json::array();
  for (const ReportedRule& reported : open.standing) {
    Json rule = RuleJson(rules_, reported);
    if (reported.rule) {
      const ContradictionDecl& decl = rules_.contradictions[*reported.rule];
      rule["type"] = decl.type;
      rule["description"] = decl.description;
    }
    // Lists the attributes whose own open-values result counts this rule as standing, which means
    // that changing that attribute alone does not get rid of it.
    Json whatever = Json::array();
    for (const AttributeOpenValues& a : open.attributes) {
      if (std::find(a.standing.begin(), a.standing.end(), reported) !=
          a.standing.end()) {
        whatever.push_back(a.attribute);
      }
    }
    rule["whatever_the_value_of"] = std::move(whatever);
    standing.push_back(std::move(rule));
  }
  entry["standing"] = std::move(standing);

  Json list = Json::array();
  for (const AttributeOpenValues& a : open.attributes) {
    Json attribute = Json::object();
    attribute["attribute"] = a.attribute;
    attribute["kind"] = a.kind == Kind::kSymbolic ? "symbolic" : "numeric";
    if (a.kind == Kind::kNumeric) {
      // The lookup is dereferenced unchecked; it rests on the precondition that the rule set
      // declares every attribute asked for.
      attribute["range"] = ToJson(rules_.find(a.attribute)->range);
    }
    attribute["value"] = ValueOrNull(given.settings, a.attribute);
    attribute["queried"] = given.queried.contains(a.attribute);
    Json allowed = Json::array();
    Json ruledOut = Json::array();
    for (const SymbolOutcome& s : a.symbols) {
      // An empty list of reasons is what makes a value allowed. The intervals below work alike: if
      // 1 to 10 has no reasons and 11 to 20 has one, the first goes to "allowed" and the second to
      // "ruled_out" with its rules.
      if (s.reasons.empty()) {
        allowed.push_back(s.symbol);
      } else {
        Json out = Json::object();
        out["value"] = s.symbol;
        out["rules"] = RulesJson(rules_, s.reasons);
        ruledOut.push_back(std::move(out));
      }
    }
    for (const IntervalOutcome& i : a.intervals) {
      if (i.reasons.empty()) {
        allowed.push_back(ToJson(i.values));
      } else {
        Json out = Json::object();
        out["range"] = ToJson(i.values);
        out["rules"] = RulesJson(rules_, i.reasons);
        ruledOut.push_back(std::move(out));
      }
    }
    attribute["allowed"] = std::move(allowed);
    attribute["ruled_out"] = std::move(ruledOut);
    if (a.kind == Kind::kSymbolic) {
      attribute["disabled"] = a.disabled;
    }
    list.push_back(std::move(attribute));
  }
  entry["attributes"] = std::move(list);
  entry["fatal_reports"] = ReportsJson(host_.takeReports());
  return entry;
}

Json ReportsJson(const std::vector<log::Entry>& reports) {
  Json list = Json::array();
  for (const log::Entry& e : reports) {
    Json report = Json::object();
    report["text"] = e.text;
    report["function"] = e.function;
    list.push_back(std::move(report));
  }
  return list;
}

}  // namespace kelv::workbench
