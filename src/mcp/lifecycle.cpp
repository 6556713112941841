/*
 * Starts, stops and reports the one agent server of a shared state, and passes setting changes on
 * to it. Everything meets in a ServerSlot, whose mutex guards the running handle. The slot is made
 * by the first start and stays when the server ends, so "no slot" and "empty slot" both mean that
 * nothing runs. A server leaves the slot either through stop or through forget, the callback it
 * was started with.
 */
#include "mcp/lifecycle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>

#include "mcp/addresses.hpp"
#include "mcp/server/running_server.hpp"
#include "mcp/state.hpp"

namespace mcp {

namespace {

struct McpServerHandle {
  McpState state;
  std::shared_ptr<server::RunningServer> run;
  std::uint16_t port;
};

}  // namespace

// The running server, if one runs; kept in the shared state.
struct ServerSlot {
  std::mutex mutex;
  std::optional<McpServerHandle> running;
};

namespace {

// The slot, made by the first start; none yet: no server runs.
std::shared_ptr<ServerSlot> slot_of(const command_layer::SharedState& registries) {
  return registries.share<ServerSlot>();
}

// A server that stops serving by itself leaves the slot, so that status
// says so and a new start is possible.
void forget(const std::weak_ptr<ServerSlot>& weak, const std::shared_ptr<const server::RunningServer*>& run) {
  // Held weakly, so the callback does not keep the slot alive, which itself owns the server.
  auto slot = weak.lock();
  if (!slot) return;
  // Declared before the lock, so it is destroyed after the lock is released: the server's handle
  // is not torn down with the mutex held.
  std::optional<McpServerHandle> gone;
  std::lock_guard lock(slot->mutex);
  // The comparison protects a successor: if this server was stopped and another started meanwhile,
  // the slot holds a different pointer and stays as it is.
  if (slot->running && slot->running->run.get() == *run) {
    gone = std::move(slot->running);
    slot->running.reset();
  }
}

// Runs `change` on the running server's state, if one runs.
template <class Fn>
void with_running(command_layer::SharedState& registries, Fn&& change) {
  auto slot = slot_of(registries);
  if (!slot) return;
  // The lock is held while `change` runs, so `change` must not call anything that locks the slot
  // again; std::mutex is not recursive. Locks inside the state are taken after this one.
  std::lock_guard lock(slot->mutex);
  if (slot->running) change(slot->running->state);
}

}  // namespace

std::expected<std::string, std::string> start(std::uint16_t port, command_layer::SharedState& registries,
                                              command_layer::EventSink* app_handle, std::string token,
                                              bool allow_non_local_ollama) {
  // Zero is the only value to refuse, as the type already limits the port to 65535.
  if (port == 0) return std::unexpected(std::string("port must be a valid port number (1–65535), got '0'"));
  auto slot = registries.share_or_make<ServerSlot>();
  // Held to the end, so two starts at once cannot both find the slot empty, and a callback that
  // fires early waits until the handle is stored.
  std::lock_guard lock(slot->mutex);
  if (slot->running) return std::unexpected(std::string(kAlreadyRunning));
  McpState state = McpState::create(registries, app_handle, port, token, allow_non_local_ollama);
  // The callback must exist before the server whose address it compares, so it shares this cell,
  // null at first and filled once the start has succeeded.
  std::shared_ptr<const server::RunningServer*> self = std::make_shared<const server::RunningServer*>(nullptr);
  std::weak_ptr<ServerSlot> weak = slot;
  auto run = server::RunningServer::start(state, [weak, self] { forget(weak, self); });
  if (!run) return std::unexpected(run.error());
  *self = run->get();  // read by `forget` under the slot's lock
  slot->running = McpServerHandle{std::move(state), std::move(*run), port};
  return sse_url(port, token);
}

std::expected<void, std::string> stop(command_layer::SharedState& registries) {
  auto slot = slot_of(registries);
  if (!slot) return std::unexpected(std::string(kNotRunning));
  // The handle is moved out under the lock and stopped outside it, so that forget can take the
  // mutex while the server ends; it then finds nothing of this server to remove.
  std::optional<McpServerHandle> taken;
  {
    std::lock_guard lock(slot->mutex);
    if (!slot->running) return std::unexpected(std::string(kNotRunning));
    taken = std::move(slot->running);
    // Needed after the move: a moved-from optional still counts as holding a value, and the slot
    // would go on looking occupied.
    slot->running.reset();
  }
  taken->run->stop(kStopGrace);
  return {};
}

command_layer::Json status(const command_layer::SharedState& registries) {
  using command_layer::Json;
  Json out = Json::object();
  auto slot = slot_of(registries);
  if (!slot) {
    out["running"] = false;
    return out;
  }
  // Held until the return, because s and token below are references into the running handle.
  std::lock_guard lock(slot->mutex);
  if (!slot->running) {
    out["running"] = false;
    return out;
  }
  const McpState& s = slot->running->state;
  const std::size_t clients = s.client_count();
  const std::size_t runs = s.runs->lock_even_if_poisoned()->size();
  const std::string& token = *s.token;
  const std::uint16_t port = slot->running->port;
  // Written in ascending key order.
  out["clients"] = clients;
  out["openapi_url"] = openapi_url(port, token);
  out["port"] = port;
  out["running"] = true;
  out["runs"] = runs;
  out["token"] = token;
  out["url"] = sse_url(port, token);
  out["url_without_token"] = sse_url_without_token(port);
  return out;
}

void update_selected_node(command_layer::SharedState& registries, const std::string& session_id,
                          const std::string& node_id) {
  with_running(registries, [&](const McpState& s) { s.context->lock_even_if_poisoned()->set_selected_node(session_id, node_id); });
}

void update_selected_capture(command_layer::SharedState& registries, const std::string& capture_ref) {
  with_running(registries, [&](const McpState& s) { s.context->lock_even_if_poisoned()->selected_capture_ref = capture_ref; });
}

void set_llm_history_enabled(command_layer::SharedState& registries, bool enabled) {
  with_running(registries, [&](const McpState& s) { *s.llm_history_enabled->lock_even_if_poisoned() = enabled; });
}

// Reaches a running server only; without one the value is dropped, and the next start gets its own
// as an argument.
void set_allow_non_local_ollama(command_layer::SharedState& registries, bool allow) {
  with_running(registries, [&](const McpState& s) { s.allow_non_local_ollama->store(allow); });
}

std::expected<void, std::string> clear_llm_history(command_layer::SharedState& registries,
                                                   const std::string& session_id) {
  auto slot = slot_of(registries);
  if (!slot) return std::unexpected(std::string(kNotRunning));
  std::optional<McpState> state;
  {
    std::lock_guard lock(slot->mutex);
    if (!slot->running) return std::unexpected(std::string(kNotRunning));
    // A copy, so the file work below runs without the slot's lock and a stop in between does not
    // take the state away.
    state = slot->running->state;
  }
  if (auto path = state->history_path_for_session(session_id)) {
    // Empties the file in place. Without O_CREAT a missing file is not created, and O_NOFOLLOW
    // refuses a symbolic link as the last path component. A failed open is passed over, and the
    // lines in memory are still dropped.
    int fd = ::open(path->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) ::close(fd);
  }
  state->history_lines->lock_even_if_poisoned()->erase(session_id);
  // Sent after the erase, so a listener that reads the history lines again no longer finds the old
  // ones.
  state->emit_tree_changed(session_id);
  return {};
}

}  // namespace mcp
