// Table view commands: store a node's sort and filter state (rewriting the
// spill files of sorted spilled rows) and its column widths, list a column's
// distinct values, search the table view, and find a range column's highest
// number with data.
#include <charconv>

#include "command_layer/written_json.hpp"
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/formats/record_json.hpp"
#include "regex_analysis/tables/range_max_n.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/table_view_state.hpp"

namespace regex_analysis::commands {

namespace {

Reply update_table_view_state(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto viewState, args.required<model::TableViewState>("viewState"));
  // Both references come from the shared state before the session is entered, and the callback
  // below uses the ledger from inside it.
  SpillFileLedger& ledger = spill_ledger_of(ctx.state);
  spill::LaunchLocks& locks = launch_locks_of(ctx);
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // Replaced pairs go through the ledger and are not deleted directly, because a run or a reader
    // may still hold the old rows file. In that case the file stays on disk until the last hold on
    // it is released.
    return null_or(tables::apply_table_view_state(
        s.tree, nodeId, std::move(viewState), locks,
        [&](const model::DiskResults& old) { ledger.remove_pair(old); }));
  });
}

Reply set_table_column_widths(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto widths, args.required<std::vector<double>>("widths"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // The list is handed over whole, with no check here of its length or values; a refusal by the
    // tree becomes the reply.
    return null_or(s.tree.set_table_column_widths(nodeId, std::move(widths)));
  });
}

Reply get_table_column_distinct_values(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto columnHeader, args.required<std::string>("columnHeader"));
  return with_node_read(ctx, sessionId, nodeId, [&](const model::RegexNode& n) -> Reply {
    // Inside the lambda the macro returns from the lambda, so a failed listing becomes the reply
    // of `with_node_read`. The node is const here: listing values cannot change the stored filter.
    SABLEMOOR_TRY(auto snapshot, tables::table_column_distinct_for_filter_ui(n, columnHeader));
    return tables::to_json(snapshot);
  });
}

// A list of positions written as its JSON text, the library's bytes for
// it, without a JSON value per position (a search can find millions).
Json positions_text(const std::vector<std::uint64_t>& positions) {
  std::vector<std::uint8_t> text;
  // Two bytes for the brackets and nine for each position, enough for eight digits and a comma.
  // This is only an estimate: longer numbers make the vector grow, and the text stays right.
  text.reserve(2 + positions.size() * 9);
  text.push_back('[');
  char buf[24];
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i) text.push_back(',');
    // The largest 64-bit number has 20 digits, so 24 bytes always suffice and the error code of
    // `to_chars` needs no check. It writes no terminating zero, hence the end pointer. Positions 3
    // and 17 give `[3,17]`; an empty list gives `[]`.
    const char* end = std::to_chars(buf, buf + sizeof buf, positions[i]).ptr;
    text.insert(text.end(), reinterpret_cast<const std::uint8_t*>(buf), reinterpret_cast<const std::uint8_t*>(end));
  }
  text.push_back(']');
  return command_layer::written_json(std::move(text));
}

Reply table_view_text_search(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto query, args.required<std::string>("query"));
  // The one argument that may be left out: a search ignores case unless the caller sends false.
  SABLEMOOR_TRY(auto caseInsensitive, args.optional_or<bool>("caseInsensitive", true));
  return with_node_read(ctx, sessionId, nodeId, [&](const model::RegexNode& n) -> Reply {
    SABLEMOOR_TRY(auto found, tables::table_view_text_search_row_indices(n, query, caseInsensitive));
    // The text is built while the node is still being read, but from `found`, a separate result,
    // and not from the node's rows.
    return positions_text(found);
  });
}

Reply find_range_column_max_n(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto prefix, args.required<std::string>("prefix"));
  SABLEMOOR_TRY(auto suffixes, args.required<std::vector<std::string>>("suffixes"));
  SABLEMOOR_TRY(auto maxStated, args.required<std::uint64_t>("maxStated"));
  return with_node_read(ctx, sessionId, nodeId, [&](const model::RegexNode& n) -> Reply {
    // The prefix, suffixes and stated maximum are passed on unchecked; their meaning is settled in
    // `find_range_column_max_n`, and its error, if any, is the reply.
    SABLEMOOR_TRY(auto max, tables::find_range_column_max_n(n, prefix, suffixes, maxStated));
    return Json(max);
  });
}

}  // namespace

void register_table_view_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  // Callers know a command by this string alone, as the handlers are local to this file. Renaming
  // a handler is harmless; changing the string breaks its callers.
  r.add("ra_update_table_view_state", Mode::Sync, update_table_view_state);
  r.add("ra_set_table_column_widths", Mode::Sync, set_table_column_widths);
  r.add("ra_get_table_column_distinct_values", Mode::Sync, get_table_column_distinct_values);
  r.add("ra_table_view_text_search", Mode::Sync, table_view_text_search);
  r.add("ra_find_range_column_max_n", Mode::Sync, find_range_column_max_n);
}

}  // namespace regex_analysis::commands
