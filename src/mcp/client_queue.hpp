// One agent's event-stream queue: the payloads waiting to be written on its
// stream, oldest first. The queue is bounded in items and bytes; a push that
// would overflow it closes it, which ends that agent's stream, so a stalled
// agent cannot make the server hold its answers without limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace mcp {

// One item of a queue: the address the agent posts to (sent first), or one
// JSON-RPC message as compact JSON text.
struct SsePayload {
  enum class Kind { Endpoint, Message };
  Kind kind;
  std::string text;

  static SsePayload endpoint(std::string address) { return {Kind::Endpoint, std::move(address)}; }
  static SsePayload message(std::string json) { return {Kind::Message, std::move(json)}; }
};

class ClientQueue {
 public:
  static constexpr std::size_t kMaxItems = 1024;
  static constexpr std::size_t kMaxBytes = 64u << 20;

  explicit ClientQueue(std::size_t max_items = kMaxItems, std::size_t max_bytes = kMaxBytes)
      : max_items_(max_items), max_bytes_(max_bytes) {}

  // Queues the payload without waiting. False when the queue is closed, or
  // when the payload does not fit, which closes the queue.
  bool push(SsePayload payload);

  // Closes the queue: what it still holds is dropped and the reader ends.
  void close();
  bool closed() const;

  enum class Outcome { Payload, Quiet, Closed };
  struct Next {
    Outcome outcome;
    std::optional<SsePayload> payload;
  };
  // The oldest payload; Quiet when none came within `quiet`, Closed once the
  // queue is closed. Every `poll` it asks `still_wanted` (when given) and
  // answers Closed when the reader has gone.
  Next pop(std::chrono::milliseconds quiet, const std::function<bool()>& still_wanted = {},
           std::chrono::milliseconds poll = std::chrono::milliseconds(500));

 private:
  const std::size_t max_items_;
  const std::size_t max_bytes_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SsePayload> items_;
  std::size_t bytes_ = 0;
  bool closed_ = false;
};

}  // namespace mcp
