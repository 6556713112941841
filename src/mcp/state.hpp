// What one running agent server shares between its HTTP handlers, its tool
// calls and the interface commands that control it: handles to the
// process's registries, the agent-only tables (runs, context, event-stream
// clients, history bookkeeping), the token and the flags, and the three
// interface events by which agent activity reaches the page.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_layer/events.hpp"
#include "command_layer/shared_state.hpp"
#include "file_model/session.hpp"
#include "mcp/client_queue.hpp"
#include "regex_analysis/model/run_control.hpp"
#include "util/guarded.hpp"
#include "util/thread_pool.hpp"

namespace mcp {

inline constexpr const char* kTreeChangedEvent = "mcp://tree-changed";
inline constexpr const char* kRunCompleteEvent = "mcp://run-complete";
inline constexpr const char* kFocusNodeEvent = "mcp://focus-node";
inline constexpr const char* kMarkersChangedEvent = "session://markers-changed";

// Open event streams one server serves at most; more are answered 503.
inline constexpr std::size_t kMaxEventStreams = 16;

enum class McpRunStatus { Pending, Running, Done, Failed, Cancelled };
// "pending", "running", "done", "failed", "cancelled".
const char* run_status_text(McpRunStatus status);

// One agent-started run, kept in `McpState::runs` under its run id.
struct McpRun {
  std::string session_id;
  std::string node_id;
  std::chrono::steady_clock::time_point started_at = std::chrono::steady_clock::now();
  // Nothing while the run goes on; afterwards its result value or error text.
  std::variant<std::monostate, nlohmann::json, std::string> outcome;
  McpRunStatus status = McpRunStatus::Running;
};

// The agent context: one per running server, shared by every agent and the
// interface. Nothing clears a field.
struct McpContext {
  std::optional<std::string> active_session;
  std::optional<std::string> selected_node_id;
  std::optional<std::string> selected_session_id;
  std::optional<std::string> selected_capture_ref;

  // The interface selected a node: its session becomes the active one.
  void set_selected_node(std::string session_id, std::string node_id);
};

struct McpWorkspace {
  std::string name;
  std::string file_path;
  std::string session_id;
  std::string status;
};

struct McpBatch {
  std::vector<McpWorkspace> workspaces;
  std::optional<std::filesystem::path> batch_path;
};

template <class T>
using SharedGuarded = std::shared_ptr<util::Guarded<T>>;

// The process's batch of workspaces, kept in the shared state so that the
// interface can fill it before any agent server starts and every server
// started later reads the same one; made empty on first use.
SharedGuarded<McpBatch> process_batch(command_layer::SharedState& registries);

// Copies share everything but `port` and `call_stop`: the server slot
// keeps one copy and the router another.
struct McpState {
  // The process's registries, as the interface's commands see them; the
  // analysis sessions are found there by the code that knows their type.
  command_layer::SharedState* registries = nullptr;
  std::shared_ptr<file_model::session::SessionRegistry> files;
  std::shared_ptr<regex_analysis::model::run_control::SharedRunControl> run_control;
  SharedGuarded<std::unordered_map<std::string, McpRun>> runs;
  SharedGuarded<McpContext> context;
  SharedGuarded<std::unordered_map<std::string, std::shared_ptr<ClientQueue>>> clients;
  SharedGuarded<std::unordered_map<std::string, std::filesystem::path>> session_files;
  SharedGuarded<McpBatch> batch;
  // Where interface events go; none in MCP server mode.
  command_layer::EventSink* app_handle = nullptr;
  std::shared_ptr<const std::string> token;
  std::shared_ptr<std::atomic<bool>> allow_non_local_ollama;
  SharedGuarded<std::unordered_map<std::string, std::filesystem::path>> history_paths;
  SharedGuarded<std::unordered_map<std::string, std::uint64_t>> history_lines;
  SharedGuarded<bool> llm_history_enabled;
  // The caller lane that agent-started runs go on, each offering its parts
  // to the CPU pool (the messages themselves are answered on the server's
  // own lanes).
  std::shared_ptr<util::thread_pool::ThreadPool> pool;
  // Set when the server begins to stop: no new event stream is taken.
  std::shared_ptr<std::atomic<bool>> closing;
  // In the copy of the state that one tool call of an event-stream client
  // is handed: set once that client has gone, or once what the call's work
  // renders has gone (its session removed, its report deleted), so that the
  // work stops and records nothing. Null for every other caller.
  regex_analysis::model::run_control::CancelFlag call_stop;
  std::uint16_t port = 0;

  // A fresh state: empty tables and context, history logging on. Takes the
  // open-file registry, the run control, the batch and the pool from `registries`
  // (a pool shared by all servers when the process has none).
  static McpState create(command_layer::SharedState& registries, command_layer::EventSink* app_handle,
                         std::uint16_t port, std::string token, bool allow_non_local_ollama);

  std::optional<std::filesystem::path> get_file_path(const std::string& session_id) const;

  // Queues a payload for a client; an unknown or closed client loses it.
  void send_to(const std::string& client_id, SsePayload payload) const;
  void remove_client(const std::string& client_id) const;
  std::size_t client_count() const;
  // Registers a new client's queue; false (nothing registered) once the
  // server is closing or when `kMaxEventStreams` streams are open.
  bool add_client(const std::string& client_id, std::shared_ptr<ClientQueue> queue) const;
  // The server stops: no new client, and every queue closed (their streams end).
  void close_all_clients() const;

  // Conversation-history bookkeeping.
  std::optional<std::filesystem::path> history_path_for_session(const std::string& session_id) const;
  // The session's next history line number: 1 for its first entry.
  std::uint64_t next_history_line(const std::string& session_id) const;

  void emit_tree_changed(const std::string& session_id) const;
  void emit_run_complete(const std::string& session_id, const std::string& node_id) const;
  void emit_focus_node(const std::string& session_id, const std::string& node_id,
                       std::optional<std::uint64_t> line_index) const;
  void emit_markers_changed(const std::string& session_id) const;
};

}  // namespace mcp
