#include "rule_diff.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "examine.h"
#include "output.h"
#include "tables.h"
#include "workspace.h"
#include "writer.h"

namespace kelv::workbench {
namespace {

// One item of the old side and one of the new that share a key, or an item
// of one side only.
struct Paired {
  std::optional<std::size_t> before;
  std::optional<std::size_t> after;
};

using KeyAt = std::function<std::string(std::size_t)>;

// Pairs the `nBefore` old and `nAfter` new items by key, the k-th of a key
// on one side with its k-th on the other: first every new item in order
// (paired or new only), then the old items left, in order.
std::vector<Paired> PairByKey(std::size_t nBefore, const KeyAt& keyBefore,
                              std::size_t nAfter, const KeyAt& keyAfter) {
  std::unordered_map<std::string, std::deque<std::size_t>> waiting;
  for (std::size_t i = 0; i < nBefore; ++i) {
    waiting[keyBefore(i)].push_back(i);
  }
  std::vector<Paired> pairs;
  std::vector<bool> paired(nBefore, false);
  for (std::size_t j = 0; j < nAfter; ++j) {
    Paired pair{std::nullopt, j};
    const auto it = waiting.find(keyAfter(j));
    if (it != waiting.end() && !it->second.empty()) {
      pair.before = it->second.front();
      paired[*pair.before] = true;
      it->second.pop_front();
    }
    pairs.push_back(pair);
  }
  for (std::size_t i = 0; i < nBefore; ++i) {
    if (!paired[i]) {
      pairs.push_back({i, std::nullopt});
    }
  }
  return pairs;
}

// The items of JSON list `after` with no match by `key` in `before`, and
// those of `before` with none in `after`: {"gained", "lost"}.
Json GainedAndLost(const Json& before, const Json& after, const char* key) {
  const auto keyOf = [key](const Json& list) {
    return [&list, key](std::size_t i) { return list[i][key].dump(); };
  };
  Json gained = Json::array();
  Json lost = Json::array();
  for (const Paired& p :
       PairByKey(before.size(), keyOf(before), after.size(), keyOf(after))) {
    if (!p.before) {
      gained.push_back(after[*p.after]);
    } else if (!p.after) {
      lost.push_back(before[*p.before]);
    }
  }
  Json diff = Json::object();
  diff["gained"] = std::move(gained);
  diff["lost"] = std::move(lost);
  return diff;
}

// `symbols` less those of `less`, in the order of `symbols`.
Json Without(const std::vector<std::string>& symbols,
             const std::vector<std::string>& less) {
  Json list = Json::array();
  for (const std::string& s : symbols) {
    if (std::find(less.begin(), less.end(), s) == less.end()) {
      list.push_back(s);
    }
  }
  return list;
}

bool Allows(const PredicateDecl& p, const PredicateDecl& q) {
  if (p.kind != q.kind) {
    return false;
  }
  if (p.kind == Kind::kSymbolic) {
    return std::set<std::string>(p.symbols.begin(), p.symbols.end()) ==
           std::set<std::string>(q.symbols.begin(), q.symbols.end());
  }
  return Runs(p.ranges) == Runs(q.ranges);
}

// What a predicate allows, as written: {"symbols"} or {"ranges"}.
Json AllowedJson(const PredicateDecl& p) {
  Json values = ToJson(p);
  values.erase("attribute");
  return values;
}

// [{"attribute", "change", "old" (but for an added one), "new" (but for a
// removed one)}], with "symbols_added" and "symbols_removed" where both
// sides are symbolic.
Json DiffPredicates(const ContradictionDecl& before,
                    const ContradictionDecl& after) {
  const auto attributeOf = [](const ContradictionDecl& c) {
    return [&c](std::size_t i) { return c.predicates[i].attribute; };
  };
  Json list = Json::array();
  for (const Paired& pair :
       PairByKey(before.predicates.size(), attributeOf(before),
                 after.predicates.size(), attributeOf(after))) {
    const PredicateDecl* p =
        pair.before ? &before.predicates[*pair.before] : nullptr;
    const PredicateDecl* q =
        pair.after ? &after.predicates[*pair.after] : nullptr;
    if (p != nullptr && q != nullptr && Allows(*p, *q)) {
      continue;
    }
    Json entry = Json::object();
    entry["attribute"] = (q != nullptr ? q : p)->attribute;
    entry["change"] = p == nullptr   ? "added"
                      : q == nullptr ? "removed"
                                     : "changed";
    if (p != nullptr) {
      entry["old"] = AllowedJson(*p);
    }
    if (q != nullptr) {
      entry["new"] = AllowedJson(*q);
    }
    if (p != nullptr && q != nullptr && p->kind == Kind::kSymbolic &&
        q->kind == Kind::kSymbolic) {
      entry["symbols_added"] = Without(q->symbols, p->symbols);
      entry["symbols_removed"] = Without(p->symbols, q->symbols);
    }
    list.push_back(std::move(entry));
  }
  return list;
}

// An added or removed rule: {"label", "rule", "type", "description",
// "predicates": [{"attribute", "symbols" | "ranges"}]}.
Json RuleJson(const ContradictionDecl& decl) {
  Json rule = Json::object();
  rule["label"] = decl.label;
  rule["rule"] = decl.pointer;
  rule["type"] = decl.type;
  rule["description"] = decl.description;
  Json predicates = Json::array();
  for (const PredicateDecl& p : decl.predicates) {
    predicates.push_back(ToJson(p));
  }
  rule["predicates"] = std::move(predicates);
  return rule;
}

// An added or removed attribute: {"attribute", "change", "kind", and
// "symbols" with "disabled", or "range"}.
Json DeclarationJson(const AttributeDecl& decl, const char* change) {
  Json entry = Json::object();
  entry["attribute"] = decl.name;
  entry["change"] = change;
  if (decl.kind == Kind::kSymbolic) {
    entry["kind"] = "symbolic";
    entry["symbols"] = decl.symbols;
    entry["disabled"] = decl.disabled;
  } else {
    entry["kind"] = "numeric";
    entry["range"] = ToJson(decl.range);
  }
  return entry;
}

const char* KindName(Kind kind) {
  return kind == Kind::kSymbolic ? "symbolic" : "numeric";
}

// True when the symbols both declare stand in another order in `after`: the
// order the resolution tries output trays in, for one.
bool Reordered(const AttributeDecl& before, const AttributeDecl& after) {
  std::vector<std::string> common;
  for (const std::string& s : before.symbols) {
    if (std::find(after.symbols.begin(), after.symbols.end(), s) !=
        after.symbols.end()) {
      common.push_back(s);
    }
  }
  std::size_t next = 0;
  for (const std::string& s : after.symbols) {
    if (next < common.size() && s == common[next]) {
      ++next;
    } else if (std::find(common.begin(), common.end(), s) != common.end()) {
      return true;
    }
  }
  return false;
}

// A changed attribute, or null when `before` and `after` declare the same:
// {"attribute", "change": "changed"} with those of "kind" {"old", "new"},
// "symbols_added", "symbols_removed", "disabled" (newly), "enabled" (again),
// "reordered" and "range" {"old", "new"} (null on a symbolic side) that
// differ.
Json ChangedDeclaration(const AttributeDecl& before,
                        const AttributeDecl& after) {
  Json entry = Json::object();
  entry["attribute"] = after.name;
  entry["change"] = "changed";
  bool changed = false;
  const auto note = [&](const char* key, Json value) {
    if (!value.is_array() || !value.empty()) {
      entry[key] = std::move(value);
      changed = true;
    }
  };
  if (before.kind != after.kind) {
    note("kind",
         Json{{"old", KindName(before.kind)}, {"new", KindName(after.kind)}});
  }
  note("symbols_added", Without(after.symbols, before.symbols));
  note("symbols_removed", Without(before.symbols, after.symbols));
  // Disabled now though it was not before (declared or not); enabled now
  // though it was declared disabled.
  note("disabled", Without(after.disabled, before.disabled));
  Json enabled = Json::array();
  for (const std::string& s : after.symbols) {
    if (after.isEnabled(s) &&
        std::find(before.disabled.begin(), before.disabled.end(), s) !=
            before.disabled.end()) {
      enabled.push_back(s);
    }
  }
  note("enabled", std::move(enabled));
  if (Reordered(before, after)) {
    note("reordered", true);
  }
  const bool numeric =
      before.kind == Kind::kNumeric || after.kind == Kind::kNumeric;
  if (numeric && (before.kind != after.kind || before.range != after.range)) {
    const auto range = [](const AttributeDecl& d) {
      return d.kind == Kind::kNumeric ? ToJson(d.range) : Json(nullptr);
    };
    note("range", Json{{"old", range(before)}, {"new", range(after)}});
  }
  return changed ? entry : Json(nullptr);
}

// A list of the result, or an empty one when the entry has none.
const Json& ListAt(const Json& entry, const Json::json_pointer& at) {
  static const Json kNone = Json::array();
  return entry.contains(at) ? entry[at] : kNone;
}

// The changes of two resolutions that differ, by attribute: [{"attribute",
// "from", "queried", "old", "new"}], "old" and "new" the value each side
// changes it to, null where that side leaves it.
Json DiffChanges(const Json& before, const Json& after) {
  std::map<std::string, std::pair<const Json*, const Json*>> byAttribute;
  for (const Json& c : before) {
    byAttribute[c["attribute"].get<std::string>()].first = &c;
  }
  for (const Json& c : after) {
    byAttribute[c["attribute"].get<std::string>()].second = &c;
  }
  Json list = Json::array();
  for (const auto& [attribute, sides] : byAttribute) {
    const auto& [b, a] = sides;
    if (b != nullptr && a != nullptr && (*b)["to"] == (*a)["to"]) {
      continue;
    }
    const Json& given = b != nullptr ? *b : *a;
    Json entry = Json::object();
    entry["attribute"] = attribute;
    entry["from"] = given["from"];
    entry["queried"] = given["queried"];
    entry["old"] = b != nullptr ? (*b)["to"] : Json(nullptr);
    entry["new"] = a != nullptr ? (*a)["to"] : Json(nullptr);
    list.push_back(std::move(entry));
  }
  return list;
}

// {"label", "rule"} of each reported contradiction.
Json Labels(const Json& contradictions) {
  Json list = Json::array();
  for (const Json& c : contradictions) {
    list.push_back(Json{{"label", c["label"]}, {"rule", c["rule"]}});
  }
  return list;
}

bool Empty(const Json& gainedAndLost) {
  return gainedAndLost["gained"].empty() && gainedAndLost["lost"].empty();
}

// Each deliver set of `sets` resolved by the rule set committed into `host`.
std::vector<Json> Outcomes(Host& host, const RuleSet& rules,
                           const std::vector<const DeliverSetEntry*>& sets) {
  Examiner examiner(host, rules);
  std::vector<Json> outcomes;
  outcomes.reserve(sets.size());
  for (const DeliverSetEntry* given : sets) {
    outcomes.push_back(examiner.resolve(*given));
  }
  return outcomes;
}

}  // namespace

Json DiffDeclarations(const RuleSet& before, const RuleSet& after) {
  const auto nameOf = [](const RuleSet& rules) {
    return [&rules](std::size_t i) { return rules.attributes[i].name; };
  };
  Json list = Json::array();
  for (const Paired& pair : PairByKey(before.attributes.size(), nameOf(before),
                                      after.attributes.size(), nameOf(after))) {
    if (!pair.before) {
      list.push_back(DeclarationJson(after.attributes[*pair.after], "added"));
    } else if (!pair.after) {
      list.push_back(
          DeclarationJson(before.attributes[*pair.before], "removed"));
    } else if (Json changed =
                   ChangedDeclaration(before.attributes[*pair.before],
                                      after.attributes[*pair.after]);
               !changed.is_null()) {
      list.push_back(std::move(changed));
    }
  }
  return list;
}

Json DiffRules(const RuleSet& before, const RuleSet& after) {
  const auto labelOf = [](const RuleSet& rules) {
    return [&rules](std::size_t i) { return rules.contradictions[i].label; };
  };
  Json added = Json::array();
  Json removed = Json::array();
  Json changed = Json::array();
  for (const Paired& pair :
       PairByKey(before.contradictions.size(), labelOf(before),
                 after.contradictions.size(), labelOf(after))) {
    if (!pair.before) {
      added.push_back(RuleJson(after.contradictions[*pair.after]));
      continue;
    }
    if (!pair.after) {
      removed.push_back(RuleJson(before.contradictions[*pair.before]));
      continue;
    }
    const ContradictionDecl& b = before.contradictions[*pair.before];
    const ContradictionDecl& a = after.contradictions[*pair.after];
    Json predicates = DiffPredicates(b, a);
    if (b.type == a.type && b.description == a.description &&
        predicates.empty()) {
      continue;
    }
    Json rule = Json::object();
    rule["label"] = a.label;
    rule["old_rule"] = b.pointer;
    rule["new_rule"] = a.pointer;
    if (b.type != a.type) {
      rule["type"] = Json{{"old", b.type}, {"new", a.type}};
    }
    if (b.description != a.description) {
      rule["description"] =
          Json{{"old", b.description}, {"new", a.description}};
    }
    rule["predicates"] = std::move(predicates);
    changed.push_back(std::move(rule));
  }
  Json rules = Json::object();
  rules["added"] = std::move(added);
  rules["removed"] = std::move(removed);
  rules["changed"] = std::move(changed);
  return rules;
}

Json DiffOutcomes(const Json& before, const Json& after) {
  const Json::json_pointer contradictions("/contradictions");
  const Json::json_pointer changes("/changes");
  const Json::json_pointer left("/after/contradictions");
  const Json::json_pointer reports("/fatal_reports");

  Json diff = Json::object();
  diff["status"] = Json{{"old", before["status"]}, {"new", after["status"]}};
  diff["contradictions"] =
      GainedAndLost(Labels(ListAt(before, contradictions)),
                    Labels(ListAt(after, contradictions)), "label");
  diff["changes"] =
      DiffChanges(ListAt(before, changes), ListAt(after, changes));
  diff["left"] = GainedAndLost(Labels(ListAt(before, left)),
                               Labels(ListAt(after, left)), "label");
  diff["fatal_reports"] =
      GainedAndLost(ListAt(before, reports), ListAt(after, reports), "text");
  const bool same = before["status"] == after["status"] &&
                    Empty(diff["contradictions"]) && diff["changes"].empty() &&
                    Empty(diff["left"]) && Empty(diff["fatal_reports"]);
  return same ? Json(nullptr) : diff;
}

int RunDiff(const CommandOptions& options) {
  CommandOptions oldOptions = options;
  oldOptions.rules = options.diff.oldRules;
  CommandOptions newOptions = options;
  newOptions.rules = options.diff.newRules;
  // The job is read with the old rule set; both files are read whole before
  // either is committed.
  Workspace before(oldOptions, Workspace::Files::kRulesAndJob);
  const Workspace after(newOptions, Workspace::Files::kRules);
  if (!before.ok() || !after.ok()) {
    std::vector<Diagnostic> errors = before.rules().diagnostics;
    errors.insert(errors.end(), after.rules().diagnostics.begin(),
                  after.rules().diagnostics.end());
    errors.insert(errors.end(), before.job().diagnostics.begin(),
                  before.job().diagnostics.end());
    return BadInput(errors, options.json);
  }
  const auto sets = before.select(options.sets);
  if (!sets) {
    return kExitBadInput;
  }
  const RuleSet& oldRules = before.rules().rules;
  const RuleSet& newRules = after.rules().rules;

  // One host, one catalog: each rule set in turn is the whole configuration
  // the session asks, so each side's outcomes are the module's for it.
  Host& host = before.start();
  Json oldSide = before.header()["rules"];
  oldSide["fatal_reports"] = ReportsJson(host.takeReports());
  const std::vector<Json> oldOutcomes = Outcomes(host, oldRules, *sets);
  host.configure(newRules);
  Json newSide = after.header()["rules"];
  newSide["fatal_reports"] = ReportsJson(host.takeReports());
  const std::vector<Json> newOutcomes = Outcomes(host, newRules, *sets);

  Json result = Json::object();
  result["old"] = std::move(oldSide);
  result["new"] = std::move(newSide);
  result["job"] = before.header()["job"];
  result["declarations"] = DiffDeclarations(oldRules, newRules);
  result["rules"] = DiffRules(oldRules, newRules);
  Json differing = Json::array();
  for (std::size_t i = 0; i < sets->size(); ++i) {
    Json diff = DiffOutcomes(oldOutcomes[i], newOutcomes[i]);
    if (diff.is_null()) {
      continue;
    }
    Json entry = Json::object();
    entry["name"] = (*sets)[i]->name;
    if (!(*sets)[i]->note.empty()) {
      entry["note"] = (*sets)[i]->note;
    }
    entry.update(diff);
    differing.push_back(std::move(entry));
  }
  const Json& rules = result["rules"];
  Json summary = Json::object();
  summary["declarations"] = result["declarations"].size();
  summary["rules_added"] = rules["added"].size();
  summary["rules_removed"] = rules["removed"].size();
  summary["rules_changed"] = rules["changed"].size();
  summary["deliver_sets"] = sets->size();
  summary["deliver_sets_differing"] = differing.size();
  const bool same = result["declarations"].empty() && rules["added"].empty() &&
                    rules["removed"].empty() && rules["changed"].empty() &&
                    differing.empty();
  summary["differ"] = !same;
  result["deliver_sets"] = std::move(differing);
  result["summary"] = std::move(summary);
  Print(result, options.json, &DiffTable);
  return same ? kExitClean : kExitContradictions;
}

}  // namespace kelv::workbench
