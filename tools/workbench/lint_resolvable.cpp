#include "lint_resolvable.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "brel_reports.h"
#include "lint_rules.h"
#include "vocabulary.h"

namespace kelv::workbench {
namespace {

namespace log = ::kelv::iface::log;

WitnessOutcome OutcomeOf(Resolution r) {
  WitnessOutcome outcome;
  outcome.status = r.status;
  if (r.status == Resolution::Status::kLeft) {
    for (const ch::Contradiction& c : r.left) {
      outcome.left.push_back(c.getLabel());
    }
  }
  for (log::Entry& e : r.reports) {
    if (e.text != dorvani::brel::kUnresolvedReport) {
      outcome.reports.push_back(std::move(e));
    }
  }
  return outcome;
}

// True when the resolver of `r` searched to the end and found no way out:
// no choice among the values it may give makes the deliver set clean.
bool ProvedUnresolvable(const Resolution& r) {
  return r.status == Resolution::Status::kUnresolvable && r.outcome.ran &&
         !r.outcome.solved && r.outcome.exact;
}

bool IsMediaSize(const std::string& attribute) {
  return attribute == "media_width" || attribute == "media_height";
}

// What the module makes of one value of an attribute, asked in a scratch
// catalog with the rule set's attributes and a contradiction that holds for
// every value of the attribute but that one.
struct ValueFacts {
  // A deliver set with only that value checks clean, without a fatal
  // report: the session reads the value as it is.
  bool read = false;
  // A deliver set with only another value of the attribute is resolved to
  // that value. The resolver may change only that attribute, and only that
  // value clears the contradiction: the attribute's resolve default offers
  // it. Never so for the media width and height, whose defaults depend on
  // the set's own width and height.
  bool offered = false;
};

// The contradiction of a probe of `value` of `decl`: it holds for every
// other value, and `start`, when there is one, is such a value for a deliver
// set to start from.
PredicateDecl AllBut(const AttributeDecl& decl, const AttributeInfo& info,
                     const Value& value, std::optional<Value>& start) {
  PredicateDecl others;
  others.attribute = decl.name;
  others.kind = decl.kind;
  if (decl.kind == Kind::kSymbolic) {
    const std::string& symbol = std::get<std::string>(value);
    std::set<std::string> all(info.values.begin(), info.values.end());
    all.insert(decl.symbols.begin(), decl.symbols.end());
    all.erase(symbol);
    others.symbols.assign(all.begin(), all.end());
    const auto first = std::find_if(
        decl.symbols.begin(), decl.symbols.end(),
        [&](const std::string& s) { return s != symbol && info.takes(s); });
    if (first != decl.symbols.end()) {
      start = *first;
    }
    return others;
  }
  // Every other integer, so that no other value the defaults might offer
  // clears the contradiction.
  using Limits = std::numeric_limits<std::int32_t>;
  const std::int32_t number = std::get<std::int32_t>(value);
  if (number > Limits::min()) {
    others.ranges.push_back({Limits::min(), number - 1});
  }
  if (number < Limits::max()) {
    others.ranges.push_back({number + 1, Limits::max()});
  }
  start = decl.range.lower != number   ? decl.range.lower
          : decl.range.upper != number ? decl.range.upper
          : number < Limits::max()     ? number + 1
                                       : number - 1;
  return others;
}

// The facts of values, asked of the module and kept. The values of one
// witness are of different attributes, so one commit holds the
// contradictions of all of them: a deliver set that sets one attribute
// makes only that attribute's hold.
class ValueProbes {
 public:
  ValueProbes(Host& host, const RuleSet& rules) : host_(host), rules_(rules) {
    probe_.attributes = rules.attributes;
  }

  // Pre: learn() was given a witness with `attribute` set to `value`.
  const ValueFacts& facts(const std::string& attribute,
                          const Value& value) const {
    return known_.at({attribute, value});
  }

  // Asks about the values of `witness` not asked about before.
  void learn(const std::map<std::string, Value>& witness) {
    struct Asked {
      const std::string* attribute;
      const Value* value;
      std::optional<Value> start;
    };
    std::vector<Asked> asked;
    probe_.contradictions.clear();
    for (const auto& [attribute, value] : witness) {
      if (known_.contains({attribute, value})) {
        continue;
      }
      const AttributeDecl* decl = rules_.find(attribute);
      const AttributeInfo* info = FindAttribute(attribute);
      if (decl == nullptr || info == nullptr || info->kind() != decl->kind) {
        known_.emplace(std::make_pair(attribute, value), ValueFacts{});
        continue;
      }
      asked.push_back({&attribute, &value, std::nullopt});
      ContradictionDecl c;
      c.label = "all values of " + attribute + " but one";
      c.predicates = {AllBut(*decl, *info, value, asked.back().start)};
      probe_.contradictions.push_back(std::move(c));
    }
    if (asked.empty()) {
      return;
    }
    if (!scratch_) {
      scratch_.emplace(host_);
    }
    scratch_->configure(probe_);
    host_.takeReports();  // the commit's, not the rule set's
    for (const Asked& a : asked) {
      ValueFacts facts;
      DeliverSetEntry probe;
      probe.settings.emplace(*a.attribute, *a.value);
      const Records records = ToRecords(probe);
      const bool clean =
          scratch_->session()
              .getContradictions(records.deliverSet, records.queried)
              .empty();
      facts.read = host_.takeReports().empty() && clean;
      if (a.start && !IsMediaSize(*a.attribute)) {
        probe.settings[*a.attribute] = *a.start;
        const Resolution r =
            Resolve(host_, scratch_->session(), ToRecords(probe));
        facts.offered = r.status == Resolution::Status::kResolved &&
                        SettingsOf(r.result) == std::map<std::string, Value>{
                                                    {*a.attribute, *a.value}};
      }
      known_.emplace(std::make_pair(*a.attribute, *a.value), facts);
    }
  }

 private:
  Host& host_;
  const RuleSet& rules_;
  RuleSet probe_;  // the rule set's attributes and the probes' contradictions
  std::map<std::pair<std::string, Value>, ValueFacts> known_;
  std::optional<Host::Scratch> scratch_;  // made for the first probe
};

// A witness's settings: all that its resolution depends on.
using Settings = std::map<std::string, Value>;

Records RecordsOf(const Settings& settings) {
  DeliverSetEntry given;
  given.settings = settings;
  return ToRecords(given);
}

// Per contradiction, its witness's settings; nothing for one without a
// witness.
std::vector<std::optional<Settings>> Witnesses(const RuleSet& rules) {
  std::vector<std::optional<Settings>> witnesses;
  witnesses.reserve(rules.contradictions.size());
  for (const ContradictionDecl& c : rules.contradictions) {
    std::optional<DeliverSetEntry> witness = Witness(rules, c);
    witnesses.push_back(
        witness ? std::optional<Settings>(std::move(witness->settings))
                : std::nullopt);
  }
  return witnesses;
}

// What a witness leaves the resolver to choose from, as far as the
// contradictions can tell: per attribute it sets, its value, or nothing
// when the defaults offer that value, so that the attribute may end at any
// value they offer whatever it starts from. Nothing at all when the session
// may not read one of its values as it is.
using Choices = std::vector<std::pair<std::string, std::optional<Value>>>;

std::optional<Choices> ChoicesOf(const Settings& witness, ValueProbes& probes) {
  probes.learn(witness);
  Choices choices;
  for (const auto& [attribute, value] : witness) {
    const ValueFacts& facts = probes.facts(attribute, value);
    if (!facts.read) {
      return std::nullopt;
    }
    choices.emplace_back(
        attribute, facts.offered ? std::nullopt : std::optional<Value>(value));
  }
  return choices;
}

// The attributes a witness sets.
std::vector<std::string> AttributesOf(const Settings& witness) {
  std::vector<std::string> names;
  for (const auto& [attribute, value] : witness) {
    names.push_back(attribute);
  }
  return names;
}

// Whether `witness` may leave the resolver what a proved-unresolvable
// witness leaves it, before anything is asked about its values: one of
// `proved` has, per attribute, the witness's value or nothing (nothing
// never for the media width and height). With more than kMostOpen other
// attributes it answers yes without looking, rather than try every way of
// leaving some out.
constexpr std::size_t kMostOpen = 8;

bool MayShareChoices(const Settings& witness, const std::set<Choices>& proved) {
  Choices exact;
  std::vector<std::size_t> open;  // the attributes that may be left out
  for (const auto& [attribute, value] : witness) {
    if (!IsMediaSize(attribute)) {
      open.push_back(exact.size());
    }
    exact.emplace_back(attribute, value);
  }
  if (open.size() > kMostOpen) {
    return true;
  }
  for (std::size_t out = 0; out < (std::size_t{1} << open.size()); ++out) {
    Choices key = exact;
    for (std::size_t j = 0; j < open.size(); ++j) {
      if ((out >> j & 1) != 0) {
        key[open[j]].second.reset();
      }
    }
    if (proved.contains(key)) {
      return true;
    }
  }
  return false;
}

// True when the names of the attributes `a` sets come before those `b`
// sets, compared as sequences in byte order.
bool AttributesBefore(const Settings& a, const Settings& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const auto& x, const auto& y) { return x.first < y.first; });
}

// Per contradiction with a witness, the first contradiction with an equal
// one (itself, when it is the first).
std::vector<std::size_t> FirstWithEqualWitness(
    const std::vector<std::optional<Settings>>& witnesses) {
  const auto bySettings = [&witnesses](std::size_t a, std::size_t b) {
    return *witnesses[a] < *witnesses[b];
  };
  std::map<std::size_t, std::size_t, decltype(bySettings)> first(bySettings);
  std::vector<std::size_t> firstOf(witnesses.size());
  for (std::size_t i = 0; i < witnesses.size(); ++i) {
    if (witnesses[i]) {
      firstOf[i] = first.emplace(i, i).first->second;
    }
  }
  return firstOf;
}

// The order in which the distinct witnesses (`firsts`, ascending) are
// resolved: the first contradiction's first, as one by one (whatever its
// resolution reports about the session's first use comes where it did);
// then the others by the attributes they set, so that those with the same
// attributes, which the catalog prepares for once, and whose choices may be
// the same, come one after the other.
std::vector<std::size_t> ResolutionOrder(
    std::vector<std::size_t> firsts,
    const std::vector<std::optional<Settings>>& witnesses) {
  if (firsts.size() > 1) {
    std::stable_sort(firsts.begin() + 1, firsts.end(),
                     [&witnesses](std::size_t a, std::size_t b) {
                       return AttributesBefore(*witnesses[a], *witnesses[b]);
                     });
  }
  return firsts;
}

}  // namespace

WitnessOutcomes CheckEachWitness(Host& host, const RuleSet& rules) {
  WitnessOutcomes result;
  for (const std::optional<Settings>& witness : Witnesses(rules)) {
    if (!witness) {
      result.outcomes.emplace_back();
      continue;
    }
    result.outcomes.push_back(
        OutcomeOf(Resolve(host, host.session(), RecordsOf(*witness))));
    ++result.resolutions;
  }
  return result;
}

// ---------------------------------------------------------------------------
// CheckWitnesses: the outcomes of CheckEachWitness, with a resolution only
// where one can tell something new.
//
// A witness sets only the attributes its contradiction tests, each to a
// value all the contradiction's predicates on it allow, and marks nothing
// queried. The resolver may change an attribute that has a value and a
// resolve default, to a value the default offers; the defaults depend on
// the catalog alone, not on the deliver set. A way out is a choice of such
// changes after which no contradiction holds; the resolve set refuses a
// choice only for the media size, whose defaults also depend on the set's
// own width and height.
//
// 1. Equal witnesses have equal outcomes: the session is asked the same
//    question of the same catalog. So each distinct witness is resolved
//    once and its outcome serves every contradiction with that witness,
//    unless its resolution made fatal reports: then each contradiction's
//    witness is resolved on its own, so that every report is made as often
//    as one by one.
// 2. Take witnesses W and V that set the same attributes, and wherever
//    their values differ both values are offered by that attribute's
//    default (ValueFacts; never the media width or height). Then W has a
//    way out exactly when V has: every value such an attribute can end at,
//    kept or changed, is one of the offered values, whichever it starts
//    from, and a change to one is never refused; all other attributes
//    start, and may end, alike. So when the resolver searched W's choices
//    to the end and found no way out (ProvedUnresolvable), V has none
//    either, and the resolver, which never returns a resolution that leaves
//    a contradiction, returns none for V. V's contradiction holds when the
//    session reads V's values as they are, which it was seen to do for
//    each of them (ValueFacts::read), so the session reports V
//    unresolvable, V's resolution runs over the same attribute list and
//    weights as W's, and, as W's, it makes no other fatal report. V is not
//    resolved. The module is asked about values (ValueProbes) only where
//    that may spare a resolution: those of a proved-unresolvable witness
//    once another witness sets the same attributes, and those of a witness
//    that may share its choices (MayShareChoices).
//
// The distinct witnesses are resolved grouped by the attributes they set
// (ResolutionOrder), which the answers do not depend on.
//
// Pre: as for CheckEachWitness; no Host::Scratch alive.
// Post: the outcomes of CheckEachWitness on a fresh session.
// Cost: one resolution per distinct witness but those that a
// proved-unresolvable one answers for; a probe (a check and a resolution
// in the scratch catalog) per attribute and value asked about, one commit
// per witness whose values are asked about; O(n log n) map work over the n
// witnesses.
// ---------------------------------------------------------------------------
WitnessOutcomes CheckWitnesses(Host& host, const RuleSet& rules) {
  const std::vector<std::optional<Settings>> witnesses = Witnesses(rules);
  const std::vector<std::size_t> firstOf = FirstWithEqualWitness(witnesses);
  std::vector<std::size_t> firsts;
  for (std::size_t i = 0; i < witnesses.size(); ++i) {
    if (witnesses[i] && firstOf[i] == i) {
      firsts.push_back(i);
    }
  }
  WitnessOutcomes result;
  result.outcomes.resize(witnesses.size());
  ValueProbes probes(host, rules);
  // What the proved-unresolvable witnesses leave the resolver; the module
  // is asked about one's values only once another witness sets the same
  // attributes.
  std::set<Choices> unresolvable;
  std::map<std::vector<std::string>, std::vector<std::size_t>> proved;
  for (const std::size_t i : ResolutionOrder(std::move(firsts), witnesses)) {
    const Settings& witness = *witnesses[i];
    const std::vector<std::string> attributes = AttributesOf(witness);
    if (const auto it = proved.find(attributes); it != proved.end()) {
      for (const std::size_t w : it->second) {
        if (std::optional<Choices> choices = ChoicesOf(*witnesses[w], probes)) {
          unresolvable.insert(std::move(*choices));
        }
      }
      proved.erase(it);
    }
    if (!unresolvable.empty() && MayShareChoices(witness, unresolvable)) {
      const std::optional<Choices> choices = ChoicesOf(witness, probes);
      if (choices && unresolvable.contains(*choices)) {
        result.outcomes[i] =
            WitnessOutcome{Resolution::Status::kUnresolvable, {}, {}};
        continue;
      }
    }
    const Resolution r = Resolve(host, host.session(), RecordsOf(witness));
    ++result.resolutions;
    result.outcomes[i] = OutcomeOf(r);
    if (ProvedUnresolvable(r) && result.outcomes[i]->reports.empty()) {
      proved[attributes].push_back(i);
    }
  }
  for (std::size_t i = 0; i < witnesses.size(); ++i) {
    if (!witnesses[i] || firstOf[i] == i) {
      continue;
    }
    const WitnessOutcome& first = *result.outcomes[firstOf[i]];
    if (first.reports.empty()) {
      result.outcomes[i] = first;
    } else {
      result.outcomes[i] =
          OutcomeOf(Resolve(host, host.session(), RecordsOf(*witnesses[i])));
      ++result.resolutions;
    }
  }
  return result;
}

}  // namespace kelv::workbench
