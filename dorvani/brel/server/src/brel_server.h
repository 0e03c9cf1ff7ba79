// The contradiction-handling server: the host creates it through
// CHServer::Construct and registers it; clients register with it and receive
// sessions.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_SERVER_H_
#define DORVANI_BREL_SERVER_SRC_BREL_SERVER_H_

#include <memory>
#include <string>

#include "brel_export.h"
#include "iface/ao/active_object.h"
#include "iface/brel/catalog.h"
#include "iface/ch/chi.h"

namespace kelv::dorvani::brel {

class CHServerSession;
class CHServerTestPeer;
class SessionList;

// Hands out client sessions and keeps the list of those it handed out until
// their clients unregister, in the order their add jobs ran. The list is
// read and written only by the add and remove jobs, which the server's own
// active object runs one at a time, in posting order, on its worker thread;
// so it takes no lock, and a session's add job always runs before its remove
// job. Each job costs the worker the same however many sessions are listed
// (see SessionList): a client coming and going beside many long-lived ones
// does not slow the worker down.
//
// Servers are owned by std::shared_ptr (see Construct): registerServer,
// registerClient, addServerSession and removeServerSession need a shared
// pointer to their own object and throw std::bad_weak_ptr without one,
// before anything is posted or registered.
//
// Thread safety: thread-safe. Every operation may be called from any thread
// at the same time.
class CHServer : public iface::ch::IChi,
                 public std::enable_shared_from_this<CHServer> {
 public:
  // A new server owned by the returned shared pointer, which the caller
  // owns. The server holds the catalog and an active object of its own.
  BREL_EXPORT static std::shared_ptr<CHServer> Construct();

  // Prefer Construct(); a server made otherwise cannot post or register.
  CHServer();

  // A new session for `clientName`, owned by the caller; the server lists it
  // through a job and holds a second reference while it is listed. Returns
  // before the job has run. Equal names give independent sessions. Works in
  // every state of the server, registered or not. When it throws (no
  // memory) no session was made and nothing was posted.
  std::shared_ptr<iface::ch::IServerSession> registerClient(
      const std::string& clientName) override;

  // Stops the worker, then releases the catalog, then the listed sessions.
  // May run on the worker itself, when a job held the last reference.
  ~CHServer() override;

  // Hands the host a shared pointer to this server (IChi::RegisterServer),
  // which the host keeps until unregisterServer() or the next registration.
  // May be called again.
  virtual void registerServer();
  // Withdraws the host's registration (IChi::UnregisterServer); listed
  // sessions are not touched and stay usable.
  virtual void unregisterServer();

  // Post the job that lists, or unlists, `session` and return at once; the
  // job holds the server and `session` until it has run. `session` must not
  // be empty. The add job appends `session` to the list; the remove job
  // unlists the earliest entry that is `session` (by identity, not name),
  // and when there is none it makes a fatal report and leaves the list as it
  // is. Cost of each job on the worker: constant (amortised for the add job,
  // which now and then doubles the list's index), independent of the number
  // of listed sessions. Cost here: the allocations of the job and of the
  // copy the active object queues (for an add, each holds a list node).
  //
  // Exception safety: whatever the job needs is allocated here, so an
  // allocation failure throws to the caller with nothing posted; a posted
  // job always changes the list, and a trace it cannot make (no memory) is
  // lost rather than undo it.
  void addServerSession(std::shared_ptr<CHServerSession> session);
  void removeServerSession(std::shared_ptr<CHServerSession> session);

 private:
  friend class CHServerTestPeer;

  // What addServerSession() does; `made` tells that `session` was just made
  // by registerClient(), so that no entry of the list holds it and the add
  // job links it without looking for its other entries.
  void postAdd(std::shared_ptr<CHServerSession> session, bool made);

  // Touched only by jobs on the worker, and by the destructor after the
  // worker has stopped. The add job links in the node its caller made, and
  // neither job needs to allocate (the index grows when it can): once
  // posted, a job cannot fail.
  std::unique_ptr<SessionList> sessions;
  std::shared_ptr<iface::brel::ICatalog> catalog;  // kept alive; never called
  std::shared_ptr<iface::ao::IActiveObject> activeObject;
};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_SERVER_H_
