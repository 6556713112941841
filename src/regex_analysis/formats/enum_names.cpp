/*
 * Maps model enumerations to their JSON names and back through one constant table per enumeration.
 * Writing indexes the table with the enumerator's numeric value; reading searches it and casts the
 * matching index back. The order of each table must therefore follow the enumerator values from
 * zero, and a renamed entry changes what is written and what is accepted at once. Readers return a
 * wrong type or name as text in std::expected.
 */
#include "regex_analysis/formats/enum_names.hpp"

#include <array>

#include <fmt/format.h>

namespace regex_analysis::formats {

namespace {

template <std::size_t N>
using Names = std::array<std::string_view, N>;

// Too few names for the stated size still compile and leave empty entries at the end, so raise the
// count only together with a new name.
constexpr Names<3> kSearchType = {"pcre2", "ripGrep", "ripGrepPcre2"};
constexpr Names<6> kNodeKind = {"search",          "report", "reportTemplate",
                                "reportGenerated", "graph",  "llmHistory"};
constexpr Names<5> kNodeResultView = {"text", "table", "reportTemplate", "reportGenerated",
                                      "graph"};
constexpr Names<6> kNodeState = {"idle", "running", "success", "error", "noResults", "stale"};
constexpr Names<3> kReportOutputFormat = {"plainText", "html", "pdf"};
constexpr Names<6> kColumnSortType = {"string", "decimal", "float", "hex", "binary", "scientific"};
constexpr Names<9> kGraphChartType = {"line", "scatter",  "bar",       "stackedBar", "histogram",
                                      "cdf",  "boxPlot",  "heatmap2D", "timeline"};

// Lists the names in table order; for `x` against the output formats the text ends in
// "`plainText`, `html`, `pdf`".
template <std::size_t N>
std::string unknown_variant(std::string_view got, const Names<N>& names) {
  std::string list;
  for (std::size_t i = 0; i < N; ++i) {
    if (i) list += ", ";
    list += fmt::format("`{}`", names[i]);
  }
  return fmt::format("unknown variant `{}`, expected one of {}", got, list);
}

// The match is exact and case-sensitive: "html" sits at index 1 of its table and becomes the
// enumerator of value 1, while "HTML" is refused.
template <class E, std::size_t N>
std::expected<E, std::string> by_name(std::string_view s, const Names<N>& names) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == s) return static_cast<E>(i);
  return std::unexpected(unknown_variant(s, names));
}

template <class E, std::size_t N>
std::expected<E, std::string> read(const Json& v, const Names<N>& names) {
  // The type check must precede get_ref, which throws when the value is not a string.
  if (!v.is_string()) return std::unexpected(util::json::invalid_type(v, "a string"));
  return by_name<E>(v.get_ref<const std::string&>(), names);
}

}  // namespace

// The value indexes the table directly, so it must be an enumerator with an entry there; the same
// holds for the overloads below.
std::string_view name(model::SearchType v) { return kSearchType[static_cast<std::size_t>(v)]; }
std::string_view name(model::NodeKind v) { return kNodeKind[static_cast<std::size_t>(v)]; }
std::string_view name(model::NodeResultView v) {
  return kNodeResultView[static_cast<std::size_t>(v)];
}
std::string_view name(model::NodeState v) { return kNodeState[static_cast<std::size_t>(v)]; }
std::string_view name(model::ReportOutputFormat v) {
  return kReportOutputFormat[static_cast<std::size_t>(v)];
}
std::string_view name(model::ColumnSortType v) {
  return kColumnSortType[static_cast<std::size_t>(v)];
}
std::string_view name(model::GraphChartType v) {
  return kGraphChartType[static_cast<std::size_t>(v)];
}

Json to_json_value(const std::optional<model::ReportOutputFormat>& v) {
  return v ? Json(std::string(name(*v))) : Json(nullptr);
}

std::expected<model::SearchType, std::string> read_search_type(const Json& v) {
  return read<model::SearchType>(v, kSearchType);
}
std::expected<model::NodeKind, std::string> read_node_kind(const Json& v) {
  return read<model::NodeKind>(v, kNodeKind);
}
std::expected<model::NodeResultView, std::string> read_node_result_view(const Json& v) {
  return read<model::NodeResultView>(v, kNodeResultView);
}
std::expected<model::NodeState, std::string> read_node_state(const Json& v) {
  return read<model::NodeState>(v, kNodeState);
}
std::expected<model::ReportOutputFormat, std::string> read_report_output_format(const Json& v) {
  // The externally tagged form: {"pdf": null}.
  if (v.is_object()) {
    // The size test comes first so that begin() is not dereferenced on an empty object. {"pdf": 1}
    // is a type error although its key is a known name.
    if (v.size() != 1 || !v.begin().value().is_null())
      return std::unexpected(util::json::invalid_type(v, "enum ReportOutputFormat"));
    return by_name<model::ReportOutputFormat>(v.begin().key(), kReportOutputFormat);
  }
  return read<model::ReportOutputFormat>(v, kReportOutputFormat);
}
std::expected<model::ColumnSortType, std::string> read_column_sort_type(const Json& v) {
  return read<model::ColumnSortType>(v, kColumnSortType);
}
std::expected<model::GraphChartType, std::string> read_graph_chart_type(const Json& v) {
  return read<model::GraphChartType>(v, kGraphChartType);
}

}  // namespace regex_analysis::formats
