#include "open_values.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "rule_match.h"
#include "vocabulary.h"

namespace kelv::workbench {
namespace {

// Configuration order; reports that match no rule last, by label.
bool InConfigurationOrder(const ReportedRule& a, const ReportedRule& b) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  return std::pair(a.rule.value_or(kNone), a.label) <
         std::pair(b.rule.value_or(kNone), b.label);
}

void Sort(std::vector<ReportedRule>& rules) {
  std::sort(rules.begin(), rules.end(), &InConfigurationOrder);
  rules.erase(std::unique(rules.begin(), rules.end()), rules.end());
}

// The predicates of `rules` by the attribute they test, in configuration
// order.
std::map<std::string, std::vector<const PredicateDecl*>> PredicatesByAttribute(
    const RuleSet& rules) {
  std::map<std::string, std::vector<const PredicateDecl*>> by;
  for (const ContradictionDecl& decl : rules.contradictions) {
    for (const PredicateDecl& p : decl.predicates) {
      by[p.attribute].push_back(&p);
    }
  }
  return by;
}

// `range` cut before every lower bound and after every upper bound of the
// predicates' ranges that falls inside it, lowest piece first.
std::vector<Interval> Pieces(const Interval& range,
                             const std::vector<const PredicateDecl*>& on) {
  std::vector<std::int64_t> starts{range.lower};
  const auto cut = [&](std::int64_t start) {
    if (start > range.lower && start <= range.upper) {
      starts.push_back(start);
    }
  };
  for (const PredicateDecl* p : on) {
    for (const Interval& r : p->ranges) {
      cut(r.lower);
      cut(static_cast<std::int64_t>(r.upper) + 1);
    }
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::vector<Interval> pieces;
  pieces.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::int64_t upper =
        i + 1 < starts.size() ? starts[i + 1] - 1 : range.upper;
    pieces.push_back({static_cast<std::int32_t>(starts[i]),
                      static_cast<std::int32_t>(upper)});
  }
  return pieces;
}

// Per value, the predicates of `on` that allow it: their positions in `on`,
// ascending. Two values with the same list make the same rules hold.
using Signature = std::vector<std::size_t>;

std::vector<Signature> SymbolSignatures(
    const std::vector<std::string>& symbols,
    const std::vector<const PredicateDecl*>& on) {
  std::map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    position.emplace(symbols[i], i);
  }
  std::vector<Signature> signatures(symbols.size());
  for (std::size_t k = 0; k < on.size(); ++k) {
    if (on[k]->kind != Kind::kSymbolic) {
      continue;
    }
    for (const std::string& symbol : on[k]->symbols) {
      const auto it = position.find(symbol);
      if (it != position.end() && (signatures[it->second].empty() ||
                                   signatures[it->second].back() != k)) {
        signatures[it->second].push_back(k);
      }
    }
  }
  return signatures;
}

// Pre: `pieces` as Pieces() cut them for `on`, so that every range of `on`
// covers whole pieces.
std::vector<Signature> PieceSignatures(
    const std::vector<Interval>& pieces,
    const std::vector<const PredicateDecl*>& on) {
  std::vector<Signature> signatures(pieces.size());
  for (std::size_t k = 0; k < on.size(); ++k) {
    if (on[k]->kind != Kind::kNumeric) {
      continue;
    }
    for (const Interval& r : on[k]->ranges) {
      // The first piece that reaches the range, then every one it covers.
      auto i = static_cast<std::size_t>(
          std::partition_point(
              pieces.begin(), pieces.end(),
              [&r](const Interval& p) { return p.upper < r.lower; }) -
          pieces.begin());
      for (; i < pieces.size() && pieces[i].lower <= r.upper; ++i) {
        if (signatures[i].empty() || signatures[i].back() != k) {
          signatures[i].push_back(k);
        }
      }
    }
  }
  return signatures;
}

// The values grouped by signature: `classOf` per value, `representatives`
// the first value of each class.
struct Classes {
  std::vector<std::size_t> classOf;
  std::vector<std::size_t> representatives;
};

Classes Group(std::vector<Signature> signatures) {
  Classes classes;
  std::map<Signature, std::size_t> seen;
  for (std::size_t i = 0; i < signatures.size(); ++i) {
    const auto [it, added] = seen.try_emplace(std::move(signatures[i]),
                                              classes.representatives.size());
    if (added) {
      classes.representatives.push_back(i);
    }
    classes.classOf.push_back(it->second);
  }
  return classes;
}

// What the session reports of `base` with `attribute` set to `value` in
// place of its present setting or open value: the contradictions that test
// the attribute.
std::vector<ReportedRule> TestingWith(ch::IServerSession& session,
                                      const RuleMatcher& matcher,
                                      const Records& base,
                                      const AttributeInfo& attribute,
                                      const Value& value) {
  Records trial = base;
  attribute.set(trial.deliverSet, value);
  attribute.mark(trial.queried, false);
  const std::vector<ch::Contradiction> reports =
      session.getContradictions(trial.deliverSet, trial.queried);
  const std::vector<std::optional<std::size_t>> rules =
      matcher.matchAll(reports);
  std::vector<ReportedRule> testing;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (ReadValues(reports[i].getValues(), attribute)) {
      testing.push_back({rules[i], reports[i].getLabel()});
    }
  }
  Sort(testing);
  return testing;
}

// Per class, its reasons: what it reports less what every class reports,
// which goes to `standing`.
std::vector<std::vector<ReportedRule>> Reasons(
    std::vector<std::vector<ReportedRule>> reported,
    std::vector<ReportedRule>& standing) {
  if (reported.empty()) {
    return reported;
  }
  standing = reported.front();
  for (const std::vector<ReportedRule>& r : reported) {
    std::vector<ReportedRule> common;
    std::set_intersection(standing.begin(), standing.end(), r.begin(), r.end(),
                          std::back_inserter(common), &InConfigurationOrder);
    standing = std::move(common);
  }
  for (std::vector<ReportedRule>& r : reported) {
    std::vector<ReportedRule> own;
    std::set_difference(r.begin(), r.end(), standing.begin(), standing.end(),
                        std::back_inserter(own), &InConfigurationOrder);
    r = std::move(own);
  }
  return reported;
}

}  // namespace

// ---------------------------------------------------------------------------
// FindOpenValues: the open values of one deliver set, attribute by attribute.
//
// For an attribute, the values tried are its enabled symbols, or the pieces
// of its declared range between the bounds of the rules' ranges on it.
// Values that every predicate on the attribute accepts or refuses alike
// form a class: setting any of them makes the same rules hold, so the
// session is asked once per class, with the class's first value set in
// place of the present one. Of what it reports, only the contradictions
// that test the attribute count (the report's values name it); those
// reported for every class are standing, the rest rule the class's values
// out. Numeric pieces with the same reasons are joined afterwards.
//
// Pre: as declared in open_values.h; the rules' predicates on an attribute
// are of its kind (reader.h checks it).
// Post: every enabled symbol, and every number of the declared range, has
// exactly the reasons the session gives when that value alone is set.
// Cost: per attribute, as many session checks as classes (at most one per
// enabled symbol or range piece; one when no rule tests the attribute),
// each a full check of the rule set; besides, to form the classes, time
// linear in the symbols the predicates on the attribute list and in the
// pieces their ranges cover, and O(R) to index the rule set's R predicates
// and labels once per call.
// ---------------------------------------------------------------------------
OpenValues FindOpenValues(ch::IServerSession& session, const RuleSet& rules,
                          const DeliverSetEntry& given,
                          const std::vector<std::string>& attributes) {
  const RuleMatcher matcher(rules);
  const Records base = ToRecords(given);
  const auto byAttribute = PredicatesByAttribute(rules);
  const std::vector<const PredicateDecl*> none;
  OpenValues open;
  for (const std::string& name : attributes) {
    const AttributeDecl& decl = *rules.find(name);
    const AttributeInfo& info = *FindAttribute(name);
    const auto tested = byAttribute.find(name);
    const std::vector<const PredicateDecl*>& on =
        tested != byAttribute.end() ? tested->second : none;

    AttributeOpenValues result;
    result.attribute = name;
    result.kind = decl.kind;
    std::vector<Value> values;
    Classes classes;
    std::vector<Interval> pieces;
    if (decl.kind == Kind::kSymbolic) {
      std::vector<std::string> enabled;
      for (const std::string& symbol : decl.symbols) {
        (decl.isEnabled(symbol) ? enabled : result.disabled).push_back(symbol);
      }
      classes = Group(SymbolSignatures(enabled, on));
      values.assign(enabled.begin(), enabled.end());
    } else {
      pieces = Pieces(decl.range, on);
      for (const Interval& piece : pieces) {
        values.emplace_back(piece.lower);
      }
      classes = Group(PieceSignatures(pieces, on));
    }

    std::vector<std::vector<ReportedRule>> reported;
    for (const std::size_t i : classes.representatives) {
      reported.push_back(TestingWith(session, matcher, base, info, values[i]));
    }
    open.checks += reported.size();
    const std::vector<std::vector<ReportedRule>> reasons =
        Reasons(std::move(reported), result.standing);

    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::vector<ReportedRule>& why = reasons[classes.classOf[i]];
      if (decl.kind == Kind::kSymbolic) {
        result.symbols.push_back({std::get<std::string>(values[i]), why});
      } else if (!result.intervals.empty() &&
                 result.intervals.back().reasons == why) {
        result.intervals.back().values.upper = pieces[i].upper;
      } else {
        result.intervals.push_back({pieces[i], why});
      }
    }
    open.standing.insert(open.standing.end(), result.standing.begin(),
                         result.standing.end());
    open.attributes.push_back(std::move(result));
  }
  Sort(open.standing);
  return open;
}

}  // namespace kelv::workbench
