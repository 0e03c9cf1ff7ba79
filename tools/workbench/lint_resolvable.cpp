#include "lint_resolvable.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "lint_rules.h"
#include "vocabulary.h"

namespace kelv::workbench {
namespace {

namespace log = ::kelv::iface::log;

// The module's report for a deliver set it found no resolution for.
constexpr std::string_view kUnresolved =
    "Could not resolve all contradictions.";

WitnessOutcome OutcomeOf(Resolution r) {
  WitnessOutcome outcome;
  outcome.status = r.status;
  if (r.status == Resolution::Status::kLeft) {
    for (const ch::Contradiction& c : r.left) {
      outcome.left.push_back(c.getLabel());
    }
  }
  for (log::Entry& e : r.reports) {
    if (e.text != kUnresolved) {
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
// catalog with the rule set's attributes and one contradiction that holds
// for every value of the attribute but that one.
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

class ValueProbes {
 public:
  ValueProbes(Host& host, const RuleSet& rules) : host_(host), rules_(rules) {
    probe_.attributes = rules.attributes;
    probe_.contradictions.resize(1);
    probe_.contradictions[0].label = "all values but one";
  }

  const ValueFacts& facts(const std::string& attribute, const Value& value) {
    auto key = std::make_pair(attribute, value);
    const auto it = known_.find(key);
    if (it != known_.end()) {
      return it->second;
    }
    return known_.emplace(std::move(key), ask(attribute, value)).first->second;
  }

 private:
  ValueFacts ask(const std::string& attribute, const Value& value) {
    const AttributeDecl* decl = rules_.find(attribute);
    const AttributeInfo* info = FindAttribute(attribute);
    if (decl == nullptr || info == nullptr || info->kind() != decl->kind) {
      return {};
    }
    PredicateDecl others;
    others.attribute = attribute;
    others.kind = decl->kind;
    std::optional<Value> start;
    if (decl->kind == Kind::kSymbolic) {
      const std::string& symbol = std::get<std::string>(value);
      std::set<std::string> all(info->values.begin(), info->values.end());
      all.insert(decl->symbols.begin(), decl->symbols.end());
      all.erase(symbol);
      others.symbols.assign(all.begin(), all.end());
      const auto first = std::find_if(
          decl->symbols.begin(), decl->symbols.end(),
          [&](const std::string& s) { return s != symbol && info->takes(s); });
      if (first != decl->symbols.end()) {
        start = *first;
      }
    } else {
      // Every other integer, so that no other value the defaults might
      // offer clears the contradiction.
      using Limits = std::numeric_limits<std::int32_t>;
      const std::int32_t number = std::get<std::int32_t>(value);
      if (number > Limits::min()) {
        others.ranges.push_back({Limits::min(), number - 1});
      }
      if (number < Limits::max()) {
        others.ranges.push_back({number + 1, Limits::max()});
      }
      const Interval& declared = decl->range;
      start = declared.lower != number   ? declared.lower
              : declared.upper != number ? declared.upper
              : number < Limits::max()   ? number + 1
                                         : number - 1;
    }
    probe_.contradictions[0].predicates = {std::move(others)};
    if (!scratch_) {
      scratch_.emplace(host_);
    }
    scratch_->configure(probe_);
    host_.takeReports();  // the commit's, not the rule set's

    ValueFacts facts;
    DeliverSetEntry probe;
    probe.settings.emplace(attribute, value);
    const Records records = ToRecords(probe);
    const bool clean =
        scratch_->session()
            .getContradictions(records.deliverSet, records.queried)
            .empty();
    facts.read = host_.takeReports().empty() && clean;
    if (start && !IsMediaSize(attribute)) {
      probe.settings[attribute] = *start;
      const Resolution r =
          Resolve(host_, scratch_->session(), ToRecords(probe));
      facts.offered = r.status == Resolution::Status::kResolved &&
                      SettingsOf(r.result) ==
                          std::map<std::string, Value>{{attribute, value}};
    }
    return facts;
  }

  Host& host_;
  const RuleSet& rules_;
  RuleSet probe_;  // the rule set's attributes and the probe's contradiction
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
//    resolved.
//
// Pre: as for CheckEachWitness; no Host::Scratch alive.
// Post: the outcomes of CheckEachWitness on a fresh session.
// Cost: one resolution per distinct witness but those that a
// proved-unresolvable one answers for; for the values of witnesses whose
// attributes a proved-unresolvable witness sets, one probe per attribute
// and value (a commit of one contradiction, a check and a resolution in
// the scratch catalog); O(n log n) map work over the n witnesses.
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
  std::set<Choices> unresolvable;  // of proved-unresolvable witnesses
  std::set<std::vector<std::string>> withUnresolvable;  // their attributes
  for (const std::size_t i : ResolutionOrder(std::move(firsts), witnesses)) {
    const Settings& witness = *witnesses[i];
    if (withUnresolvable.contains(AttributesOf(witness))) {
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
      withUnresolvable.insert(AttributesOf(witness));
      if (std::optional<Choices> choices = ChoicesOf(witness, probes)) {
        unresolvable.insert(std::move(*choices));
      }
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
