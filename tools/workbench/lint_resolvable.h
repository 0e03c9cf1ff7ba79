// Whether the resolve defaults resolve each contradiction of a rule set, the
// lint check that asks the module: the host's session resolves a witness of
// the contradiction (Witness(), lint_rules.h), a deliver set that makes it
// hold, and what comes of that is the answer.
//
// CheckEachWitness resolves every witness in turn. CheckWitnesses gives the
// same answers with far fewer resolutions (the banner in
// lint_resolvable.cpp says why they are the same): a witness that several
// contradictions share is resolved once, and a witness the resolver was
// found to leave without a way out answers for the others that leave the
// resolver the same values to choose from. At 20,000 rules over two
// attributes, where nearly every witness has no way out, that is one
// resolution in forty.
//
// Thread safety: thread-compatible, as the Host they ask.

#ifndef TOOLS_WORKBENCH_LINT_RESOLVABLE_H_
#define TOOLS_WORKBENCH_LINT_RESOLVABLE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "examine.h"
#include "host.h"
#include "iface/log/log.h"
#include "model.h"

namespace kelv::workbench {

// What the session made of one contradiction's witness.
struct WitnessOutcome {
  Resolution::Status status = Resolution::Status::kClean;
  std::vector<std::string> left;  // the labels left, when kLeft
  // The fatal reports made while it was resolved, without the one that says
  // that no resolution was found (the status says so).
  std::vector<iface::log::Entry> reports;
  friend bool operator==(const WitnessOutcome&,
                         const WitnessOutcome&) = default;
};

struct WitnessOutcomes {
  // Per contradiction, in configuration order; nothing for one without a
  // witness (it never holds).
  std::vector<std::optional<WitnessOutcome>> outcomes;
  // The resolutions asked of the host's session.
  std::size_t resolutions = 0;
};

// The outcome of every contradiction's witness, each resolved through the
// host's session. Pre: `rules` read without errors (or made by the
// generator) and committed into `host`, no fatal report pending in it.
// Cost: one resolution per contradiction with a witness.
WitnessOutcomes CheckEachWitness(Host& host, const RuleSet& rules);

// The same outcomes, found with fewer resolutions. Pre: as above, and no
// Host::Scratch alive (this makes one for its questions about the
// defaults).
WitnessOutcomes CheckWitnesses(Host& host, const RuleSet& rules);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_LINT_RESOLVABLE_H_
