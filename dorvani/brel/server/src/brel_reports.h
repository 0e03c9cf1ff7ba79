// The texts of the module's fatal reports that a host or client may act on,
// so that it compares with the module's own text rather than a copy of it.
// A report reaches the host's logging library (iface/log/log.h) with the
// text as its message.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_REPORTS_H_
#define DORVANI_BREL_SERVER_SRC_BREL_REPORTS_H_

namespace kelv::dorvani::brel {

// IServerSession::resolveContradictions found no resolution that ends every
// contradiction of the deliver set.
inline constexpr char kUnresolvedReport[] =
    "Could not resolve all contradictions.";

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_REPORTS_H_
