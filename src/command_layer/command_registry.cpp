/*
 * Checks registrations against a fixed name table and routes calls by mode: a Sync handler runs
 * inline, while a Quick or Async one becomes a task for a lane, unless the calling thread is
 * already a lane worker. Both routes end in run_handler(), which turns a thrown std::exception
 * into an error reply. dispatch() reports through a callback, and call() wraps it into a blocking
 * wait. The mutex guards the handler map alone and is not held while a handler runs.
 */
#include "command_layer/command_registry.hpp"

#include <algorithm>
#include <stdexcept>
#include <memory>

#include <fmt/format.h>


namespace command_layer {

const std::array<std::string_view, kCommandCount> kCommandNames = {
    "get_launch_config", "test_mode_status", "exit_app", "headless_log_error",
    "mcp_start", "mcp_stop", "mcp_status", "mcp_set_selected_node", "mcp_set_selected_capture",
    "mcp_set_llm_history_enabled", "mcp_clear_llm_history", "mcp_regenerate_token", "mcp_set_batch",
    "prefs_load", "prefs_save", "prefs_path", "default_report_directory",
    "workspace_list_trusted", "workspace_remove_trust", "workspace_add_trust",
    "workspace_check_trust", "index_cache_stats", "clear_index_cache",
    "ra_delete_regex_macro", "ra_set_regex_macro", "ra_get_regex_macros", "ra_get_macro_names",
    "ra_rename_macro", "ra_update_macro", "ra_delete_macro", "ra_add_macro", "ra_get_macros",
    "ra_delete_user_variable", "ra_set_user_variable", "ra_get_variables",
    "ra_auto_merge_patterns", "ra_merge_patterns", "ra_discover_patterns",
    "ra_get_capture_names", "ra_test_replacement", "ra_suggest_searches",
    "ra_match_line_indices", "ra_test_regex", "ra_is_dirty", "ra_reset_session_to_blank",
    "ra_path_exists", "ra_save_batch_workspace", "ra_load_batch_workspace", "ra_load", "ra_save",
    "ra_result_text_search", "ra_table_view_text_search", "ra_get_table_column_distinct_values",
    "ra_set_node_context", "ra_set_node_window", "ra_set_node_range",
    "ra_find_range_column_max_n", "ra_set_table_column_widths", "ra_update_table_view_state",
    "ra_export_results", "ra_get_result_count", "ra_get_results", "ra_get_run_status",
    "ra_cancel_run", "ra_run", "ra_set_report_pdf_settings", "ra_set_report_output_format",
    "ra_get_generated_report", "ra_set_generated_auto_save", "ra_generate_reports",
    "ra_import_report_font", "ra_validate_report_font", "ra_generate_pdf_from_editor_state",
    "ra_generate_report", "ra_set_template_doc", "ra_get_template_doc", "ra_add_report",
    "ra_finalize_report", "ra_get_report_partial_html", "ra_get_graph_data",
    "ra_set_graph_config", "ra_add_graph_node", "ra_move_marker", "ra_delete_marker",
    "ra_update_marker", "ra_add_marker", "ra_get_markers", "ra_set_actions", "ra_move_action",
    "ra_delete_action", "ra_update_action", "ra_add_action", "ra_copy_subtree",
    "ra_set_node_enabled", "ra_move_node", "ra_delete_node", "ra_update_node", "ra_add_node",
    "ra_get_tree", "ra_clone_session", "ra_remove_session", "ra_reset_for_file",
    "ra_create_session", "clear_line_meta", "highlight_search_results", "apply_actions",
    "get_search_results", "search_file_substring_lines", "search_file",
    "write_help_html_export", "write_clipboard_html", "write_clipboard_text",
    "read_binary_file", "copy_file", "write_text_file", "create_temp_text_file",
    "remove_generated_file", "grant_command_consent", "cancel_command_run", "run_command_capture",
    "run_command_to_temp_file", "copy_lines_to_clipboard", "get_file_range_text",
    "read_lines_direct", "get_lines_with_meta", "get_line_lengths", "get_file_metadata",
    "get_lines", "check_file_changed", "close_file", "update_memory_buffer",
    "open_memory_buffer", "open_file",
};

std::string not_found(std::string_view name) { return fmt::format("Command {} not found", name); }

// The state and the sink are kept by reference, so both must outlive the registry. Lanes taken
// from the state are co-owned, not owned outright.
CommandRegistry::CommandRegistry(SharedState& state, EventSink& events)
    : state_(state), events_(events), lanes_(state.share<CommandLanes>()) {
  // Their own lanes end with the registry, the callers first.
  if (!lanes_) lanes_ = CommandLanes::standalone();
}

void CommandRegistry::add(std::string_view name, Mode mode, Handler handler) {
  // The table is constant, so this search needs no lock. It rejects a misspelt name at
  // registration instead of leaving a handler that the interface never calls.
  if (std::find(kCommandNames.begin(), kCommandNames.end(), name) == kCommandNames.end())
    throw std::logic_error(fmt::format("command {} is not in the command table", name));
  std::lock_guard lock(mutex_);
  // emplace() leaves an existing entry untouched, so after the throw for a duplicate the first
  // handler is still the registered one.
  auto [it, inserted] = entries_.emplace(std::string(name), Entry{mode, std::move(handler)});
  if (!inserted) throw std::logic_error(fmt::format("command {} registered twice", name));
}

namespace {
Reply run_handler(const Handler& handler, const std::string& name, const Json& payload,
                  const util::json::RepeatedKeys& repeated, CommandContext& ctx) {
  // A payload that is not an object, such as null or an array, is read as an object without keys.
  // Both arms of the choice below are const lvalues, so no payload is copied.
  static const Json empty = Json::object();
  Args args(name, payload.is_object() ? payload : empty, &repeated);
  try {
    return handler(args, ctx);
  } catch (const std::exception& e) {
    // The failure becomes an ordinary error reply, so `done` still gets its answer and the
    // exception does not escape into the lane's thread.
    return std::unexpected(fmt::format("Command {} failed: {}", name, e.what()));
  }
}
}  // namespace

bool CommandRegistry::dispatch(const std::string& name, Json payload, std::function<void(Reply)> done,
                               util::json::RepeatedKeys repeated, std::shared_ptr<StreamedSlot> streamed) {
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return false;
    // The entry is copied so that the lock can go before the handler runs. mutex_ is not
    // recursive, and a handler that dispatches another command would otherwise lock it twice on
    // one thread.
    entry = it->second;
  }
  if (entry.mode == Mode::Sync) {
    CommandContext ctx{state_, current_events(), std::move(streamed), lanes_->cpu};
    // Here `done` has already run by the time dispatch() returns, so the caller must not hold a
    // lock that `done` takes.
    done(run_handler(entry.handler, name, payload, repeated, ctx));
    return true;
  }
  // The task holds what it needs and never the registry.
  auto answer = std::make_shared<std::function<void(Reply)>>(std::move(done));
  // The sink is chosen now, so a later set_events() does not redirect a task already queued. State
  // and sink are raw pointers and must outlive the task. `answer` is shared because the task and
  // the shutdown reply below both need it.
  auto task = [state = &state_, events = &current_events(), name, payload = std::move(payload),
               repeated = std::move(repeated), handler = std::move(entry.handler), answer,
               streamed = std::move(streamed), cpu = lanes_->cpu] {
    CommandContext ctx{*state, *events, streamed, cpu};
    (*answer)(run_handler(handler, name, payload, repeated, ctx));
  };
  // With the default four quick threads, four handlers that each call() a Quick command would fill
  // the lane and wait for tasks no thread is left to run. Running inline avoids that, whatever the
  // mode of the inner command.
  if (lanes_->on_worker_thread()) {
    task();
    return true;
  }
  auto& lane = entry.mode == Mode::Quick ? *lanes_->quick : *lanes_->callers;
  // The second callable answers for a task the lane does not run. Without it call() would block
  // for good, since it holds the promise itself and the future would never be reported broken.
  lane.submit(std::move(task), [answer] { (*answer)(std::unexpected(std::string("the program is shutting down"))); });
  return true;
}

Reply CommandRegistry::call(const std::string& name, Json payload) {
  // std::function needs a copyable callable and std::promise can only be moved, hence the shared
  // pointer.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  if (!dispatch(name, std::move(payload), [promise](Reply r) { promise->set_value(std::move(r)); }))
    return std::unexpected(not_found(name));
  // For a Sync command, or on a lane worker, the future is already filled here; otherwise this
  // blocks until the lane has run the task.
  return future.get();
}

}  // namespace command_layer
