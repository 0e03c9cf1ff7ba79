// The contradiction-configuration interfaces: the configuration server a
// configuration provider obtains builders from, and the builder on which it
// declares one pass of rules.

#ifndef KELV_IFACE_CHCONFIGI_CONFIGURATION_H_
#define KELV_IFACE_CHCONFIGI_CONFIGURATION_H_

#include <memory>
#include <string>
#include <vector>

#include "iface/base/export.h"
#include "iface/chconfigi/records.h"

namespace kelv::iface::chconfigi {

// One configuration pass: attributes first, then symbol flags and
// contradictions over them, then one commit().
//
// Thread safety: thread-compatible; one provider thread at a time.
class KELV_IFACE_API IBuilder {
 public:
  // Declares a numeric attribute with the bounds of `range`.
  virtual void createNumericAttribute(const std::string& name,
                                      const Range& range) = 0;
  // Declares a symbolic attribute with `symbols`, in order, all enabled.
  virtual void createSymbolicAttribute(const std::string& name,
                                       const SymbolList& symbols) = 0;
  // Enables or disables `symbols` of the symbolic attribute `name`.
  virtual void setSymbolsEnabled(const std::string& name,
                                 const SymbolList& symbols, bool enabled) = 0;
  // Adds a contradiction: it holds when every predicate holds.
  virtual void addContradiction(const std::vector<Predicate>& predicates,
                                ContradictionType type,
                                const std::string& label,
                                const std::string& description) = 0;
  // Hands the pass to the catalog, replacing its rules. Ends the builder.
  virtual void commit() = 0;
  virtual ~IBuilder();
};

// The configuration server.
//
// Thread safety: implementations are thread-safe.
class KELV_IFACE_API IContradictionConfiguration {
 public:
  // A new builder for one configuration pass, owned by the caller.
  virtual std::shared_ptr<IBuilder> createBuilder() = 0;
  virtual ~IContradictionConfiguration();

  // The server registered with the host, or empty when none is. Providers
  // ask here for the server they configure through. Thread-safe.
  static std::shared_ptr<IContradictionConfiguration> GetRegisteredServer();

 protected:
  // Registers `server` with the host, which keeps a reference to it until
  // UnregisterServer() or the next RegisterServer(). Thread-safe.
  static void RegisterServer(std::shared_ptr<IContradictionConfiguration> server);
  // Drops the registered server, if any. Thread-safe.
  static void UnregisterServer();
};

}  // namespace kelv::iface::chconfigi

#endif  // KELV_IFACE_CHCONFIGI_CONFIGURATION_H_
