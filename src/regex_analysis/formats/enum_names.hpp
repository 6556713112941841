// The JSON names of the analysis model's enumerations ("pcre2", "noResults",
// "plainText", ...) and their strict readers, which refuse any other name
// with "unknown variant `x`, expected one of `a`, `b`, ...".
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "regex_analysis/model/graph_config.hpp"
#include "regex_analysis/model/node_types.hpp"
#include "regex_analysis/model/table_config.hpp"
#include "util/json_reader.hpp"

namespace regex_analysis::formats {

using util::json::Json;

std::string_view name(model::SearchType v);
std::string_view name(model::NodeKind v);
std::string_view name(model::NodeResultView v);
std::string_view name(model::NodeState v);
std::string_view name(model::ReportOutputFormat v);
std::string_view name(model::ColumnSortType v);
std::string_view name(model::GraphChartType v);

// The JSON string of a value.
template <class E>
Json to_json_value(E v) {
  return Json(std::string(name(v)));
}
// An optional report output format: its name, or null when absent.
Json to_json_value(const std::optional<model::ReportOutputFormat>& v);

// Readers of a JSON value (a string holding one of the names; a report
// output format may also be given as an object with one of the names as its
// only key).
std::expected<model::SearchType, std::string> read_search_type(const Json& v);
std::expected<model::NodeKind, std::string> read_node_kind(const Json& v);
std::expected<model::NodeResultView, std::string> read_node_result_view(const Json& v);
std::expected<model::NodeState, std::string> read_node_state(const Json& v);
std::expected<model::ReportOutputFormat, std::string> read_report_output_format(const Json& v);
std::expected<model::ColumnSortType, std::string> read_column_sort_type(const Json& v);
std::expected<model::GraphChartType, std::string> read_graph_chart_type(const Json& v);

}  // namespace regex_analysis::formats

namespace util::json {
template <>
struct Decode<regex_analysis::model::SearchType>
    : DecodeWith<regex_analysis::formats::read_search_type> {};
template <>
struct Decode<regex_analysis::model::NodeKind>
    : DecodeWith<regex_analysis::formats::read_node_kind> {};
template <>
struct Decode<regex_analysis::model::NodeResultView>
    : DecodeWith<regex_analysis::formats::read_node_result_view> {};
template <>
struct Decode<regex_analysis::model::NodeState>
    : DecodeWith<regex_analysis::formats::read_node_state> {};
template <>
struct Decode<regex_analysis::model::ReportOutputFormat>
    : DecodeWith<regex_analysis::formats::read_report_output_format> {};
template <>
struct Decode<regex_analysis::model::ColumnSortType>
    : DecodeWith<regex_analysis::formats::read_column_sort_type> {};
template <>
struct Decode<regex_analysis::model::GraphChartType>
    : DecodeWith<regex_analysis::formats::read_graph_chart_type> {};
}  // namespace util::json
