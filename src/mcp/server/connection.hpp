// The agent server's connections: each accepted socket is served on a
// worker of the server, request after request while it is kept alive, and a
// handler can ask whether the client of the request it answers is still
// connected, or have the connection end once its answer is written.
#pragma once

#include <httplib.h>

#include <functional>

namespace mcp::server {

class AgentHttpServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

// For a handler on a connection's worker: true once the client of the
// request being answered has gone. The check may be kept and asked later,
// from any thread, while the request is being answered.
std::function<bool()> client_gone_check();

// For a handler on a connection's worker: the connection ends after this
// answer, whatever the request asked (its body was not read to the end).
void end_connection_after_answer();

}  // namespace mcp::server
