#include "mcp/ollama/agent_loop.hpp"

#include <chrono>
#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "mcp/ollama/change_summary.hpp"
#include "mcp/ollama/conversation.hpp"
#include "mcp/ollama/model_client.hpp"
#include "mcp/ollama/text_tool_calls.hpp"
#include "mcp/ollama/url_guard.hpp"
#include "mcp/tools/dispatcher.hpp"
#include "mcp/tools/history_hook.hpp"
#include "mcp/tools/routing.hpp"

namespace mcp::ollama {

namespace {

using Json = nlohmann::json;
namespace history = tools::history_hook;

// A model reply may take long on a slow machine; a server that never
// answers still ends the turn after this.
constexpr std::chrono::seconds kChatTransferLimit{1800};

std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<std::string> active_session(const McpState& state) {
  auto ctx = state.context->lock_even_if_poisoned();
  return ctx->active_session;
}

// A non-negative JSON integer, else 0.
std::uint64_t count_of(const Json& reply, const char* key) {
  if (!reply.is_object()) return 0;
  auto it = reply.find(key);
  if (it == reply.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return 0;
}

std::optional<Json> turn_stats(const Json& reply) {
  const std::uint64_t prompt = count_of(reply, "prompt_eval_count");
  const std::uint64_t output = count_of(reply, "eval_count");
  const std::uint64_t elapsed = count_of(reply, "total_duration") / 1'000'000;
  if (prompt == 0 && output == 0) return std::nullopt;
  std::uint64_t speed = 0;
  if (elapsed != 0) {
    const double rate = static_cast<double>(output) / static_cast<double>(elapsed) * 1000.0;
    speed = rate >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(rate);
  }
  return Json{{"type", "turn_stats"},  {"prompt_tokens", prompt}, {"output_tokens", output},
              {"total_tokens", prompt + output}, {"elapsed_ms", elapsed}, {"tok_per_sec", speed}};
}

// One turn; `streaming` chooses events and the streamed texts.
class Turn {
 public:
  Turn(tools::StatePtr state, const ChatRequest& request, const EventSink* emit, CancelCheck cancelled)
      : state_(std::move(state)), request_(request), emit_(emit), cancelled_(std::move(cancelled)) {}

  std::expected<ChatResponse, std::string> run();

 private:
  bool streaming() const { return emit_ != nullptr; }
  bool gone() const { return cancelled_ && cancelled_(); }
  // False when the reader has gone.
  bool send(Json event) {
    if (!emit_) return !gone();
    return (*emit_)(event) && !gone();
  }
  std::unexpected<std::string> fail(std::string message) {
    if (streaming()) send({{"type", "error"}, {"message", message}});
    return std::unexpected(std::move(message));
  }
  void set_context_quietly(const std::string& session_id) {
    (void)tools::call_tool_by_name(state_, "set_context", Json{{"session_id", session_id}});
  }
  void start_history();
  void write_answer(const std::string& text);
  std::string execute(const std::string& name, const Json& arguments);

  tools::StatePtr state_;
  const ChatRequest& request_;
  const EventSink* emit_;
  CancelCheck cancelled_;
  std::optional<std::string> session_;
  bool history_on_ = false;
  std::set<std::string> offered_;
};

void Turn::start_history() {
  if (!history_on_ || !session_) return;
  auto path = history::start_turn(*state_, *session_);
  if (!path) return;
  for (auto it = request_.messages.rbegin(); it != request_.messages.rend(); ++it) {
    if (it->role != "user") continue;
    if (it->content) history::append_chat_message(*path, state_->next_history_line(*session_), "user", *it->content);
    break;
  }
  state_->emit_tree_changed(*session_);
}

void Turn::write_answer(const std::string& text) {
  if (!history_on_ || !session_) return;
  if (auto path = state_->history_path_for_session(*session_))
    history::append_chat_message(*path, state_->next_history_line(*session_), "assistant", text);
}

std::string Turn::execute(const std::string& name, const Json& arguments) {
  const char* prefix = streaming() ? "Error: " : "Tool error: ";
  // A catalogue tool the model was not shown is refused; other names reach
  // the dispatcher, which names them unknown.
  if (tools::find_route(name) && !offered_.contains(name)) return prefix + not_offered_text(name);
  auto result = tools::call_tool_by_name(state_, name, arguments);
  return result ? mcp_to_text(*result) : prefix + result.error();
}

std::expected<ChatResponse, std::string> Turn::run() {
  const std::string base = request_.ollama_url.value_or(kDefaultOllamaUrl);
  const bool allow_other_hosts = state_->allow_non_local_ollama && state_->allow_non_local_ollama->load();
  if (auto ok = check_ollama_url(allow_other_hosts, base); !ok) return fail(ok.error());
  const std::uint64_t limit = request_.max_iterations.value_or(kDefaultMaxIterations);
  if (request_.session_id) set_context_quietly(*request_.session_id);
  session_ = request_.session_id ? request_.session_id : active_session(*state_);
  history_on_ = *state_->llm_history_enabled->lock_even_if_poisoned();
  start_history();

  const std::vector<Json> tool_defs = build_tool_defs(request_);
  offered_ = offered_tool_names(request_);
  std::vector<Json> conversation = build_initial_messages(request_);
  ModelClient client(allow_other_hosts, kChatTransferLimit, cancelled_);
  client.set_silence_limit(model_silence_limit());
  const std::string url = base + "/api/chat";
  const std::string shown_base = redact_url(base);

  ChatResponse response;
  response.model = request_.model;
  for (std::uint64_t iteration = 0;; ++iteration) {
    if (iteration >= limit) {
      // The answering turn ends normally; a stream just stops.
      if (!streaming()) write_answer("");
      return response;
    }
    if (!send({{"type", "thinking"}})) return response;

    const Json body = {{"messages", conversation}, {"model", request_.model}, {"stream", false}, {"tools", tool_defs}};
    auto reply = client.post_json(url, compact(body));
    if (gone()) return response;
    if (!reply)
      return fail(streaming() ? fmt::format("Cannot reach Ollama: {}", reply.error())
                              : fmt::format("Cannot reach Ollama at {}: {}", shown_base, reply.error()));
    if (reply->status < 200 || reply->status > 299)
      return fail(fmt::format(fmt::runtime(streaming() ? "Ollama {}: {}" : "Ollama HTTP {}: {}"),
                              status_line(reply->status), reply->body));
    const Json parsed = Json::parse(reply->body, nullptr, false);
    if (parsed.is_discarded())
      return fail(fmt::format(fmt::runtime(streaming() ? "Response parse error: {}" : "Ollama response parse error: {}"),
                              "error decoding response body"));

    Json message = parsed.is_object() && parsed.contains("message") ? parsed["message"] : Json(nullptr);
    std::string content;
    Json calls = Json::array();
    if (message.is_object()) {
      if (auto c = message.find("content"); c != message.end() && c->is_string()) content = c->get<std::string>();
      if (auto t = message.find("tool_calls"); t != message.end() && t->is_array()) calls = *t;
    }
    std::string display = content;
    if (calls.empty() && content.find('<') != std::string::npos) {
      auto found = extract_text_tool_calls(content);
      display = std::move(found.text);
      calls = Json::array();
      for (auto& c : found.calls) calls.push_back(std::move(c));
    }
    if (streaming()) {
      if (auto stats = turn_stats(parsed); stats && !send(*stats)) return response;
      if (!display.empty() && !send({{"type", "text_delta"}, {"content", display}})) return response;
    }
    conversation.push_back({{"role", "assistant"}, {"content", content}, {"tool_calls", calls}});

    if (calls.empty()) {
      write_answer(display);
      send({{"type", "done"}});
      response.content = std::move(display);
      return response;
    }

    std::vector<std::pair<ChangeRecord, std::optional<std::vector<std::string>>>> changes;
    for (const Json& call : calls) {
      std::string name;
      Json arguments = nullptr;
      if (call.is_object() && call.contains("function") && call["function"].is_object()) {
        const Json& fn = call["function"];
        if (auto n = fn.find("name"); n != fn.end() && n->is_string()) name = n->get<std::string>();
        if (auto a = fn.find("arguments"); a != fn.end()) arguments = *a;
      }
      std::optional<std::vector<std::string>> path_before;
      if (streaming() && name == "delete_node" && arguments.is_object() && arguments.contains("node_id") &&
          arguments["node_id"].is_string()) {
        const std::string s = active_session(*state_).value_or("");
        path_before = node_path_now(*state_, s, arguments["node_id"].get<std::string>(), session_file_name(*state_, s));
      }
      if (!send({{"type", "tool_start"}, {"tool", name}, {"args", arguments}})) return response;
      std::string result = execute(name, arguments);
      if (gone()) return response;
      if (streaming())
        if (auto change = classify_change(name, arguments, result)) changes.emplace_back(*change, std::move(path_before));
      if (name == "list_sessions" && !active_session(*state_)) {
        const Json listed = Json::parse(result, nullptr, false);
        if (listed.is_object() && listed.contains("sessions") && listed["sessions"].is_array() &&
            !listed["sessions"].empty() && listed["sessions"][0].is_object() &&
            listed["sessions"][0].contains("session_id") && listed["sessions"][0]["session_id"].is_string())
          set_context_quietly(listed["sessions"][0]["session_id"].get<std::string>());
      }
      if (!send({{"type", "tool_done"}, {"tool", name}, {"result", result}})) return response;
      response.tool_calls_made.push_back({name, arguments, result});
      conversation.push_back({{"role", "tool"}, {"content", std::move(result)}});
    }
    if (!changes.empty()) {
      const std::string s = active_session(*state_).value_or("");
      const std::string root_label = session_file_name(*state_, s);
      Json entries = Json::array();
      for (auto& [record, path] : changes)
        entries.push_back(change_entry(record, path ? std::move(*path) : node_path_now(*state_, s, record.node_id, root_label)));
      if (!send({{"type", "changes_summary"}, {"changes", std::move(entries)}})) return response;
    }
  }
}

}  // namespace

std::string not_offered_text(const std::string& tool) {
  return fmt::format("Tool '{}' was not offered in this conversation", tool);
}

std::expected<ChatResponse, std::string> run_agent_loop(const tools::StatePtr& state, const ChatRequest& request,
                                                        const CancelCheck& cancelled) {
  return Turn(state, request, nullptr, cancelled).run();
}

void run_streaming_loop(const tools::StatePtr& state, const ChatRequest& request, const EventSink& emit,
                        const CancelCheck& cancelled) {
  (void)Turn(state, request, &emit, cancelled).run();
}

}  // namespace mcp::ollama
