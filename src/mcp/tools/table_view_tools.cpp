// Agent tools that put a node into table view: `set_table_columns` gives it
// its columns (capture references with headers and sort types) and
// `set_table_sort` its sort column and direction, through the same view
// state store as the interface's table (spilled rows are rewritten sorted).
#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/formats/enum_names.hpp"
#include "regex_analysis/tables/table_view_state.hpp"
#include "util/text.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;

// Returns a view into the caller's characters, so the source string must outlive the result. "$$a"
// gives "a", and a string of dollar signs alone gives an empty view.
std::string_view without_dollars(std::string_view s) {
  while (s.starts_with('$')) s.remove_prefix(1);
  return s;
}

// Accepts two spellings of the same key, such as capture_ref and captureRef. If both are present
// as text, the first one wins.
std::optional<std::string> either_text(const Json& element, std::string_view first, std::string_view second) {
  if (auto v = text_argument(element, first)) return v;
  return text_argument(element, second);
}

// Turns one element of the columns array into a column; the index i serves only the error
// messages. For example, capture_ref " $a.addr " with sort_type "HEX" and no header gives the
// reference "$a.addr", the header "a.addr" and the type hex.
std::expected<model::TableColumnSpec, std::string> read_column(const Json& element, std::size_t i) {
  auto reference = either_text(element, "capture_ref", "captureRef");
  if (!reference) return std::unexpected(fmt::format("columns[{}]: missing capture_ref", i));
  model::TableColumnSpec column;
  column.captureRef = std::string(util::trim(*reference));
  // A reference made of blanks passes the test for a missing value and becomes empty only after
  // trimming, so it needs this second test.
  if (column.captureRef.empty()) return std::unexpected(fmt::format("columns[{}]: capture_ref is empty", i));
  const std::string header(util::trim(text_argument(element, "header").value_or("")));
  // The header falls back to the reference without its dollar signs. Headers matter beyond
  // display: the sort state identifies its column by header.
  column.header = header.empty() ? std::string(without_dollars(column.captureRef)) : header;
  if (auto sort = either_text(element, "sort_type", "sortType")) {
    std::string name(util::trim(*sort));
    // Lowers ASCII letters only and does not depend on the locale: 'H' is 72, and 72 + 32 is 104,
    // which is 'h'. The error below still quotes the name as the caller wrote it.
    for (auto& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    auto type = regex_analysis::formats::read_column_sort_type(Json(name));
    if (!type)
      return std::unexpected(
          fmt::format("columns[{}]: unknown sort_type '{}' (string|decimal|float|hex|binary|scientific)", i, *sort));
    // The string type is stored as no type at all. set_table_sort relies on this when it reports a
    // column without a type as sorted as text.
    if (*type != model::ColumnSortType::string) column.sortType = *type;
  }
  return column;
}

}  // namespace

// Reads and checks all columns before it opens the node, so one bad column leaves the node's
// present table untouched.
ToolResult set_table_columns(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  const Json* given = argument(arguments, "columns");
  if (!given || !given->is_array())
    return std::unexpected(std::string("Missing columns (array of {header, capture_ref, sort_type?})"));
  if (given->empty()) return std::unexpected(std::string("columns must not be empty"));
  std::vector<model::TableColumnSpec> columns;
  for (std::size_t i = 0; i < given->size(); ++i) {
    auto column = read_column((*given)[i], i);
    if (!column) return std::unexpected(column.error());
    columns.push_back(std::move(*column));
  }
  const auto table_name = text_argument(arguments, "table_name");
  const Json* sub_rows = argument(arguments, "sub_row_mode");
  auto done = with_node(*state, session_id, *node_id,
                        [&](model::RegexTree&, model::RegexNode& node) -> std::expected<void, std::string> {
                          // The new configuration starts from defaults and then takes over the old
                          // table name, sub-row mode and, if its column is still there, the sort.
                          // A field added to TableConfig later is lost on each call unless it is
                          // carried over here too.
                          model::TableConfig config;
                          config.tableName = "Table";
                          if (node.tableConfig) {
                            const auto& old = *node.tableConfig;
                            config.tableName = old.tableName;
                            config.subRowMode = old.subRowMode;
                            // The view state stays only while its sort column survives.
                            if (old.viewState &&
                                (!old.viewState->sortColumn ||
                                 std::any_of(columns.begin(), columns.end(), [&](const auto& c) {
                                   // The comparison is by exact header. A table sorted by "addr"
                                   // keeps its sort if a new column is headed "addr", and loses it
                                   // if that column is now headed "Addr".
                                   return c.header == *old.viewState->sortColumn;
                                 })))
                              config.viewState = old.viewState;
                          }
                          if (table_name) config.tableName = *table_name;
                          // A value that is not a boolean is ignored, so the mode taken from the
                          // old table, or the default, stays.
                          if (sub_rows && sub_rows->is_boolean()) config.subRowMode = sub_rows->get<bool>();
                          // The move has to come after the sort check above, which still reads
                          // columns; once moved from, the vector can't be relied on to hold the
                          // headers.
                          config.columns = std::move(columns);
                          node.tableConfig = std::move(config);
                          node.resultView = model::NodeResultView::table;
                          return {};
                        });
  if (!done) return std::unexpected(done.error());
  // Sent after with_node has returned and only on success, so listeners are not told of a change
  // that did not happen.
  state->emit_tree_changed(session_id);
  Json answer = Json::object();
  answer["message"] =
      "Table view set. Run the node (run_search) if it has no results yet; get_results then returns rows in table "
      "order. Use set_table_sort to sort.";
  answer["node_id"] = *node_id;
  answer["session_id"] = session_id;
  return protocol::json_content(answer);
}

// Sorts a node that already has table columns, or clears the sort when column is missing or blank.
// The column may be given by header or by capture reference.
ToolResult set_table_sort(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  const std::string column(util::trim(text_argument(arguments, "column").value_or("")));
  const bool descending = flag_argument(arguments, "descending");
  // Carries the resolved header and type out of the callback, since the node may not be used after
  // it returns. Both stay empty when the sort is cleared.
  struct Sorted {
    std::optional<std::string> header;
    std::optional<model::ColumnSortType> type;
  };
  auto sorted = with_node(
      *state, session_id, *node_id,
      [&](model::RegexTree& tree, model::RegexNode& node) -> std::expected<Sorted, std::string> {
        if (!node.tableConfig)
          return std::unexpected(std::string("Node is not in table view \u2014 call set_table_columns first"));
        const auto& columns = node.tableConfig->columns;
        Sorted out;
        if (!column.empty()) {
          auto it = std::find_if(columns.begin(), columns.end(), [&](const model::TableColumnSpec& c) {
            // Headers must match exactly, while references match with or without leading dollar
            // signs: "$b.addr" finds a column whose reference is "b.addr". The first column that
            // fits either way wins.
            return c.header == column || without_dollars(c.captureRef) == without_dollars(column);
          });
          if (it == columns.end()) {
            std::string headers;
            // Builds a list such as "ts, addr" so that the agent can correct its call from the
            // error alone.
            for (const auto& c : columns) headers += (headers.empty() ? "" : ", ") + c.header;
            return std::unexpected(fmt::format("No column '{}'. Columns: {}", column, headers));
          }
          out.header = it->header;
          // The view state remembers a header, not a position, so the type is taken from the first
          // column with that header. This can differ from the column found above: if two columns
          // are headed "addr", hex first and decimal second, a match on the second one's reference
          // still yields hex.
          out.type = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
                       return c.header == it->header;
                     })->sortType;
        }
        // Works on a copy of the present view state, so its other settings survive a change of
        // sort; a node without one starts from the defaults.
        model::TableViewState view = node.tableConfig->viewState.value_or(model::TableViewState{});
        view.sortColumn = out.header;
        // Clearing the sort also resets the direction, so no descending flag is left behind
        // without a column.
        view.sortDescending = out.header ? descending : false;
        // The old spill pair goes through the ledger, so a run still reading it keeps it.
        auto& ledger = regex_analysis::commands::spill_ledger_of(*state->registries);
        auto applied = regex_analysis::tables::apply_table_view_state(
            tree, *node_id, std::move(view), launch_locks_of(*state),
            [&ledger](const model::DiskResults& old) { ledger.remove_pair(old); });
        // An error here leaves the callback early, and the function then returns before the
        // tree-changed event is sent.
        if (!applied) return std::unexpected(applied.error());
        return out;
      });
  if (!sorted) return std::unexpected(sorted.error());
  state->emit_tree_changed(session_id);
  Json answer = Json::object();
  answer["descending"] = descending;
  // The cases are tested in this order because a cleared sort has no type either and would
  // otherwise be reported as a text sort. Text compares character by character, and '9' is greater
  // than '1', which puts '9' after '10'.
  answer["message"] = !sorted->header ? "Sort cleared; get_results returns storage order."
                      : !sorted->type
                          ? "Sorted as TEXT (column has no sort_type) \u2014 '9' orders after '10'. Give the column a "
                            "sort_type via set_table_columns for numeric order."
                          : "Sorted; get_results now pages in this order.";
  answer["node_id"] = *node_id;
  answer["session_id"] = session_id;
  // The answer gives the header that was resolved, not the text the caller sent: asking for
  // "$a.addr" may answer "Address". It is null after clearing.
  answer["sort_column"] = sorted->header ? Json(*sorted->header) : Json(nullptr);
  answer["sort_type"] =
      sorted->type ? Json(std::string(regex_analysis::formats::name(*sorted->type))) : Json(nullptr);
  return protocol::json_content(answer);
}

}  // namespace mcp::tools
