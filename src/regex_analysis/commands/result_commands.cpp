// Result commands: a page of a node's rows in view order (decoration offsets
// in UTF-16 code units), written as its JSON text; the node's row count; and
// the text search of a text-view node.
#include "command_layer/written_json.hpp"
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/commands/utf16_offsets.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/node_results.hpp"

namespace regex_analysis::commands {

namespace {

Reply get_results(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto offset, args.required<std::uint64_t>("offset"));
  SABLEMOOR_TRY(auto limit, args.required<std::uint64_t>("limit"));
  return with_session_read(ctx, sessionId, [&](const Session& s) -> Reply {
    SABLEMOOR_TRY(auto rows, tables::get_node_results(s.tree, nodeId, offset, limit));
    for (auto& row : rows) decorations_to_utf16(row);
    // The writer's text is the library's compact dump of the rows: it is
    // sent as it is, never parsed into values to be dumped again.
    SABLEMOOR_TRY(auto text, model::result_lines_to_json(rows));
    return command_layer::written_json(std::vector<std::uint8_t>(text.begin(), text.end()));
  });
}

Reply get_result_count(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  return with_session_read(ctx, sessionId, [&](const Session& s) -> Reply {
    SABLEMOOR_TRY(auto n, tables::get_result_count(s.tree, nodeId));
    return Json(n);
  });
}

Reply result_text_search(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto query, args.required<std::string>("query"));
  SABLEMOOR_TRY(auto caseInsensitive, args.optional_or<bool>("caseInsensitive", true));
  return with_node_read(ctx, sessionId, nodeId, [&](const model::RegexNode& n) -> Reply {
    SABLEMOOR_TRY(auto found, tables::result_text_search_line_indices(n, query, caseInsensitive));
    return Json(std::move(found));
  });
}

}  // namespace

void register_result_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  r.add("ra_get_results", Mode::Sync, get_results);
  r.add("ra_get_result_count", Mode::Sync, get_result_count);
  r.add("ra_result_text_search", Mode::Sync, result_text_search);
}

}  // namespace regex_analysis::commands
