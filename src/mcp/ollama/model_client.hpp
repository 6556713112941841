// The HTTP client of one chat turn or model-list request: libcurl over
// exactly the URL that the guard checked, http and https only, no
// redirects, bounded connect and transfer times, an optional bound on the
// model server's silence, and a cancel check that ends a transfer when the
// chat window has gone.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace mcp::ollama {

struct HttpReply {
  long status = 0;
  std::string body;
};

class ModelClient {
 public:
  // `allow_other_hosts` is the flag the guard read; when it is off every URL
  // is checked again before it is used. `cancelled` is asked while a
  // transfer runs (may be empty).
  ModelClient(bool allow_other_hosts, std::chrono::seconds transfer_limit, std::function<bool()> cancelled = {});
  // A transfer also fails when the server sends nothing for `limit`, or
  // when its reply, once begun, is not complete within `limit`.
  void set_silence_limit(std::chrono::seconds limit);
  ~ModelClient();
  ModelClient(const ModelClient&) = delete;
  ModelClient& operator=(const ModelClient&) = delete;

  // The error is the client's text: what failed, then " for url ({})".
  std::expected<HttpReply, std::string> get(const std::string& url);
  std::expected<HttpReply, std::string> post_json(const std::string& url, const std::string& body);

 private:
  std::expected<HttpReply, std::string> perform(const std::string& url, const std::string* body);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// How long a chat turn waits for its model server between bytes:
// SABLEMOOR_OLLAMA_TIMEOUT_SECS when it holds a whole number of seconds
// above 0, else 300.
std::chrono::seconds model_silence_limit();

// "404 Not Found": the status and its standard reason phrase, or
// "<unknown status code>" for a code that has none.
std::string status_line(long status);

}  // namespace mcp::ollama
