// What the workbench finds out about deliver sets by asking a session:
// their contradictions, their resolutions checked again, and explanations of
// both. Every answer is a JSON value, which `--json` prints as it is and the
// tables (tables.h) lay out for people.
//
// Thread safety: thread-compatible, as the Host it asks.

#ifndef TOOLS_WORKBENCH_EXAMINE_H_
#define TOOLS_WORKBENCH_EXAMINE_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "iface/brel/reference/catalog.h"
#include "iface/ch/records.h"
#include "iface/log/log.h"
#include "job_checks.h"
#include "json_source.h"
#include "model.h"
#include "rule_match.h"
#include "vocabulary.h"

namespace kelv::workbench {

// What came of resolving one deliver set.
struct Resolution {
  using Status = Outcome;  // model.h

  Status status = Status::kClean;
  std::vector<ch::Contradiction> before;   // with the set's queried marks
  ch::DeliverSet result;                   // what the session returned
  iface::brel::ResolveOutcome outcome;     // of the catalog's search
  Records after;                           // the set with `result` applied
  std::vector<ch::Contradiction> left;     // `after` checked again
  std::vector<iface::log::Entry> reports;  // fatal reports meanwhile
};

// The outcome's name, OutcomeName() (model.h).
const char* StatusName(Resolution::Status status);

// Checks `records` on `session`, resolves it when it has contradictions,
// applies the resolution and checks again. The fatal reports the module
// makes meanwhile are taken from `host` into the result. Unresolvable only
// on the module's report that it could not resolve the set; a resolution
// that comes back without it is applied, even when it changes nothing (the
// contradictions are then left).
Resolution Resolve(Host& host, ch::IServerSession& session,
                   const Records& records);

class Examiner {
 public:
  // `rules` is the rule set committed into `host`; both must outlive the
  // examiner. `warnings` are those about the job's values (job_checks.h):
  // each deliver set's entry lists its own, and a contradiction left after
  // a resolution those about the attributes it tests.
  Examiner(Host& host, const RuleSet& rules,
           const std::vector<ValueWarning>& warnings = {});

  // One deliver set's entry of `check`, `resolve` and `explain`.
  Json check(const DeliverSetEntry& given);
  Json resolve(const DeliverSetEntry& given);
  Json explain(const DeliverSetEntry& given);

  // The values left open in `given` for each of `attributes` (open_values.h),
  // with the set's settings and standing contradictions. Pre: every name of
  // `attributes` is declared by the rule set.
  Json values(const DeliverSetEntry& given,
              const std::vector<std::string>& attributes);

  // The reported contradictions, each with its rule and, per predicate, the
  // value of `settings` that made it hold (or that it is queried).
  Json contradictions(const std::vector<ch::Contradiction>& found,
                      const Records& records) const;

 private:
  Json header(const DeliverSetEntry& given) const;
  // `list` (contradictions()) with, beside each, the warnings about
  // `given`'s values of the attributes it tests.
  Json withWarnings(const DeliverSetEntry& given, Json list) const;
  Json changes(const DeliverSetEntry& given, const Resolution& r) const;
  Json undo(const DeliverSetEntry& given, const Resolution& r);
  Json core(const DeliverSetEntry& given);

  Host& host_;
  const RuleSet& rules_;
  RuleMatcher matcher_;
  // The warnings about each deliver set's values, by the set's pointer.
  std::map<std::string, std::vector<ValueWarning>> warnings_;
};

// Fatal reports as JSON: {"text", "function"} each.
Json ReportsJson(const std::vector<iface::log::Entry>& reports);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_EXAMINE_H_
