/*
 * Writes payloads in event-stream form and serves each agent's long-lived stream. sse_handler
 * makes an id and a queue, registers both with the state, and leaves a content provider that turns
 * queued payloads into events until the queue closes or a write fails. The release callback then
 * undoes the registration.
 */
#include "mcp/server/event_stream.hpp"

#include <httplib.h>
#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "mcp/addresses.hpp"
#include "mcp/server/handlers.hpp"
#include "mcp/server/message_lanes.hpp"
#include "mcp/server/request_checks.hpp"

namespace mcp::server {

std::string event_text(const SsePayload& payload) {
  std::string out;
  if (payload.kind == SsePayload::Kind::Endpoint) out += "event: endpoint\n";
  std::string_view rest = payload.text;
  for (;;) {
    // "a\nb" becomes two data lines, and an empty text still gets one. On the last piece lf is
    // npos, so substr takes all that is left.
    std::size_t lf = rest.find('\n');
    out += "data: ";
    out += rest.substr(0, lf);
    out += '\n';
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  // The blank line ends the event; without it a reader would keep waiting for more fields.
  out += '\n';
  return out;
}

std::string new_client_id() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random bytes for a client id");
  // The high half of byte 6 becomes the version, 4 (0xAB turns into 0x4B), and the top two bits of
  // byte 8 become the variant, 10 (0xFF turns into 0xBF).
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 15];
  }
  return out;
}

namespace {

void console(const char* what, const std::string& id) {
  std::fprintf(stderr, "[MCP] client %s: %s\n", what, id.c_str());
  std::fflush(stderr);
}

}  // namespace

void sse_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res) {
  std::string id = new_client_id();
  auto queue = std::make_shared<ClientQueue>();
  // A client that put its token in the query cannot send a header with its
  // posts either, so its address carries the token the same way.
  std::optional<std::string_view> authorization;
  // `authorization` is only a view into this string, so the string must outlive it.
  std::string header;
  if (req.has_header("Authorization")) {
    header = req.get_header_value("Authorization");
    authorization = header;
  }
  auto offered = offered_token(authorization, req.target);
  std::optional<std::string_view> token_in_address;
  if (offered && offered->source == TokenSource::Query) token_in_address = *state->token;
  // Queued before the client is registered, so the address goes ahead of any message pushed
  // through the state.
  queue->push(SsePayload::endpoint(message_endpoint(id, token_in_address)));
  // On refusal the provider and its release callback are not set yet, so no removal runs for a
  // client that was not added.
  if (!state->add_client(id, queue)) {
    res.status = 503;
    return;
  }
  console("connected", id);
  res.set_header("Cache-Control", "no-cache");
  res.set_chunked_content_provider(
      "text/event-stream",
      [queue](std::size_t, httplib::DataSink& sink) {
        // One call writes at most one event; httplib calls the provider again until sink.done() or
        // a false return.
        auto next = queue->pop(kKeepAliveAfter, [&sink] { return sink.is_writable(); });
        switch (next.outcome) {
          case ClientQueue::Outcome::Closed:
            sink.done();
            return true;
          case ClientQueue::Outcome::Quiet:
            return sink.write(kKeepAlive, 3);
          case ClientQueue::Outcome::Payload: {
            std::string text = event_text(*next.payload);
            return sink.write(text.data(), text.size());
          }
        }
        return false;
      },
      // The response is gone, whether the queue closed or the agent left:
      // exactly once. The calls the client still has running stop.
      [state, id](bool) {
        state->remove_client(id);
        message_lanes_of(*state->registries).stops.client_left(id);
        console("disconnected", id);
      });
}

}  // namespace mcp::server
