// Committing a rule set into the catalog the way a configuration provider
// does: through a builder of the configuration server, attributes first,
// then the disabled symbols, then the contradictions, then one commit.
//
// Thread safety: thread-compatible, as the builder it is given.

#ifndef TOOLS_WORKBENCH_CONFIGURE_H_
#define TOOLS_WORKBENCH_CONFIGURE_H_

#include <vector>

#include "iface/chconfigi/configuration.h"
#include "model.h"

namespace kelv::workbench {

// Declares every attribute of `rules` and the contradictions for which
// `keep` is true (all of them when `keep` is empty) on `builder`, in file
// order, and commits. `builder` is ended afterwards. Pre: `rules` read
// without errors (reader.h) or made by the generator; `keep` is empty or has
// one entry per contradiction.
void Configure(const RuleSet& rules, iface::chconfigi::IBuilder& builder,
               const std::vector<bool>& keep = {});

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_CONFIGURE_H_
