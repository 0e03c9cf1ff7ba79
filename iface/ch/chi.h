// The contradiction-handling interfaces: the server a client registers with
// and the session through which it asks about deliver sets.

#ifndef KELV_IFACE_CH_CHI_H_
#define KELV_IFACE_CH_CHI_H_

#include <memory>
#include <string>
#include <vector>

#include "iface/base/export.h"
#include "iface/ch/records.h"

namespace kelv::iface::ch {

// A client's session with the contradiction-handling server.
//
// Thread safety: implementations are thread-safe; any number of threads may
// call any operation of one session at the same time.
class KELV_IFACE_API IServerSession {
 public:
  // The names of the catalog's attributes, in the catalog's order.
  virtual std::vector<std::string> getNames() = 0;

  // For every attribute marked in `attributes` that the catalog knows: the
  // values the catalog allows for it.
  virtual DeliverSetValues getValues(
      const DeliverSetAttributes& attributes) = 0;

  // The contradictions `deliverSet` contains, one record per contradiction,
  // in the catalog's order.
  virtual std::vector<Contradiction> getContradictions(
      const DeliverSet& deliverSet) = 0;

  // As above, with the attributes marked in `attributes` treated as queried:
  // their values are still open.
  virtual std::vector<Contradiction> getContradictions(
      const DeliverSet& deliverSet, const DeliverSetAttributes& attributes) = 0;

  // A deliver set holding only the values that resolve the contradictions
  // of `deliverSet`, changing queried attributes first; empty when
  // `deliverSet` contains none.
  virtual DeliverSet resolveContradictions(
      const DeliverSet& deliverSet, const DeliverSetAttributes& attributes) = 0;

  // Asks the server to unlist this session. The session stays usable.
  virtual void unregisterClient() = 0;

  virtual ~IServerSession();
};

// The contradiction-handling server.
//
// Thread safety: implementations are thread-safe.
class KELV_IFACE_API IChi {
 public:
  // A new session for the client `clientName`, owned by the caller. Equal
  // names give independent sessions.
  virtual std::shared_ptr<IServerSession> registerClient(
      const std::string& clientName) = 0;

  virtual ~IChi();

  // The server registered with the host, or empty when none is. Clients ask
  // here for the server they register with. Thread-safe.
  static std::shared_ptr<IChi> GetRegisteredServer();

 protected:
  // Registers `server` with the host, which keeps a reference to it until
  // UnregisterServer() or the next RegisterServer(). Thread-safe.
  static void RegisterServer(std::shared_ptr<IChi> server);
  // Drops the registered server, if any. Thread-safe.
  static void UnregisterServer();
};

}  // namespace kelv::iface::ch

#endif  // KELV_IFACE_CH_CHI_H_
