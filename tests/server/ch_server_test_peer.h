// Test access to a CHServer's active object and session list.

#ifndef TESTS_SERVER_CH_SERVER_TEST_PEER_H_
#define TESTS_SERVER_CH_SERVER_TEST_PEER_H_

#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "brel_server.h"
#include "brel_serversession.h"
#include "brel_session_list.h"

namespace kelv::dorvani::brel {

class CHServerTestPeer {
 public:
  using Sessions = std::vector<std::shared_ptr<CHServerSession>>;

  // Waits until every job posted to `server` before the call has run and
  // returns a copy of the list as it stands then. The list is read inside a
  // job, on the worker, where the add and remove jobs write it.
  static Sessions Listed(CHServer& server) {
    std::promise<Sessions> listed;
    std::future<Sessions> result = listed.get_future();
    server.activeObject->post(
        [&server, &listed] { listed.set_value(server.sessions->sessions()); });
    return result.get();
  }

  // Waits until every job posted to `server` before the call has run.
  static void Drain(CHServer& server) { Listed(server); }

  // Posts `job` to the server's active object.
  static void Post(CHServer& server, std::function<void()> job) {
    server.activeObject->post(job);
  }
};

}  // namespace kelv::dorvani::brel

#endif  // TESTS_SERVER_CH_SERVER_TEST_PEER_H_
