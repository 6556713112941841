// The process's one agent server: start, stop and status, and the setters
// by which the interface reports its selection and switches the running
// server's flags. The server slot lives in the shared state; it is taken
// before any lock inside the server's state, and code running inside the
// server never takes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "command_layer/command_args.hpp"
#include "command_layer/events.hpp"
#include "command_layer/shared_state.hpp"

namespace mcp {

inline constexpr const char* kAlreadyRunning = "MCP server already running";
inline constexpr const char* kNotRunning = "MCP server is not running";
// How long a stop waits for the requests in flight once the port is free.
inline constexpr std::chrono::milliseconds kStopGrace{3000};

// The slot of the server that runs, if one does.
struct ServerSlot;

// Binds 127.0.0.1:port and serves the agent routes; answers the event-stream
// address with the token, or the reason the server could not start (nothing
// is left running then). `app_handle` receives the interface events; none
// in MCP server mode.
std::expected<std::string, std::string> start(std::uint16_t port, command_layer::SharedState& registries,
                                              command_layer::EventSink* app_handle, std::string token,
                                              bool allow_non_local_ollama);

// Ends every event stream, frees the port and gives requests in flight
// `kStopGrace`; "MCP server is not running" when none runs.
std::expected<void, std::string> stop(command_layer::SharedState& registries);

// {"running": false}, or the running server's port, token, addresses and
// the counts of clients and runs, keys in ascending order.
command_layer::Json status(const command_layer::SharedState& registries);

void update_selected_node(command_layer::SharedState& registries, const std::string& session_id,
                          const std::string& node_id);
void update_selected_capture(command_layer::SharedState& registries, const std::string& capture_ref);
void set_llm_history_enabled(command_layer::SharedState& registries, bool enabled);
void set_allow_non_local_ollama(command_layer::SharedState& registries, bool allow);

// Empties the session's conversation history: its file (when one is known),
// its line counter, and tells the interface that the tree changed.
std::expected<void, std::string> clear_llm_history(command_layer::SharedState& registries,
                                                   const std::string& session_id);

}  // namespace mcp
