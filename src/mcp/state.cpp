/*
 * Builds the state of one agent server and carries out its operations on the client, file and
 * history tables. `create` takes some handles from the process's registries and makes the others
 * new, so two servers share the batch but not their runs or clients. The methods are const because
 * they change what the handles point to, not the handles. Each table is reached under its own
 * lock, and client queues are pushed to and closed only after the table's lock is released. The
 * emit methods do nothing without an event sink.
 */
#include "mcp/state.hpp"

#include "command_layer/command_lanes.hpp"
#include "command_layer/runtime.hpp"

namespace mcp {

namespace {

template <class T>
SharedGuarded<T> guarded(T value = T{}) {
  return std::make_shared<util::Guarded<T>>(std::move(value));
}

// The shell delivers the event; whatever goes wrong there is not the
// calling tool's business.
void emit(command_layer::EventSink* sink, std::string_view name, const nlohmann::ordered_json& payload) {
  try {
    sink->emit(name, payload);
  } catch (...) {
  }
}

// For a process whose shared state holds no pool (tests): one pool for
// every server, so that no server's last reference ends a pool from one of
// its own workers.
std::shared_ptr<util::thread_pool::ThreadPool> fallback_pool() {
  // Built at the first call and kept in a static, so later calls hand out the same pool.
  static const auto pool =
      std::make_shared<util::thread_pool::ThreadPool>(command_layer::runtime::async_pool_bound(), "mcp-task");
  return pool;
}

}  // namespace

SharedGuarded<McpBatch> process_batch(command_layer::SharedState& registries) {
  return registries.share_or_make<util::Guarded<McpBatch>>();
}

const char* run_status_text(McpRunStatus status) {
  switch (status) {
    case McpRunStatus::Pending: return "pending";
    case McpRunStatus::Running: return "running";
    case McpRunStatus::Done: return "done";
    case McpRunStatus::Failed: return "failed";
    case McpRunStatus::Cancelled: return "cancelled";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default label, so a
  // compiler can warn when a new status lacks its text.
  return "running";
}

void McpContext::set_selected_node(std::string session_id, std::string node_id) {
  // Copied here because the next line moves `session_id` away; the two lines cannot change places.
  active_session = session_id;
  selected_session_id = std::move(session_id);
  selected_node_id = std::move(node_id);
}

McpState McpState::create(command_layer::SharedState& registries, command_layer::EventSink* app_handle,
                          std::uint16_t port, std::string token, bool allow_non_local_ollama) {
  McpState s;
  // A plain pointer, as is `app_handle`: the state does not own them, so both must outlive every
  // copy of it.
  s.registries = &registries;
  s.files = registries.share<file_model::session::SessionRegistry>();
  s.run_control = registries.share<regex_analysis::model::run_control::SharedRunControl>();
  s.runs = guarded<std::unordered_map<std::string, McpRun>>();
  s.context = guarded<McpContext>();
  s.clients = guarded<std::unordered_map<std::string, std::shared_ptr<ClientQueue>>>();
  s.session_files = guarded<std::unordered_map<std::string, std::filesystem::path>>();
  s.batch = process_batch(registries);
  s.app_handle = app_handle;
  s.token = std::make_shared<const std::string>(std::move(token));
  s.allow_non_local_ollama = std::make_shared<std::atomic<bool>>(allow_non_local_ollama);
  s.history_paths = guarded<std::unordered_map<std::string, std::filesystem::path>>();
  s.history_lines = guarded<std::unordered_map<std::string, std::uint64_t>>();
  s.llm_history_enabled = guarded<bool>(true);
  // Agent runs are long commands: each on a caller thread of its own.
  if (auto lanes = registries.share<command_layer::CommandLanes>()) s.pool = lanes->callers;
  // Also reached when the lanes exist but hold no caller pool.
  if (!s.pool) s.pool = fallback_pool();
  s.closing = std::make_shared<std::atomic<bool>>(false);
  s.port = port;
  return s;
}

std::optional<std::filesystem::path> McpState::get_file_path(const std::string& session_id) const {
  auto lock = session_files->lock_even_if_poisoned();
  auto it = lock->find(session_id);
  if (it == lock->end()) return std::nullopt;
  // Returned as a copy, which stays valid after the lock is released and the entry changes.
  return it->second;
}

void McpState::send_to(const std::string& client_id, SsePayload payload) const {
  std::shared_ptr<ClientQueue> queue;
  {
    auto lock = clients->lock_even_if_poisoned();
    auto it = lock->find(client_id);
    if (it == lock->end()) return;
    // The shared reference keeps the queue alive if `remove_client` erases the entry before the
    // push below.
    queue = it->second;
  }
  queue->push(std::move(payload));
}

void McpState::remove_client(const std::string& client_id) const {
  std::shared_ptr<ClientQueue> queue;
  {
    auto lock = clients->lock_even_if_poisoned();
    auto it = lock->find(client_id);
    if (it == lock->end()) return;
    // Taken out of the table before closing, so no later `send_to` can find the queue.
    queue = std::move(it->second);
    lock->erase(it);
  }
  queue->close();
}

std::size_t McpState::client_count() const { return clients->lock_even_if_poisoned()->size(); }

bool McpState::add_client(const std::string& client_id, std::shared_ptr<ClientQueue> queue) const {
  auto lock = clients->lock_even_if_poisoned();
  // `closing` is read under the same lock under which `close_all_clients` sets it. A new client is
  // therefore either refused here or already in the table that is copied there, and no stream
  // slips past the stop. With 15 entries one more is taken; with 16 it is refused.
  if (closing->load() || lock->size() >= kMaxEventStreams) return false;
  (*lock)[client_id] = std::move(queue);
  return true;
}

void McpState::close_all_clients() const {
  std::unordered_map<std::string, std::shared_ptr<ClientQueue>> open;
  {
    auto lock = clients->lock_even_if_poisoned();
    closing->store(true);
    // A copy, not a move: the entries stay in the table, and in `client_count`, until
    // `remove_client` takes each one out.
    open = *lock;
  }
  for (auto& [id, queue] : open) queue->close();
}

std::optional<std::filesystem::path> McpState::history_path_for_session(const std::string& session_id) const {
  auto lock = history_paths->lock_even_if_poisoned();
  auto it = lock->find(session_id);
  if (it == lock->end()) return std::nullopt;
  return it->second;
}

std::uint64_t McpState::next_history_line(const std::string& session_id) const {
  auto lock = history_lines->lock_even_if_poisoned();
  // A missing entry starts at 0 and is raised before it is read, so a session gets 1, then 2.
  // Reading and raising happen under one lock, so two callers cannot get the same number.
  return ++(*lock)[session_id];
}

void McpState::emit_tree_changed(const std::string& session_id) const {
  if (!app_handle) return;
  // The payload is the bare session id as a JSON string, not an object as for the run and focus
  // events.
  emit(app_handle, kTreeChangedEvent, nlohmann::ordered_json(session_id));
}

void McpState::emit_markers_changed(const std::string& session_id) const {
  if (!app_handle) return;
  emit(app_handle, kMarkersChangedEvent, nlohmann::ordered_json(session_id));
}

void McpState::emit_run_complete(const std::string& session_id, const std::string& node_id) const {
  if (!app_handle) return;
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["node_id"] = node_id;
  payload["session_id"] = session_id;
  emit(app_handle, kRunCompleteEvent, payload);
}

void McpState::emit_focus_node(const std::string& session_id, const std::string& node_id,
                               std::optional<std::uint64_t> line_index) const {
  if (!app_handle) return;
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  // The key is present even without a line, with null as its value.
  payload["line_index"] = line_index ? nlohmann::ordered_json(*line_index) : nlohmann::ordered_json(nullptr);
  payload["node_id"] = node_id;
  payload["session_id"] = session_id;
  emit(app_handle, kFocusNodeEvent, payload);
}

}  // namespace mcp
