/*
 * Keeps a written trail of agent tool calls, as JSON lines in one file per session and as rows of
 * the session tree's history node. before_call makes sure a path is registered, appends the call's
 * entry and returns a PendingCall. after_call takes that value back, appends the result entry and
 * then pushes both rows to the node in one edit. The path map, the on/off switch and the line
 * counter live in McpState, so the two halves of a call share them. start_turn registers the path
 * afresh for a chat turn.
 */
#include "mcp/tools/history_hook.hpp"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "util/private_temp_dir.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace mcp::tools::history_hook {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using regex_analysis::session::SharedSessions;

// 32u << 20 is 33,554,432 bytes. The size is tested before an append, so a file just under the
// limit still takes one more entry and is rotated at the next one.
constexpr std::uintmax_t kRotateAt = 32u << 20;

// The longest beginning of at most `n` bytes that ends on a character boundary.
std::string cut(std::string_view text, std::size_t n) {
  if (text.size() <= n) return std::string(text);
  // text[end] is readable here because the text is longer than n. Stepping back over continuation
  // bytes keeps a character whole or drops it: "é" is two bytes, so a cut at 1 lands on the second
  // byte, steps back to 0 and gives an empty string.
  std::size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

// The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
// throw. Indent -1 keeps the dump on one line.
std::string compact(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

regex_analysis::model::ResultLine row(std::uint64_t number, const std::string& text) {
  regex_analysis::model::ResultLine r;
  r.lineNumber = number;
  r.originalText = text;
  r.displayText = text;
  return r;
}

// The history node's file for the session, always a file of the private
// history folder: a path that a loaded filter file named elsewhere is
// replaced, so that no outside file decides where history is written.
std::optional<fs::path> ensure_node(const McpState& state, const std::string& session_id) {
  SharedSessions* sessions = sessions_of(state);
  auto folder = history_dir();
  if (!sessions || !folder) return std::nullopt;
  // The sessions lock is held until return, because the session pointer and its node are used
  // below.
  auto lock = sessions->lock();
  if (!lock) return std::nullopt;
  auto* session = (*lock)->get_session(session_id);
  if (!session) return std::nullopt;
  auto [node_id, answered] = session->tree.ensure_llm_history_node(*folder);
  fs::path path(answered);
  // The comparison is by path text: the file must sit directly in the folder, so a subfolder's
  // file is replaced too. ".." needs its own test, since the parent of folder/.. is the folder
  // itself although the path leads out of it.
  if (path.parent_path() != *folder || path.filename() == "..") {
    path = *folder / fmt::format("{}.llmhistory.jsonl", session_id);
    // The new path is stored in the node as well, so the tree and the path recorded in McpState
    // agree.
    if (auto* node = session->tree.node(node_id)) node->llmHistoryPath = path.string();
  }
  return path;
}

void record(const McpState& state, const std::string& session_id, const fs::path& path) {
  auto lock = state.history_paths->lock_even_if_poisoned();
  (*lock)[session_id] = path;
}

// Registers the session's history file (and its node) when none is known.
void ensure_path(const McpState& state, const std::string& session_id) {
  // A known path ends the work here, so the tree is neither locked nor announced as changed on
  // every call.
  if (state.history_path_for_session(session_id)) return;
  if (auto path = ensure_node(state, session_id)) {
    record(state, session_id, *path);
    state.emit_tree_changed(session_id);
  }
}

}  // namespace

std::optional<fs::path> history_dir() {
  auto private_dir = util::private_temp::private_temp_dir();
  if (!private_dir) {
    std::fprintf(stderr, "[history] no private folder: %s\n", private_dir.error().c_str());
    return std::nullopt;
  }
  // This only names the folder; append_entry creates it at the first write.
  return *private_dir / "tarnvale_llmhistory";
}

std::optional<fs::path> start_turn(const McpState& state, const std::string& session_id) {
  // Unlike ensure_path, this consults the tree even when a path is already known, so a path that
  // differs after the tree was replaced is picked up at the next turn.
  auto path = ensure_node(state, session_id);
  if (path) record(state, session_id, *path);
  return path;
}

// Problems are printed and the entry is dropped; the caller gets no status, so a failed history
// write does not turn into a failed tool call.
void append_entry(const fs::path& path, std::uint64_t line, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // create_directories leaves the mode to the umask, so the folder is narrowed to its owner
  // explicitly.
  fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  // For a file that does not exist yet file_size sets ec, which skips rotation on the first
  // append.
  if (auto size = fs::file_size(path, ec); !ec && size >= kRotateAt) {
    fs::path rotated = path;
    // Only the last extension is replaced: s1.llmhistory.jsonl becomes s1.llmhistory.jsonl.1. One
    // older file is kept, and the previous one is removed first.
    rotated.replace_extension("jsonl.1");
    fs::remove(rotated, ec);
    fs::rename(path, rotated, ec);
    if (ec) std::fprintf(stderr, "[history] rotate failed %s: %s\n", path.string().c_str(), ec.message().c_str());
    else std::fprintf(stderr, "[history] rotated %s -> %s (%juB)\n", path.string().c_str(), rotated.string().c_str(), size);
  }
  // Serialising comes before opening, so an entry that cannot be turned into JSON neither creates
  // nor touches the file.
  auto json = regex_analysis::model::result_line_to_json(row(line, text));
  if (!json) {
    std::fprintf(stderr, "[history] serialise error: %s\n", json.error().c_str());
    return;
  }
  // Only the user may read the file; a link in its place is not followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "[history] open error %s: %s\n", path.string().c_str(), std::strerror(errno));
    return;
  }
  const std::string bytes = *json + '\n';
  std::string_view rest = bytes;
  // write may take fewer bytes than offered, so the loop goes on with the remainder. An
  // interrupted call is repeated, and a return of 0 ends the loop so that it cannot spin.
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "[history] write error: %s\n", std::strerror(errno));
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

void append_chat_message(const fs::path& path, std::uint64_t line, std::string_view role, std::string_view text) {
  append_entry(path, line, fmt::format("[{}] {}", role, cut(text, 300)));
}

std::string compact_args(const Json& arguments) {
  if (!arguments.is_object()) return compact(arguments);
  std::vector<std::string> parts;
  for (const auto& [key, value] : arguments.items()) {
    // The session is already told by which file the entry goes to, so its id is left out.
    if (key == "session_id") continue;
    // The cut is made before the quotes are added, so a shortened value still has its closing
    // quote. {"node_id":"n1","limit":5} gives limit=5 node_id="n1" after the sort.
    if (value.is_string()) parts.push_back(fmt::format("{}=\"{}\"", key, cut(value.get_ref<const std::string&>(), 60)));
    else parts.push_back(fmt::format("{}={}", key, cut(compact(value), 60)));
  }
  std::sort(parts.begin(), parts.end());
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

// Expects the tool answer's shape, a content array whose first item has a text field holding JSON.
// Anything else is summarised as the dump of the whole result, cut to 160 bytes.
std::string summarise_result(const Json& result) {
  const std::string* text = nullptr;
  if (result.is_object()) {
    auto content = result.find("content");
    if (content != result.end() && content->is_array() && !content->empty() && content->front().is_object()) {
      auto t = content->front().find("text");
      if (t != content->front().end() && t->is_string()) text = &t->get_ref<const std::string&>();
    }
  }
  if (!text) return cut(compact(result), 160);
  // With exceptions turned off, text that is not JSON comes back as a discarded value, which the
  // next line tests.
  Json value = Json::parse(*text, nullptr, false);
  if (value.is_discarded()) return cut(compact(result), 160);
  if (value.is_object() && !value.empty()) {
    // The order here is the order in the summary, whatever the order in the answer. An answer with
    // file_path, message and session_id gives message=... session_id=..., and file_path is dropped
    // because it is not listed.
    static const char* const keys[] = {"message", "node_id", "count",          "total_results", "matched", "marker_id",
                                       "run_id",  "status",  "active_session", "session_id",    "source",  "error"};
    std::string out;
    for (const char* key : keys) {
      auto it = value.find(key);
      if (it == value.end()) continue;
      std::string v = it->is_string() ? it->get<std::string>() : compact(*it);
      out += (out.empty() ? "" : " ") + fmt::format("{}={}", key, cut(v, 80));
    }
    if (!out.empty()) return cut(out, 160);
  }
  return cut(compact(value), 160);
}

std::optional<PendingCall> before_call(const McpState& state, const std::optional<std::string>& session_id,
                                       const std::string& name, const Json& arguments) {
  if (!session_id) return std::nullopt;
  {
    // The inner block releases the switch's lock before the session and file work begins.
    auto on = state.llm_history_enabled->lock_even_if_poisoned();
    if (!*on) return std::nullopt;
  }
  // From here on a value is returned even when no path could be had; tool_line then stays empty
  // and after_call adds no row for the call.
  PendingCall call{*session_id, std::nullopt};
  ensure_path(state, *session_id);
  if (auto path = state.history_path_for_session(*session_id)) {
    const std::uint64_t line = state.next_history_line(*session_id);
    std::string text = fmt::format("[tool:{}] {}", name, compact_args(arguments));
    append_entry(*path, line, text);
    call.tool_line = std::move(text);
  }
  return call;
}

void after_call(const McpState& state, const PendingCall& call, const std::string& name, const ToolResult& answer) {
  // The switch is not asked again, so a call that began while it was on still gets its result
  // entry. The path is looked up anew, so one replaced during the call is followed.
  auto path = state.history_path_for_session(call.session_id);
  if (!path) return;
  const std::uint64_t line = state.next_history_line(call.session_id);
  const std::string entry = answer ? fmt::format("[result:{}] {}", name, summarise_result(*answer))
                                   : fmt::format("[tool:FAILED:{}] error: {}", name, answer.error());
  // The file is written before the sessions lock is taken, so disk time does not hold up other
  // users of the sessions.
  append_entry(*path, line, entry);
  SharedSessions* sessions = sessions_of(state);
  if (!sessions) return;
  auto lock = sessions->lock();
  if (!lock) return;
  auto* session = (*lock)->get_session(call.session_id);
  if (!session) return;
  for (auto& [id, node] : session->tree.nodes) {
    if (node.nodeKind != regex_analysis::model::NodeKind::llmHistory) continue;
    node.edit_rows([&](std::vector<regex_analysis::model::ResultLine>& rows) {
      if (call.tool_line) rows.push_back(row(rows.size() + 1, *call.tool_line));
      rows.push_back(row(rows.size() + 1, entry));
      // Trimming follows both pushes: 500 rows plus 2 make 502, and the oldest 2 go.
      if (rows.size() > kMaxNodeRows) rows.erase(rows.begin(), rows.begin() + (rows.size() - kMaxNodeRows));
    });
    break;
  }
}

}  // namespace mcp::tools::history_hook
