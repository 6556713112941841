/*
 * Runs one chat turn as a loop between the model server and the tool dispatcher. `run` checks the
 * address, lets `begin` prepare history, tools and messages, then repeats: `ask_model` posts the
 * whole conversation, `read_message` picks out text and calls, and `run_tool_calls` executes them
 * and appends the results that the next request carries. Both entry points share this path; a null
 * `emit_` selects the answered form, otherwise `send` reports progress. A false from `send`
 * unwinds the loop with whatever `response_` holds so far.
 */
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

// The replace handler swaps invalid UTF-8 for U+FFFD; with the default strict handler `dump` would
// throw on such text and break off the turn.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Copies the id out under the lock, which is released on return, so no caller holds the context
// while it runs a tool that may change it.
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

// Durations arrive in nanoseconds and leave in milliseconds. With 50 output tokens and a duration
// of 2,500,000,000, elapsed is 2500 and the speed 50 / 2500 * 1000 = 20 tokens per second. A reply
// without either token count yields no event.
std::optional<Json> turn_stats(const Json& reply) {
  const std::uint64_t prompt = count_of(reply, "prompt_eval_count");
  const std::uint64_t output = count_of(reply, "eval_count");
  const std::uint64_t elapsed = count_of(reply, "total_duration") / 1'000'000;
  if (prompt == 0 && output == 0) return std::nullopt;
  std::uint64_t speed = 0;
  // A duration under one millisecond has been cut to 0 here; the speed then stays 0 instead of
  // dividing by it.
  if (elapsed != 0) {
    const double rate = static_cast<double>(output) / static_cast<double>(elapsed) * 1000.0;
    // Converting a double beyond the integer's range is undefined behaviour, so such a rate is
    // clamped first.
    speed = rate >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(rate);
  }
  return Json{{"type", "turn_stats"},  {"prompt_tokens", prompt}, {"output_tokens", output},
              {"total_tokens", prompt + output}, {"elapsed_ms", elapsed}, {"tok_per_sec", speed}};
}

// Where the turn's requests go, and the address as errors show it.
struct ChatEndpoint {
  std::string url;
  std::string shown_base;
};

// The model's message: its text, the text shown (without calls written
// into it as text), and the tool calls it asks for.
struct ModelMessage {
  std::string content;
  std::string display;
  // Stays an array even when the reply has no calls, since it is iterated and also sent back
  // inside the assistant message.
  Json calls = Json::array();
};

// Tolerates any shape: a missing message or a member of the wrong type leaves the defaults, and
// the turn then ends with an empty answer rather than an error.
ModelMessage read_message(const Json& parsed) {
  ModelMessage m;
  Json message = parsed.is_object() && parsed.contains("message") ? parsed["message"] : Json(nullptr);
  if (message.is_object()) {
    if (auto c = message.find("content"); c != message.end() && c->is_string()) m.content = c->get<std::string>();
    if (auto t = message.find("tool_calls"); t != message.end() && t->is_array()) m.calls = *t;
  }
  m.display = m.content;
  // Text is searched for calls only when the reply has no structured ones, so a call given both
  // ways is not run twice. `content` keeps the raw text for the conversation; only `display` loses
  // the extracted parts.
  if (m.calls.empty() && m.content.find('<') != std::string::npos) {
    auto found = extract_text_tool_calls(m.content);
    m.display = std::move(found.text);
    m.calls = Json::array();
    for (auto& c : found.calls) m.calls.push_back(std::move(c));
  }
  return m;
}

// A change a tool call made, with the node's path taken before the call
// where the call removes the node.
using PendingChange = std::pair<ChangeRecord, std::optional<std::vector<std::string>>>;

// One turn; `streaming` chooses events and the streamed texts.
class Turn {
 public:
  // `request` and `emit` are kept by reference and pointer, so both must outlive the turn; the
  // entry points ensure this by running it within their own call.
  Turn(tools::StatePtr state, const ChatRequest& request, const EventSink* emit, CancelCheck cancelled)
      : state_(std::move(state)), request_(request), emit_(emit), cancelled_(std::move(cancelled)) {}

  std::expected<ChatResponse, std::string> run();

 private:
  bool streaming() const { return emit_ != nullptr; }
  bool gone() const { return cancelled_ && cancelled_(); }
  // False when the reader has gone.
  bool send(Json event) {
    // Without a reader this is purely a cancellation check, which lets the loop use the same calls
    // in both forms.
    if (!emit_) return !gone();
    return (*emit_)(event) && !gone();
  }
  std::unexpected<std::string> fail(std::string message) {
    // The streaming entry point drops the returned error, so this event is the only way the reader
    // learns of it.
    if (streaming()) send({{"type", "error"}, {"message", message}});
    return std::unexpected(std::move(message));
  }
  // A failure is ignored and the turn goes on.
  void set_context_quietly(const std::string& session_id) {
    (void)tools::call_tool_by_name(state_, "set_context", Json{{"session_id", session_id}});
  }
  void begin();
  void start_history();
  void write_answer(const std::string& text);
  std::string execute(const std::string& name, const Json& arguments);
  std::expected<std::optional<Json>, std::string> ask_model(ModelClient& client, const ChatEndpoint& endpoint);
  bool show_reply(const Json& parsed, const ModelMessage& message);
  bool run_tool_calls(const Json& calls);
  bool run_tool_call(const Json& call, std::vector<PendingChange>& changes);
  void adopt_first_listed_session(const std::string& result);
  bool send_changes_summary(std::vector<PendingChange>& changes);

  tools::StatePtr state_;
  const ChatRequest& request_;
  const EventSink* emit_;
  CancelCheck cancelled_;
  // Fixed in `begin`. A session adopted later in the turn does not change it, so a turn that began
  // without one writes no history.
  std::optional<std::string> session_;
  // Read once per turn, so switching the setting midway cannot record a question here without its
  // answer.
  bool history_on_ = false;
  std::set<std::string> offered_;
  std::vector<Json> tool_defs_;
  // Grows with each reply and tool result and is sent in full with each request.
  std::vector<Json> conversation_;
  // Tool calls are added as they finish, so a turn that ends early still returns the completed
  // ones.
  ChatResponse response_;
};

void Turn::start_history() {
  if (!history_on_ || !session_) return;
  auto path = history::start_turn(*state_, *session_);
  if (!path) return;
  // Walks backwards to the latest user message and stops there even if it has no content, so an
  // older question is not recorded in its place.
  for (auto it = request_.messages.rbegin(); it != request_.messages.rend(); ++it) {
    if (it->role != "user") continue;
    if (it->content) history::append_chat_message(*path, state_->next_history_line(*session_), "user", *it->content);
    break;
  }
  state_->emit_tree_changed(*session_);
}

void Turn::write_answer(const std::string& text) {
  if (!history_on_ || !session_) return;
  // The path is looked up afresh; if the session has none by the end of the turn, the answer is
  // not recorded.
  if (auto path = state_->history_path_for_session(*session_))
    history::append_chat_message(*path, state_->next_history_line(*session_), "assistant", text);
}

// Failures are returned as prefixed text, not as an error, so the model reads them as the call's
// result and can react in its next reply.
std::string Turn::execute(const std::string& name, const Json& arguments) {
  const char* prefix = streaming() ? "Error: " : "Tool error: ";
  // A catalogue tool the model was not shown is refused; other names reach
  // the dispatcher, which names them unknown.
  if (tools::find_route(name) && !offered_.contains(name)) return prefix + not_offered_text(name);
  auto result = tools::call_tool_by_name(state_, name, arguments);
  return result ? mcp_to_text(*result) : prefix + result.error();
}

// Order matters: the requested session is made current first, and `start_history` needs both
// `session_` and `history_on_` set.
void Turn::begin() {
  if (request_.session_id) set_context_quietly(*request_.session_id);
  session_ = request_.session_id ? request_.session_id : active_session(*state_);
  history_on_ = *state_->llm_history_enabled->lock_even_if_poisoned();
  start_history();
  tool_defs_ = build_tool_defs(request_);
  offered_ = offered_tool_names(request_);
  conversation_ = build_initial_messages(request_);
  response_.model = request_.model;
}

// The model's parsed reply to the conversation so far; nothing when the
// turn was cancelled meanwhile.
std::expected<std::optional<Json>, std::string> Turn::ask_model(ModelClient& client, const ChatEndpoint& endpoint) {
  // With `stream` false the server sends one complete JSON reply, so even a streamed turn gets
  // each reply's text as a single `text_delta`.
  const Json body = {{"messages", conversation_}, {"model", request_.model}, {"stream", false}, {"tools", tool_defs_}};
  auto reply = client.post_json(endpoint.url, compact(body));
  // Tested before the error, because a request broken off by cancellation may also come back as a
  // failure and should not be reported as an unreachable server.
  if (gone()) return std::nullopt;
  if (!reply)
    return fail(streaming() ? fmt::format("Cannot reach Ollama: {}", reply.error())
                            : fmt::format("Cannot reach Ollama at {}: {}", endpoint.shown_base, reply.error()));
  // The format text is chosen at run time, which fmt's compile-time checking does not accept
  // without `fmt::runtime`.
  if (reply->status < 200 || reply->status > 299)
    return fail(fmt::format(fmt::runtime(streaming() ? "Ollama {}: {}" : "Ollama HTTP {}: {}"),
                            status_line(reply->status), reply->body));
  Json parsed = Json::parse(reply->body, nullptr, false);
  if (parsed.is_discarded())
    return fail(fmt::format(fmt::runtime(streaming() ? "Response parse error: {}" : "Ollama response parse error: {}"),
                            "error decoding response body"));
  return parsed;
}

// A stream shows the reply's counts and text; false when the reader has gone.
bool Turn::show_reply(const Json& parsed, const ModelMessage& message) {
  if (!streaming()) return true;
  if (auto stats = turn_stats(parsed); stats && !send(*stats)) return false;
  return message.display.empty() || send({{"type", "text_delta"}, {"content", message.display}});
}

std::expected<ChatResponse, std::string> Turn::run() {
  const std::string base = request_.ollama_url.value_or(kDefaultOllamaUrl);
  // Read once, so the address check and the client work under the same rule; a missing flag counts
  // as not allowed.
  const bool allow_other_hosts = state_->allow_non_local_ollama && state_->allow_non_local_ollama->load();
  // Comes before `begin`, so a refused address neither changes the context nor starts a history
  // entry.
  if (auto ok = check_ollama_url(allow_other_hosts, base); !ok) return fail(ok.error());
  const std::uint64_t limit = request_.max_iterations.value_or(kDefaultMaxIterations);
  begin();
  ModelClient client(allow_other_hosts, kChatTransferLimit, cancelled_);
  client.set_silence_limit(model_silence_limit());
  const ChatEndpoint endpoint{base + "/api/chat", redact_url(base)};

  for (std::uint64_t iteration = 0;; ++iteration) {
    // The limit counts model requests, not tool calls. With a limit of 2, requests go out at
    // iterations 0 and 1, and the turn stops at 2 without the model seeing the last results; a
    // limit of 0 sends none.
    if (iteration >= limit) {
      // The answering turn ends normally; a stream just stops.
      if (!streaming()) write_answer("");
      return response_;
    }
    if (!send({{"type", "thinking"}})) return response_;
    auto parsed = ask_model(client, endpoint);
    if (!parsed) return std::unexpected(parsed.error());
    // An empty inner value means cancelled, which ends the turn with a response rather than an
    // error.
    if (!*parsed) return response_;
    ModelMessage message = read_message(**parsed);
    if (!show_reply(**parsed, message)) return response_;
    // Must precede the tool results, so that the model finds them after the message that asked for
    // them. It carries the raw content, not the displayed text.
    conversation_.push_back({{"role", "assistant"}, {"content", message.content}, {"tool_calls", message.calls}});
    if (message.calls.empty()) {
      // Recorded before the final event, so the history gets the answer even if the reader has
      // gone; the text is moved away only afterwards.
      write_answer(message.display);
      send({{"type", "done"}});
      response_.content = std::move(message.display);
      return response_;
    }
    if (!run_tool_calls(message.calls)) return response_;
  }
}

// Runs the calls in order and feeds their results back; false when the
// turn ends where it stands.
bool Turn::run_tool_calls(const Json& calls) {
  // Covers one model reply, so a stream gets a summary per batch of calls. It stays empty in the
  // answered form.
  std::vector<PendingChange> changes;
  for (const Json& call : calls)
    if (!run_tool_call(call, changes)) return false;
  return changes.empty() || send_changes_summary(changes);
}

bool Turn::run_tool_call(const Json& call, std::vector<PendingChange>& changes) {
  std::string name;
  Json arguments = nullptr;
  // A malformed call is not skipped: it goes on with an empty name and null arguments, and its
  // error text becomes the result the model reads.
  if (call.is_object() && call.contains("function") && call["function"].is_object()) {
    const Json& fn = call["function"];
    if (auto n = fn.find("name"); n != fn.end() && n->is_string()) name = n->get<std::string>();
    if (auto a = fn.find("arguments"); a != fn.end()) arguments = *a;
  }
  // Left empty for other tools; their path is looked up after the whole batch and so shows labels
  // as they are then.
  std::optional<std::vector<std::string>> path_before;
  if (streaming() && name == "delete_node" && arguments.is_object() && arguments.contains("node_id") &&
      arguments["node_id"].is_string()) {
    const std::string s = active_session(*state_).value_or("");
    path_before = node_path_now(*state_, s, arguments["node_id"].get<std::string>(), session_file_name(*state_, s));
  }
  if (!send({{"type", "tool_start"}, {"tool", name}, {"args", arguments}})) return false;
  std::string result = execute(name, arguments);
  // The tool has already run at this point, so its effects can stand although the call is missing
  // from the response.
  if (gone()) return false;
  if (streaming())
    if (auto change = classify_change(name, arguments, result)) changes.emplace_back(*change, std::move(path_before));
  // Done before the next call, so later calls of the same reply already run with this context.
  if (name == "list_sessions" && !active_session(*state_)) adopt_first_listed_session(result);
  if (!send({{"type", "tool_done"}, {"tool", name}, {"result", result}})) return false;
  // Copies the result, which the next statement moves into the conversation; the order cannot be
  // swapped.
  response_.tool_calls_made.push_back({name, arguments, result});
  conversation_.push_back({{"role", "tool"}, {"content", std::move(result)}});
  return true;
}

// With no session active yet, the first one a listing names becomes the context.
void Turn::adopt_first_listed_session(const std::string& result) {
  // The result may be plain error text; parsing without exceptions then gives a discarded value,
  // which fails the object test.
  const Json listed = Json::parse(result, nullptr, false);
  if (listed.is_object() && listed.contains("sessions") && listed["sessions"].is_array() &&
      !listed["sessions"].empty() && listed["sessions"][0].is_object() &&
      listed["sessions"][0].contains("session_id") && listed["sessions"][0]["session_id"].is_string())
    set_context_quietly(listed["sessions"][0]["session_id"].get<std::string>());
}

bool Turn::send_changes_summary(std::vector<PendingChange>& changes) {
  const std::string s = active_session(*state_).value_or("");
  const std::string root_label = session_file_name(*state_, s);
  Json entries = Json::array();
  for (auto& [record, path] : changes)
    entries.push_back(change_entry(record, path ? std::move(*path) : node_path_now(*state_, s, record.node_id, root_label)));
  return send({{"type", "changes_summary"}, {"changes", std::move(entries)}});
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
