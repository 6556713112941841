/*
 * Reads the body of a chat request into a `ChatRequest` and writes a `ChatResponse` as JSON.
 * Refusals come in stages: 415 for the content type, 400 for text that is not JSON, 422 for JSON
 * of the wrong shape. `Fields` adds the position of the offending value to the reader's messages,
 * and `TAKE` returns the first refusal, so fields after it are not examined.
 */
#include "mcp/ollama/chat_request.hpp"

#include <fmt/format.h>

#include "util/json_reader.hpp"

namespace mcp::ollama {

namespace {

using util::json::Document;
using util::json::Json;
using util::json::ObjectReader;

constexpr const char* kDeserialize = "Failed to deserialize the JSON body into the target type: ";

// An empty path stands for the top-level object and is left out; otherwise the reason follows it,
// as in "messages[2].role: ...".
Refusal unfit(std::string_view path, std::string_view reason) {
  if (path.empty()) return {422, fmt::format("{}{}", kDeserialize, reason)};
  return {422, fmt::format("{}{}: {}", kDeserialize, path, reason)};
}

std::string join(std::string_view parent, std::string_view key) {
  return parent.empty() ? std::string(key) : fmt::format("{}.{}", parent, key);
}

// A record's fields in one object: the shape check, then each field.
class Fields {
 public:
  // The reader is given the document's address, so the document has to outlive this object.
  Fields(const Json& object, const Document& doc, std::string_view name, std::string path)
      : reader_(object, &doc, name), path_(std::move(path)) {}

  std::optional<Refusal> check(std::initializer_list<std::string_view> keys) const {
    if (auto problem = reader_.check(keys)) return unfit(path_, *problem);
    return std::nullopt;
  }

  template <class T>
  std::expected<T, Refusal> required(std::string_view key) const {
    const Json* raw = reader_.get(key);
    auto r = reader_.required<T>(key);
    // A field that is not there is reported at its parent, a wrong value at the field itself:
    // "messages[1]" for a message without a role, "messages[1].role" for a role that is a number.
    if (!r) return std::unexpected(unfit(raw ? join(path_, key) : path_, r.error()));
    return std::move(*r);
  }

  template <class T>
  std::expected<std::optional<T>, Refusal> maybe(std::string_view key) const {
    auto r = reader_.maybe<T>(key);
    if (!r) return std::unexpected(unfit(join(path_, key), r.error()));
    return std::move(*r);
  }

  const Json* get(std::string_view key) const { return reader_.get(key); }

 private:
  ObjectReader reader_;
  std::string path_;
};

// Returns from the enclosing function on failure, so it fits only functions whose error type is
// `Refusal`. The do/while makes it a single statement.
#define TAKE(target, expr)                              \
  do {                                                  \
    auto taken = (expr);                                \
    if (!taken) return std::unexpected(taken.error());  \
    target = std::move(*taken);                         \
  } while (0)

std::expected<ChatMessage, Refusal> read_message(const Json& value, const Document& doc, std::string path) {
  Fields f(value, doc, "ChatMessage", path);
  if (auto bad = f.check({"role", "content"})) return std::unexpected(*bad);
  ChatMessage m;
  TAKE(m.role, f.required<std::string>("role"));
  // Unlike the role, the content may be absent and then stays empty.
  TAKE(m.content, f.maybe<std::string>("content"));
  return m;
}

}  // namespace

// Drops parameters after the semicolon and ignores ASCII case: "Application/JSON; charset=utf-8"
// and "application/problem+json" pass, "text/json" does not.
bool declares_json(std::string_view content_type) {
  if (auto semi = content_type.find(';'); semi != std::string_view::npos) content_type = content_type.substr(0, semi);
  while (!content_type.empty() && (content_type.back() == ' ' || content_type.back() == '\t'))
    content_type.remove_suffix(1);
  std::string type;
  for (char c : content_type) type += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (type == "application/json") return true;
  return type.starts_with("application/") && type.ends_with("+json");
}

std::expected<ChatRequest, Refusal> read_chat_request(std::string_view content_type, std::string_view body) {
  // Checked before parsing, so a wrong content type gives 415 even when the body is broken too.
  if (!declares_json(content_type))
    return std::unexpected(Refusal{415, "Expected request with `Content-Type: application/json`"});
  auto doc = util::json::parse(body);
  if (!doc) return std::unexpected(Refusal{400, fmt::format("Failed to parse the request body as JSON: {}", doc.error())});
  const Json& root = doc->root();
  Fields f(root, *doc, "ChatRequest", "");
  if (auto bad = f.check({"model", "messages", "session_id", "allowed_tools", "ollama_url", "max_iterations", "system",
                          "system_append"}))
    return std::unexpected(*bad);
  ChatRequest req;
  TAKE(req.model, f.required<std::string>("model"));
  const Json* messages = f.get("messages");
  if (!messages) {
    // Absent or null: the record's own message for it.
    auto r = f.required<std::vector<Json>>("messages");
    // Refuses in either case: if the reader accepts the value after all, the fixed message takes
    // the place of its error.
    return std::unexpected(r ? unfit("messages", "invalid type: null, expected a sequence") : r.error());
  }
  if (!messages->is_array())
    return std::unexpected(unfit("messages", util::json::invalid_type(*messages, "a sequence")));
  for (std::size_t i = 0; i < messages->size(); ++i) {
    // The index goes into the path, so an error names the message at fault. An empty list passes.
    auto m = read_message((*messages)[i], *doc, fmt::format("messages[{}]", i));
    if (!m) return std::unexpected(m.error());
    req.messages.push_back(std::move(*m));
  }
  TAKE(req.session_id, f.maybe<std::string>("session_id"));
  // Absent leaves `allowed_tools` unset, which stays distinct from an empty list; that one is
  // stored as given.
  if (const Json* tools = f.get("allowed_tools")) {
    if (!tools->is_array()) return std::unexpected(unfit("allowed_tools", util::json::invalid_type(*tools, "a sequence")));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < tools->size(); ++i) {
      auto s = util::json::as_string((*tools)[i]);
      if (!s) return std::unexpected(unfit(fmt::format("allowed_tools[{}]", i), s.error()));
      names.push_back(std::move(*s));
    }
    req.allowed_tools = std::move(names);
  }
  TAKE(req.ollama_url, f.maybe<std::string>("ollama_url"));
  TAKE(req.max_iterations, f.maybe<std::uint64_t>("max_iterations"));
  TAKE(req.system, f.maybe<std::string>("system"));
  TAKE(req.system_append, f.maybe<std::string>("system_append"));
  return req;
}

#undef TAKE

// `iterations` is the number of tool calls made, not of model requests: one reply asking for three
// tools adds 3.
nlohmann::json to_json(const ChatResponse& response) {
  nlohmann::json calls = nlohmann::json::array();
  for (const auto& c : response.tool_calls_made) calls.push_back({{"tool", c.tool}, {"args", c.args}, {"result", c.result}});
  return {{"content", response.content},
          {"iterations", response.tool_calls_made.size()},
          {"model", response.model},
          {"tool_calls_made", std::move(calls)}};
}

}  // namespace mcp::ollama
