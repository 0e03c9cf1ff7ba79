// The values a print dialog leaves open for one deliver set of a job: per
// attribute, which values keep the set free of the contradictions over that
// attribute when set alone, and the rules that rule each other value out.
//
// A value is set "in place of the present one": the attribute gets that
// value and is no longer queried (a queried attribute's open value is
// replaced); every other setting and queried mark stays as it is. The value
// is ruled out when the session then reports a contradiction that tests the
// attribute; those contradictions are its reasons. A contradiction reported
// with every value of the attribute rules none of them out: it is the set's
// standing contradiction, listed once. Contradictions over other attributes
// only are not the attribute's concern.
//
// The values tried are those the catalog offers: the enabled symbols of a
// symbolic attribute (a disabled symbol is not offered and is listed apart,
// untried), the declared range of a numeric one. A numeric range is cut at
// the bounds of the rules' ranges on the attribute; each piece is allowed
// or ruled out as a whole, and neighbouring pieces with the same reasons
// are joined.
//
// Thread safety: a free function; thread-compatible, as the session it asks.

#ifndef TOOLS_WORKBENCH_OPEN_VALUES_H_
#define TOOLS_WORKBENCH_OPEN_VALUES_H_

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "iface/ch/chi.h"
#include "model.h"

namespace kelv::workbench {

namespace ch = ::kelv::iface::ch;

// A contradiction the session reported: the index of its rule in the rule
// set's contradictions (configuration order), or nothing when it is no rule
// of the set as written; and its label.
struct ReportedRule {
  std::optional<std::size_t> rule;
  std::string label;
  friend auto operator<=>(const ReportedRule&, const ReportedRule&) = default;
};

// One value or piece of a range, and the rules that rule it out (none: the
// value is allowed), in configuration order.
struct SymbolOutcome {
  std::string symbol;
  std::vector<ReportedRule> reasons;
  friend bool operator==(const SymbolOutcome&, const SymbolOutcome&) = default;
};
struct IntervalOutcome {
  Interval values;
  std::vector<ReportedRule> reasons;
  friend bool operator==(const IntervalOutcome&,
                         const IntervalOutcome&) = default;
};

struct AttributeOpenValues {
  std::string attribute;
  Kind kind = Kind::kSymbolic;
  // Symbolic: every enabled symbol in declaration order, and the disabled
  // ones, which are not tried.
  std::vector<SymbolOutcome> symbols;
  std::vector<std::string> disabled;
  // Numeric: the declared range in pieces, lowest first, together exactly
  // the range; neighbours differ in their reasons.
  std::vector<IntervalOutcome> intervals;
  // The contradictions over the attribute reported with every value tried.
  std::vector<ReportedRule> standing;
};

struct OpenValues {
  // Per attribute asked for, in the order asked.
  std::vector<AttributeOpenValues> attributes;
  // Each attribute's standing contradictions together, once each, in
  // configuration order.
  std::vector<ReportedRule> standing;
  // The session checks made.
  std::size_t checks = 0;
};

// The open values of `given` for each attribute of `attributes`, asking
// `session`. Pre: `rules` is the rule set committed into the catalog that
// `session` asks, `given` is a deliver set read against it (reader.h) or
// generated for it, and every name of `attributes` is declared by `rules`.
// Cost: per attribute, one session check for each class of values that the
// rules' predicates on it cannot tell apart (at most one per enabled
// symbol, or per piece of the range), plus time linear in the rule set's
// size and in what the predicates on the attribute list or cover.
OpenValues FindOpenValues(ch::IServerSession& session, const RuleSet& rules,
                          const DeliverSetEntry& given,
                          const std::vector<std::string>& attributes);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_OPEN_VALUES_H_
