// What the workbench finds out about deliver sets by asking a session:
// their contradictions, their resolutions checked again, and explanations of
// both. Every answer is a JSON value, which `--json` prints as it is and the
// tables (tables.h) lay out for people.
//
// Thread safety: thread-compatible, as the Host it asks.

#ifndef TOOLS_WORKBENCH_EXAMINE_H_
#define TOOLS_WORKBENCH_EXAMINE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/records.h"
#include "iface/log/log.h"
#include "json_source.h"
#include "model.h"
#include "vocabulary.h"

namespace kelv::workbench {

// What came of resolving one deliver set.
struct Resolution {
  enum class Status {
    kClean,         // no contradiction: nothing to resolve
    kResolved,      // the resolution applied, the set checks clean
    kLeft,          // the resolution applied, contradictions are left
    kUnresolvable,  // no resolution came back
  };

  Status status = Status::kClean;
  std::vector<ch::Contradiction> before;   // with the set's queried marks
  ch::DeliverSet result;                   // what the session returned
  iface::brel::ResolveOutcome outcome;     // of the catalog's search
  Records after;                           // the set with `result` applied
  std::vector<ch::Contradiction> left;     // `after` checked again
  std::vector<iface::log::Entry> reports;  // fatal reports meanwhile
};

// "clean", "resolved", "left", "unresolvable".
const char* StatusName(Resolution::Status status);

// Checks `records` on `session`, resolves it when it has contradictions,
// applies the resolution and checks again. The fatal reports the module
// makes meanwhile are taken from `host` into the result.
Resolution Resolve(Host& host, ch::IServerSession& session,
                   const Records& records);

class Examiner {
 public:
  // `rules` is the rule set committed into `host`; both must outlive the
  // examiner.
  Examiner(Host& host, const RuleSet& rules);

  // One deliver set's entry of `check`, `resolve` and `explain`.
  Json check(const DeliverSetEntry& given);
  Json resolve(const DeliverSetEntry& given);
  Json explain(const DeliverSetEntry& given);

  // The rule a reported contradiction comes from, matched in configuration
  // order from `from` on, or nothing.
  std::optional<std::size_t> match(const ch::Contradiction& contradiction,
                                   std::size_t from) const;

  // The reported contradictions, each with its rule and, per predicate, the
  // value of `settings` that made it hold (or that it is queried).
  Json contradictions(const std::vector<ch::Contradiction>& found,
                      const Records& records) const;

 private:
  Json header(const DeliverSetEntry& given) const;
  Json changes(const DeliverSetEntry& given, const Resolution& r) const;
  Json undo(const DeliverSetEntry& given, const Resolution& r);
  Json core(const DeliverSetEntry& given);

  Host& host_;
  const RuleSet& rules_;
  std::vector<ch::DeliverSetValues> values_;  // per rule, as reports carry it
};

// Fatal reports as JSON: {"text", "function"} each.
Json ReportsJson(const std::vector<iface::log::Entry>& reports);

// The settings of a deliver set as a JSON object.
Json SettingsJson(const std::map<std::string, Value>& settings);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_EXAMINE_H_
