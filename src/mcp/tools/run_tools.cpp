// Runs started by agents: `run_search` runs one node with its subtree,
// `run_all_nodes` the root's children one after another, each in the
// background on the async pool with the log's buffer lent to it; the run
// table records how each ended and `get_run_status` reads it. A finished
// run puts only its outputs into the session's tree (as the interface's
// runs do), so edits made meanwhile are kept.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "command_layer/command_lanes.hpp"
#include "command_layer/runtime.hpp"
#include "file_model/file_id.hpp"
#include "mcp/run_table.hpp"
#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "regex_analysis/commands/run_worker.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "util/free_memory.hpp"

namespace mcp::tools {

namespace {

namespace ra = regex_analysis;
using ra::commands::RunCopy;
using ra::commands::SpillHold;

constexpr const char* kPollNote = "Poll get_run_status with the run_id until status is 'done'.";
// Starts with a space because run_search appends it directly to kPollNote.
constexpr const char* kRootRunNote =
    " NOTE: You ran the root file-loader node. Root itself has no samplable results \u2014 its child nodes do. "
    "After this run completes, call sample_results on a child node, not on root. Consider run_all_nodes next "
    "time instead.";
// Added by get_run_status only when the run has a result and its node is "root".
constexpr const char* kRootStatusNote =
    "Root is the file-loader \u2014 total_results is the aggregate count across all child nodes. Root itself has "
    "no samplable results; call sample_results on a child node (e.g. from get_tree children list).";

// Everything a run worker owns until it ends.
struct AgentRun {
  // Shared ownership keeps the server state alive while a worker still runs. Declared first, it is
  // destroyed last, after the buffer guard and the spill hold that were built from its files and
  // registries.
  StatePtr state;
  std::string run_id;
  std::string session_id;
  // Filled in by the tool after prepare_run: one id for run_search, the root's children for
  // run_all_nodes. It may not be empty when run_one_node starts, which takes front().
  std::vector<std::string> start_nodes;
  RunCopy tree;
  std::unique_ptr<SpillHold> hold;
  // Optional so that finish_run can give the buffer back before the rest of the run is destroyed.
  std::optional<file_model::session::DetachedBufferGuard> buffer;
  std::optional<std::filesystem::path> file_path;
  ra::model::run_control::CancelFlag cancel;
};

// The steps a run tool takes before it answers: the tree copy, the buffer
// (refused while another run holds it), the cleared cancel flag and the
// table entry. Nothing is registered when a step fails.
std::expected<std::shared_ptr<AgentRun>, std::string> prepare_run(const StatePtr& state, const std::string& session_id,
                                                                  std::string table_node_id) {
  auto* sessions = sessions_of(*state);
  if (!sessions) return std::unexpected(session_not_found(session_id));
  auto run = std::make_shared<AgentRun>();
  run->state = state;
  run->session_id = session_id;
  // The engine works on this copy, so the session's own tree stays free for edits during the run.
  auto copied = ra::commands::copy_for_run(*sessions, session_id);
  if (!copied) return std::unexpected(copied.error());
  run->tree = std::move(*copied);
  // Made from the copy's baseline and kept until finish_run has installed the outputs. On an early
  // return below it goes away with the run.
  run->hold = std::make_unique<SpillHold>(ra::commands::spill_ledger_of(*state->registries), run->tree.baseline);

  // Needs the file id from the tree copy, so it cannot come earlier. Once the guard is in the run,
  // a later failure gives the buffer back simply by dropping the run.
  auto guard = file_model::session::DetachedBufferGuard::detach(state->files, run->tree.fileId);
  if (!guard) return std::unexpected(std::move(guard.error().text));
  run->buffer.emplace(std::move(*guard));
  // The engine gets the log's path as the interface's runs do; text held in
  // memory has none.
  const auto meta = (*run->buffer)->metadata();
  // A path such as "/logs/a.log" is passed on, while "" and anything starting with "[command]"
  // leave file_path unset.
  if (!meta.file_path.starts_with("[command]") && !meta.file_path.empty()) run->file_path = meta.file_path;

  {
    // The flag belongs to the session and may still be set from an earlier cancel, which would
    // stop this run at once. It is cleared only after the buffer was obtained, so a refused
    // request cannot wipe out a cancel meant for the run that holds the buffer. The block ends the
    // lock before the run table is locked.
    auto control = state->run_control->lock_for_command();
    if (!control) return std::unexpected(control.error());
    run->cancel = (*control)->get_or_create(session_id);
    run->cancel->store(false);
  }
  run->run_id = file_model::file_id::new_uuid_v4();
  {
    // Registering is the last step that can fail, so an id in the table belongs to a fully
    // prepared run. Pruning comes before the insert and so cannot touch the new entry.
    auto runs = state->runs->lock_for_command();
    if (!runs) return std::unexpected(runs.error());
    prune_active_runs(**runs);
    McpRun entry;
    entry.session_id = session_id;
    entry.node_id = std::move(table_node_id);
    (**runs)[run->run_id] = std::move(entry);
  }
  return run;
}

// Needs the buffer still in place. run_top_level_nodes calls this once per child with the same
// tree copy, the one finish_run later installs from.
std::expected<ra::engine::RunStats, std::string> run_engine(AgentRun& run, const std::string& node_id) {
  // Progress messages are dropped; an agent learns the state by polling get_run_status.
  const ra::engine::ProgressFn discard = [](std::string) {};
  const std::uint64_t memory = run.state->registries ? ra::commands::run_memory_limit_of(*run.state->registries) : 0;
  // Parallel branches run on the process's CPU pool, as the interface's runs do.
  const auto* lanes = run.state->registries ? run.state->registries->find<command_layer::CommandLanes>() : nullptr;
  return ra::engine::run_from_node(run.tree.copy, node_id, **run.buffer, run.file_path, *run.cancel, discard,
                                     {.memory_limit = memory,
                                      .thread_cap = command_layer::runtime::thread_cap(),
                                      .launch_locks = &launch_locks_of(*run.state),
                                      .cpu_pool = lanes ? lanes->cpu.get() : nullptr});
}

// An exception_ptr gives no access to its text, so it is rethrown to reach what(). Something not
// derived from std::exception, such as a thrown int, falls through to the fixed text.
std::string panic_text(const std::exception_ptr& caught) {
  try {
    std::rethrow_exception(caught);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "search worker panicked";
}

// Gives the buffer back, installs the outputs, records the outcome, tells
// the interface.
void finish_run(AgentRun& run, McpRunStatus status, std::variant<std::monostate, Json, std::string> outcome,
                const std::string& event_node_id) {
  // The buffer goes back before the status changes, so an agent that sees the end of this run and
  // starts the next one is not refused because of this run.
  run.buffer.reset();
  // Reached for failed runs as well as completed ones. It precedes the status update, so whoever
  // reads "done" and then asks for the tree does not come too early.
  if (auto* sessions = sessions_of(*run.state))
    (void)ra::commands::install_finished_run(*sessions, ra::commands::spill_ledger_of(*run.state->registries),
                                             run.session_id, run.tree);
  // Released only now, because the install above still works with the run's tree.
  run.hold.reset();
  {
    // Takes the lock even if it is poisoned, since otherwise the entry would never receive its
    // outcome. If the entry has been removed meanwhile, the outcome is dropped and the events
    // below still go out.
    auto runs = run.state->runs->lock_even_if_poisoned();
    auto it = runs->find(run.run_id);
    if (it != runs->end()) {
      it->second.status = status;
      it->second.outcome = std::move(outcome);
    }
  }
  // Sent after the table lock is released and the status written, so a listener that asks for the
  // status at once gets the final one.
  run.state->emit_tree_changed(run.session_id);
  run.state->emit_run_complete(run.session_id, event_node_id);
  // The rows the run replaced are gone: their pages, and with them their
  // address space, go back to the system, as after a run of the interface.
  util::free_memory::give_back();
}

void run_one_node(const std::shared_ptr<AgentRun>& run) {
  const std::string node_id = run->start_nodes.front();
  std::expected<ra::engine::RunStats, std::string> result;
  // Nothing may escape from here: an exception would skip finish_run, and the table would never
  // show how the run ended. bad_alloc is caught first so that its message names memory and the
  // node.
  try {
    result = run_engine(*run, node_id);
  } catch (const std::bad_alloc&) {
    result = std::unexpected(fmt::format("out of memory while running the search from node '{}'", node_id));
  } catch (...) {
    result = std::unexpected(fmt::format("Search worker panicked: {}", panic_text(std::current_exception())));
  }
  // The console line comes before the status says done, so whoever sees
  // the status also finds the line.
  std::fprintf(stderr, "[MCP] run %s complete (%s/%s)\n", run->run_id.c_str(), run->session_id.c_str(),
               node_id.c_str());
  // A cancelled run for which the engine returns statistics also ends as Done; only the
  // "cancelled" value tells it apart.
  if (result) {
    Json stats = Json::object();
    stats["cancelled"] = result->cancelled;
    stats["elapsed_ms"] = result->elapsedMs;
    stats["total_results"] = result->totalResults;
    finish_run(*run, McpRunStatus::Done, std::move(stats), node_id);
  } else {
    finish_run(*run, McpRunStatus::Failed, result.error(), node_id);
  }
}

void run_top_level_nodes(const std::shared_ptr<AgentRun>& run) {
  std::uint64_t total = 0;
  std::optional<std::string> first_error;
  for (const auto& id : run->start_nodes) {
    // The flag is looked at between nodes, so a cancel keeps the remaining ones from starting.
    // With no error so far the run still ends as Done, with the total reached.
    if (run->cancel->load()) break;
    std::expected<ra::engine::RunStats, std::string> result;
    try {
      // An error returned by the engine lets the next child run, whereas an exception ends the
      // loop. If three children give 10 results, an error and 5 results, the console shows 15 and
      // the run is Failed with that error. Only the first error is kept.
      result = run_engine(*run, id);
    } catch (...) {
      if (!first_error) first_error = fmt::format("Worker panic: {}", panic_text(std::current_exception()));
      break;
    }
    if (result) total += result->totalResults;
    else if (!first_error) first_error = result.error();
  }
  std::fprintf(stderr, "[MCP] run_all_nodes %s complete (%s, %llu results)\n", run->run_id.c_str(),
               run->session_id.c_str(), static_cast<unsigned long long>(total));
  if (first_error) {
    // "all" stands in for a node id here, the same text run_all_nodes puts into the run table.
    finish_run(*run, McpRunStatus::Failed, *first_error, "all");
  } else {
    Json stats = Json::object();
    stats["total_results"] = total;
    finish_run(*run, McpRunStatus::Done, std::move(stats), "all");
  }
}

// The lambda holds its own shared pointer, so the run outlives the tool call that started it.
void start_worker(const std::shared_ptr<AgentRun>& run, void (*work)(const std::shared_ptr<AgentRun>&)) {
  auto pool = run->state->pool;
  // A run the stopping pool drops gives its buffer back as it is released.
  if (!pool || !pool->submit([run, work] { work(run); })) run->buffer.reset();
}

}  // namespace

ToolResult run_search(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  // Refuses a history node before prepare_run takes the buffer. The lock ends with this block,
  // before prepare_run turns to the same sessions. A session or node not found here is not refused
  // at this point.
  if (auto* sessions = sessions_of(*state)) {
    auto lock = sessions->lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    if (auto* session = (*lock)->get_session(session_id))
      if (auto* node = session->tree.node(*node_id); node && node->nodeKind == ra::model::NodeKind::llmHistory)
        return std::unexpected(fmt::format(
            "Cannot run the LlmHistory node directly \u2014 it is an append-only conversation log. To search the "
            "history, create a child search node: add_search(parent_id='{}', pattern='your pattern') then "
            "run_search on that child.",
            *node_id));
  }
  auto run = prepare_run(state, session_id, *node_id);
  if (!run) return std::unexpected(run.error());
  (*run)->start_nodes = {*node_id};
  const std::string run_id = (*run)->run_id;
  // start_nodes must be set before this call, because the worker reads it without a lock.
  start_worker(*run, run_one_node);
  Json answer = Json::object();
  answer["message"] = std::string(kPollNote) + (*node_id == "root" ? kRootRunNote : "");
  answer["run_id"] = run_id;
  answer["status"] = "running";
  return protocol::json_content(answer);
}

ToolResult run_all_nodes(const StatePtr& state, const std::string& session_id, const Json&) {
  // Takes a copy of the child ids in tree order. A tree without a root node gives an empty list
  // and is answered like an empty tree.
  auto children = with_tree(*state, session_id,
                            [](ra::model::RegexTree& tree) -> std::expected<std::vector<std::string>, std::string> {
                              const auto* root = tree.node(tree.rootId);
                              return root ? root->children : std::vector<std::string>{};
                            });
  if (!children) return std::unexpected(children.error());
  // Not an error: the answer has an empty "runs" array and no run_id, and no buffer is taken.
  if (children->empty()) {
    Json answer = Json::object();
    answer["message"] = "No search nodes to run (tree is empty).";
    answer["runs"] = Json::array();
    return protocol::json_content(answer);
  }
  auto run = prepare_run(state, session_id, "all");
  if (!run) return std::unexpected(run.error());
  (*run)->start_nodes = std::move(*children);
  // Counted from start_nodes because the list was just moved out of `children`.
  const std::size_t count = (*run)->start_nodes.size();
  const std::string run_id = (*run)->run_id;
  start_worker(*run, run_top_level_nodes);
  Json answer = Json::object();
  answer["message"] =
      "All nodes running in dependency order. Poll get_run_status with run_id, or wait and call get_tree to see "
      "result counts.";
  answer["node_count"] = count;
  answer["run_id"] = run_id;
  answer["status"] = "running";
  return protocol::json_content(answer);
}

ToolResult get_run_status(const StatePtr& state, const std::string&, const Json& arguments) {
  auto run_id = required_text(arguments, "run_id");
  if (!run_id) return std::unexpected(run_id.error());
  Json answer = Json::object();
  {
    // Status and outcome are read under one lock, and finish_run writes them under one lock, so
    // they belong together.
    auto runs = state->runs->lock_for_command();
    if (!runs) return std::unexpected(runs.error());
    auto it = (*runs)->find(*run_id);
    if (it == (*runs)->end()) return std::unexpected(fmt::format("Run '{}' not found", *run_id));
    const McpRun& run = it->second;
    answer["node_id"] = run.node_id;
    answer["run_id"] = *run_id;
    answer["session_id"] = run.session_id;
    answer["status"] = run_status_text(run.status);
    // With no outcome stored, the answer has neither a "result" nor an "error" key.
    if (const auto* result = std::get_if<Json>(&run.outcome)) {
      answer["result"] = *result;
      if (run.node_id == "root") answer["note"] = kRootStatusNote;
    } else if (const auto* error = std::get_if<std::string>(&run.outcome)) {
      answer["error"] = *error;
    }
  }
  return protocol::json_content(answer);
}

}  // namespace mcp::tools
