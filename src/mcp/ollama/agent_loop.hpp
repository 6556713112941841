// One tool-calling turn of the chat assistant: the conversation sent to the
// model server, each tool call the model asks for executed through the
// dispatcher (only tools the conversation offered), the results fed back,
// until the model answers without a call, fails, or the iteration limit is
// used up. Answered once (`run_agent_loop`) or as a sequence of events.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/ollama/chat_request.hpp"
#include "mcp/tools/routing.hpp"

namespace mcp::ollama {

// Takes one event of a streamed turn; false when its reader has gone,
// which ends the turn where it stands.
using EventSink = std::function<bool(const nlohmann::json& event)>;
// Asked while the turn waits for the model server and between its steps;
// true ends the turn.
using CancelCheck = std::function<bool()>;

// Ends where it stands, answering what it has, once `cancelled` (asked
// between steps and while the model server is waited for) says so.
std::expected<ChatResponse, std::string> run_agent_loop(const tools::StatePtr& state, const ChatRequest& request,
                                                        const CancelCheck& cancelled = {});

// Sends the events of the turn to `emit`, ending after "done", after
// "error", or without a further event at the iteration limit.
void run_streaming_loop(const tools::StatePtr& state, const ChatRequest& request, const EventSink& emit,
                        const CancelCheck& cancelled);

// "Tool '{}' was not offered in this conversation": the result of a call
// of a catalogue tool that the turn did not offer to the model.
std::string not_offered_text(const std::string& tool);

}  // namespace mcp::ollama
