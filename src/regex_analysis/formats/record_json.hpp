// JSON forms of the analysis model's small records: table configuration and
// view state, chart configuration, markers, node range, window and context,
// and the generated-report state. Writers omit absent optional members;
// readers apply the defaults and messages of the shared JSON reader.
#pragma once

#include <expected>
#include <string>

#include "regex_analysis/formats/enum_names.hpp"
#include "regex_analysis/model/graph_config.hpp"
#include "regex_analysis/model/marker_entry.hpp"
#include "regex_analysis/model/node_types.hpp"
#include "regex_analysis/model/table_config.hpp"
#include "regex_analysis/model/variable_table.hpp"
#include "util/json_reader.hpp"

namespace regex_analysis::formats {

using util::json::Document;

// The writers share one name and differ by argument type, so a call such as
// to_json(*v.tableConfig) in the node view's writer is settled at compile time. They take the
// record itself and not an optional: the caller tests for absence first and leaves the key out.
Json to_json(const model::TableColumnSpec& v);
Json to_json(const model::ColumnPatternFilter& v);
Json to_json(const model::TableViewState& v);
Json to_json(const model::TableConfig& v);
Json to_json(const model::GraphAxisConfig& v);
// A sampleLimit of 0 and an absent one both mean every row, yet they are written differently: 0
// appears as a member, an absent limit leaves no key. The two configurations also compare unequal,
// so turning one into the other changes the JSON text.
Json to_json(const model::GraphConfig& v);
Json to_json(const model::MarkerEntry& v);
Json to_json(const model::NodeRange& v);
Json to_json(const model::NodeWindow& v);
Json to_json(const model::NodeContext& v);
Json to_json(const model::ReportGeneratedState& v);
// {"name", "value", "varType": "user"|"mapping"|"system", "readOnly"}
Json to_json(const model::VarDescriptor& v);

// `doc` (may be null) gives the messages their " at line L column C".
std::expected<model::TableColumnSpec, std::string> read_table_column_spec(const Json& v, const Document* doc = nullptr);
// The readers keep one signature, a value and a document pointer, so that they can be handed over
// by name to helpers such as nested_maybe and list_of and to DecodeWith below. A default argument
// is not part of a function's type, so a call through such a parameter must pass `doc` explicitly.
std::expected<model::ColumnPatternFilter, std::string> read_column_pattern_filter(const Json& v, const Document* doc = nullptr);
std::expected<model::TableViewState, std::string> read_table_view_state(const Json& v, const Document* doc = nullptr);
std::expected<model::TableConfig, std::string> read_table_config(const Json& v, const Document* doc = nullptr);
std::expected<model::GraphAxisConfig, std::string> read_graph_axis_config(const Json& v, const Document* doc = nullptr);
std::expected<model::GraphConfig, std::string> read_graph_config(const Json& v, const Document* doc = nullptr);
std::expected<model::MarkerEntry, std::string> read_marker_entry(const Json& v, const Document* doc = nullptr);
std::expected<model::NodeRange, std::string> read_node_range(const Json& v, const Document* doc = nullptr);
std::expected<model::NodeWindow, std::string> read_node_window(const Json& v, const Document* doc = nullptr);
std::expected<model::NodeContext, std::string> read_node_context(const Json& v, const Document* doc = nullptr);
std::expected<model::ReportGeneratedState, std::string> read_report_generated_state(const Json& v, const Document* doc = nullptr);

}  // namespace regex_analysis::formats

namespace util::json {
// These specialisations tie each record type to its reader at compile time. An explicit
// specialisation must be declared before the first use that would instantiate Decode for that
// type, so code that decodes these records needs this header before that point. They stand in
// util::json because a specialisation must be declared in a namespace that encloses its template.
template <>
struct Decode<regex_analysis::model::TableColumnSpec>
    : DecodeWith<regex_analysis::formats::read_table_column_spec> {};
template <>
struct Decode<regex_analysis::model::ColumnPatternFilter>
    : DecodeWith<regex_analysis::formats::read_column_pattern_filter> {};
template <>
struct Decode<regex_analysis::model::TableViewState>
    : DecodeWith<regex_analysis::formats::read_table_view_state> {};
template <>
struct Decode<regex_analysis::model::TableConfig>
    : DecodeWith<regex_analysis::formats::read_table_config> {};
template <>
struct Decode<regex_analysis::model::GraphAxisConfig>
    : DecodeWith<regex_analysis::formats::read_graph_axis_config> {};
template <>
struct Decode<regex_analysis::model::GraphConfig>
    : DecodeWith<regex_analysis::formats::read_graph_config> {};
template <>
struct Decode<regex_analysis::model::MarkerEntry>
    : DecodeWith<regex_analysis::formats::read_marker_entry> {};
template <>
struct Decode<regex_analysis::model::NodeRange>
    : DecodeWith<regex_analysis::formats::read_node_range> {};
template <>
struct Decode<regex_analysis::model::NodeWindow>
    : DecodeWith<regex_analysis::formats::read_node_window> {};
template <>
struct Decode<regex_analysis::model::NodeContext>
    : DecodeWith<regex_analysis::formats::read_node_context> {};
// A further record type needs both parts: a reader with the common signature above and a
// specialisation here that names it.
template <>
struct Decode<regex_analysis::model::ReportGeneratedState>
    : DecodeWith<regex_analysis::formats::read_report_generated_state> {};
}  // namespace util::json
