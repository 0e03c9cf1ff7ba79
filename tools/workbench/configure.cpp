/*
 * Replays a parsed rule set as calls on a configuration builder, translating the workbench's own
 * records into the module's. The kind of an attribute or predicate selects the numeric or the
 * symbolic call.
 */
#include "configure.h"

#include <cstddef>
#include <vector>

#include "iface/chconfigi/records.h"

namespace kelv::workbench {

namespace cfg = ::kelv::iface::chconfigi;

void Configure(const RuleSet& rules, cfg::IBuilder& builder,
               const std::vector<bool>& keep) {
  for (const AttributeDecl& decl : rules.attributes) {
    if (decl.kind == Kind::kNumeric) {
      builder.createNumericAttribute(
          decl.name, cfg::Range(decl.range.lower, decl.range.upper));
    } else {
      builder.createSymbolicAttribute(decl.name, decl.symbols);
    }
  }
  // A disabled symbol is declared like any other, then switched off: the
  // tray of a device that is not fitted, say.
  for (const AttributeDecl& decl : rules.attributes) {
    if (!decl.disabled.empty()) {
      builder.setSymbolsEnabled(decl.name, decl.disabled, false);
    }
  }
  for (std::size_t i = 0; i < rules.contradictions.size(); ++i) {
    // The emptiness test must come first, since an empty keep has no element to index. With keep =
    // {true, false, true} contradictions 0 and 2 are added; attributes are declared whatever keep
    // says.
    if (!keep.empty() && !keep[i]) {
      continue;
    }
    const ContradictionDecl& decl = rules.contradictions[i];
    std::vector<cfg::Predicate> predicates;
    predicates.reserve(decl.predicates.size());
    for (const PredicateDecl& p : decl.predicates) {
      if (p.kind == Kind::kSymbolic) {
        predicates.emplace_back(cfg::SymbolicPredicate(p.attribute, p.symbols));
      } else {
        std::vector<cfg::Range> ranges;
        for (const Interval& r : p.ranges) {
          ranges.emplace_back(r.lower, r.upper);
        }
        predicates.emplace_back(
            cfg::NumericPredicate(p.attribute, std::move(ranges)));
      }
    }
    // The cast does not check its operand, so decl.type must already be the number of an existing
    // contradiction type.
    builder.addContradiction(predicates,
                             static_cast<cfg::ContradictionType>(decl.type),
                             decl.label, decl.description);
  }
  builder.commit();
}

}  // namespace kelv::workbench
