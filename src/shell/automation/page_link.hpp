// The automation bridge's WebSocket (test mode): the page connects to it on
// the test port plus one, proving itself with the bridge token, and answers
// the requests sent to it (run script, list or invoke test controls).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "command_layer/command_registry.hpp"

namespace shell::automation {

class PageLink {
 public:
  // `page_token` is the bridge token; `page_origins` the origins the page
  // may connect from (the bridge's own).
  PageLink(std::string page_token, std::vector<std::string> page_origins);
  ~PageLink();
  PageLink(const PageLink&) = delete;
  PageLink& operator=(const PageLink&) = delete;

  std::expected<void, std::string> start(std::uint16_t port);
  void stop();

  // Sends `message` (an object; an "id" is added) to the connected page
  // and waits for its answer: the value, or the page's error text.
  std::expected<command_layer::Json, std::string> request(command_layer::Json message, std::chrono::seconds timeout);
  // What the page said when it connected, or null when none is connected.
  command_layer::Json page() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell::automation
