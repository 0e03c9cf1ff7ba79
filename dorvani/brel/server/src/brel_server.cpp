#include "brel_server.h"

#include <utility>

#include "brel_log.h"
#include "brel_serversession.h"
#include "brel_session_list.h"

namespace kelv::dorvani::brel {
namespace {

constexpr const char* kConstruct = "kelv::dorvani::brel::CHServer::Construct";
constexpr const char* kServer = "kelv::dorvani::brel::CHServer::CHServer";
constexpr const char* kRegisterServer =
    "kelv::dorvani::brel::CHServer::registerServer";
constexpr const char* kUnregisterServer =
    "kelv::dorvani::brel::CHServer::unregisterServer";
constexpr const char* kRegisterClient =
    "kelv::dorvani::brel::CHServer::registerClient";
constexpr const char* kAddServerSession =
    "kelv::dorvani::brel::CHServer::addServerSession";
constexpr const char* kRemoveServerSession =
    "kelv::dorvani::brel::CHServer::removeServerSession";

}  // namespace

std::shared_ptr<CHServer> CHServer::Construct() {
  BREL_TRACE(2, kConstruct, "Construct");
  return std::make_shared<CHServer>();
}

CHServer::CHServer()
    : sessions(std::make_unique<SessionList>()),
      catalog(iface::brel::ICatalog::GetCatalog()),
      activeObject(
          iface::ao::IObjectFactory::GetObjectFactory()->createActiveObject()) {
  BREL_TRACE_EMPTY(2, kServer);
}

CHServer::~CHServer() {
  // Once the active object is released no job touches `sessions` any more:
  // from another thread its release waits for the worker to finish; on the
  // worker itself (a job held the last reference) that job has already run.
  activeObject.reset();
  catalog.reset();
  sessions->clear();
}

void CHServer::registerServer() {
  BREL_TRACE_EMPTY(2, kRegisterServer);
  RegisterServer(shared_from_this());
}

void CHServer::unregisterServer() {
  BREL_TRACE_EMPTY(2, kUnregisterServer);
  UnregisterServer();
}

std::shared_ptr<iface::ch::IServerSession> CHServer::registerClient(
    const std::string& clientName) {
  BREL_TRACE(1, kRegisterClient, "Client (%s): CHServer::registerClient",
             WholeText(clientName).c_str());
  // The server is bound weakly: a client may unregister after the server is
  // gone, and then nothing is left to unlist it from.
  CHServerSession::UnregisterCallback callback =
      [server = weak_from_this()](std::shared_ptr<CHServerSession> session) {
        if (const std::shared_ptr<CHServer> live = server.lock()) {
          live->removeServerSession(std::move(session));
        }
      };
  auto session = std::make_shared<CHServerSession>(clientName, callback);
  postAdd(session, true);  // no list holds it yet
  return session;
}

void CHServer::addServerSession(std::shared_ptr<CHServerSession> session) {
  postAdd(std::move(session), false);
}

void CHServer::postAdd(std::shared_ptr<CHServerSession> session, bool made) {
  // The list node is made here, where a failure reaches the caller.
  std::shared_ptr<CHServer> self = shared_from_this();
  activeObject->post([self = std::move(self),
                      node = SessionList::Prepare(
                          std::move(session),
                          made ? SessionList::Known::kUnlisted
                               : SessionList::Known::kAnything)]() mutable {
    try {
      BREL_TRACE(2, kAddServerSession,
                 "Client (%s): CHServer::addServerSession",
                 WholeText(node.session().getClientName()).c_str());
    } catch (...) {  // a lost trace must not lose the session
    }
    self->sessions->add(node);
  });
}

void CHServer::removeServerSession(std::shared_ptr<CHServerSession> session) {
  activeObject->post([self = shared_from_this(), session = std::move(session)] {
    const std::string& name = session->getClientName();
    try {
      BREL_TRACE(2, kRemoveServerSession,
                 "Client (%s): CHServer::removeServerSession",
                 WholeText(name).c_str());
    } catch (...) {  // a lost trace must not keep the session listed
    }
    if (!self->sessions->remove(session.get())) {
      BREL_FATAL(kRemoveServerSession,
                 "ServerSession for client (%s) not found",
                 WholeText(name).c_str());
    }
  });
}

}  // namespace kelv::dorvani::brel
