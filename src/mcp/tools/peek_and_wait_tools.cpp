// Agent tools that help an agent work without the interface:
// `peek_file_lines` answers raw lines of the session's open text by 0-based
// number, and `wait_until_idle` waits until the session has no agent run
// pending or running, or until its time-out.
#include <chrono>
#include <limits>
#include <thread>

#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"

namespace mcp::tools {

namespace {

constexpr std::uint64_t kDefaultPeekLines = 20;
// Limits an explicit end as well as the default one: start 0 with end 9000 stops at 5000.
constexpr std::uint64_t kMaxPeekLines = 5000;
constexpr std::uint64_t kDefaultWaitMs = 30000;
constexpr auto kWaitStep = std::chrono::milliseconds(100);

// Compares against max - b, which cannot wrap, before adding. With start at the largest value, a
// plain start + 20 would wrap round to 19 and put the end before the start.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Without a run registry there is nothing to wait for, so the session counts as idle. The lock
// lasts for one scan and is released on return.
bool has_active_run(const McpState& state, const std::string& session_id) {
  if (!state.runs) return false;
  auto runs = state.runs->lock_even_if_poisoned();
  for (const auto& [id, run] : *runs)
    if (run.session_id == session_id && (run.status == McpRunStatus::Pending || run.status == McpRunStatus::Running))
      return true;
  return false;
}

}  // namespace

ToolResult peek_file_lines(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  const std::uint64_t start = count_argument(arguments, "start").value_or(0);
  const auto asked_end = count_argument(arguments, "end");
  auto file_id = with_session(*state, session_id, [](regex_analysis::session::Session& s)
                                                      -> std::expected<std::string, std::string> { return s.fileId; });
  if (!file_id) return std::unexpected(file_id.error());
  // Made once because two cases share it: no file store at all, and a store that has no buffer for
  // this id.
  const std::string not_loaded = fmt::format("File buffer for '{}' is not loaded", *file_id);
  if (!state->files) return std::unexpected(not_loaded);

  Json answer = Json::object();
  answer["session_id"] = session_id;
  answer["file_id"] = *file_id;
  answer["start"] = start;
  auto lines = Json::array();
  // Wrapped in a lambda so that the lock on the files ends when it returns, before the answer is
  // turned into content.
  auto read = [&]() -> std::expected<void, std::string> {
    auto lock = state->files->lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    auto* buffer = (*lock)->get(*file_id);
    if (!buffer) return std::unexpected(not_loaded);
    std::uint64_t end = asked_end.value_or(saturating_add(start, kDefaultPeekLines));
    // The smallest bound wins: start 10 and end 9000 in a text of 200 lines give min(9000, 200,
    // 5010) = 200. The end is exclusive.
    end = std::min({end, buffer->metadata().line_count, saturating_add(start, kMaxPeekLines)});
    // An empty range is an answer, not an error. Start 300 in a text of 200 lines reports end 200
    // with no lines.
    if (start >= end) {
      answer["end"] = end;
      answer["tip"] = "Empty range \u2014 start >= end, or start past EOF.";
      return {};
    }
    auto got = buffer->read_lines_direct(start, end);
    if (!got) return std::unexpected(got.error());
    for (const auto& line : *got) {
      Json item = Json::object();
      item["line_number"] = line.line_number;
      item["text"] = line.text;
      lines.push_back(std::move(item));
    }
    // Taken from the lines actually read, so a following call can use it as its start without a
    // gap or an overlap.
    answer["end"] = start + lines.size();
    answer["tip"] =
        "Lines are 0-based. Pass to test_regex to validate a pattern before calling add_search. For a focused window "
        "on a known node's matches, use sample_results instead.";
    return {};
  };
  if (auto done = read(); !done) return std::unexpected(done.error());
  answer["lines"] = std::move(lines);
  return protocol::json_content(answer);
}

ToolResult wait_until_idle(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  const std::uint64_t timeout_ms = count_argument(arguments, "timeout_ms").value_or(kDefaultWaitMs);
  const auto began = std::chrono::steady_clock::now();
  // The check for a negative span keeps the cast to unsigned from turning it into a huge wait.
  auto elapsed_ms = [&] {
    const auto d = std::chrono::steady_clock::now() - began;
    return d.count() < 0 ? std::uint64_t{0}
                         : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  // The tool runs on a thread of the server's wait lane; the pause between
  // two looks holds no lock.
  while (has_active_run(*state, session_id)) {
    // A caller that has gone waits no more; nobody reads the answer.
    if (state->call_stop && state->call_stop->load()) return std::unexpected(std::string("The caller has gone"));
    // Tested after the look at the runs, so a run that ended during the last pause still counts as
    // idle. With a time-out of 0 and a busy session, the first test usually passes, as 0 > 0 is
    // false, and the error comes after one pause.
    if (elapsed_ms() > timeout_ms)
      return std::unexpected(fmt::format(
          "wait_until_idle timed out after {} ms \u2014 at least one run for session '{}' is still in flight.",
          timeout_ms, session_id));
    std::this_thread::sleep_for(kWaitStep);
  }
  Json answer = Json::object();
  answer["idle"] = true;
  answer["session_id"] = session_id;
  answer["waited_ms"] = elapsed_ms();
  return protocol::json_content(answer);
}

}  // namespace mcp::tools
