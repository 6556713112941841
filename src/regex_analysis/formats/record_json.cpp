/*
 * Converts the records of tables, graphs, markers, node settings and reports to JSON objects and
 * back. A writer starts from an empty object and adds its fields, calling the writers of nested
 * records. A reader first passes its known keys to check, then fills a fresh record field by
 * field. SABLEMOOR_READ returns the first failure to the caller, so a partly filled record is not
 * handed out and the field order decides which error is reported. A new field needs its key in the
 * writer, in the check list and in a read step.
 */
#include "regex_analysis/formats/record_json.hpp"

#include "regex_analysis/formats/read_helpers.hpp"
#include "util/json_write.hpp"

namespace regex_analysis::formats {

using namespace detail;
using namespace regex_analysis::model;

using util::put_opt;

// ---------------------------------------------------------------- writers

Json to_json(const TableColumnSpec& v) {
  Json j = Json::object();
  j["header"] = v.header;
  j["captureRef"] = v.captureRef;
  // An unset sort type leaves the key out, which nested_maybe reads back as no value.
  if (v.sortType) j["sortType"] = to_json_value(*v.sortType);
  return j;
}

Json to_json(const ColumnPatternFilter& v) {
  Json j = Json::object();
  j["expression"] = v.expression;
  return j;
}

Json to_json(const TableViewState& v) {
  Json j = Json::object();
  put_opt(j, "sortColumn", v.sortColumn);
  j["sortDescending"] = v.sortDescending;
  // Starting from an object makes an empty map come out as {}. A default Json would stay null,
  // which map_of refuses on reading as not being a map.
  Json filters = Json::object();
  for (const auto& [k, values] : v.columnFilters) filters[k] = values;
  j["columnFilters"] = std::move(filters);
  Json patterns = Json::object();
  for (const auto& [k, f] : v.columnPatternFilters) patterns[k] = to_json(f);
  j["columnPatternFilters"] = std::move(patterns);
  j["columnWidths"] = v.columnWidths;
  return j;
}

Json to_json(const TableConfig& v) {
  Json j = Json::object();
  j["tableName"] = v.tableName;
  // An empty column list has to be written as [], because the reader requires the key and accepts
  // nothing but an array.
  Json cols = Json::array();
  for (const auto& c : v.columns) cols.push_back(to_json(c));
  j["columns"] = std::move(cols);
  if (v.viewState) j["viewState"] = to_json(*v.viewState);
  j["subRowMode"] = v.subRowMode;
  return j;
}

Json to_json(const GraphAxisConfig& v) {
  Json j = Json::object();
  j["captureRef"] = v.captureRef;
  put_opt(j, "label", v.label);
  return j;
}

Json to_json(const GraphConfig& v) {
  Json j = Json::object();
  j["chartType"] = to_json_value(v.chartType);
  put_opt(j, "title", v.title);
  // The single axes are left out when unset, while yAxes is written even when empty.
  if (v.xAxis) j["xAxis"] = to_json(*v.xAxis);
  Json ys = Json::array();
  for (const auto& a : v.yAxes) ys.push_back(to_json(a));
  j["yAxes"] = std::move(ys);
  if (v.colorAxis) j["colorAxis"] = to_json(*v.colorAxis);
  if (v.endAxis) j["endAxis"] = to_json(*v.endAxis);
  if (v.laneAxis) j["laneAxis"] = to_json(*v.laneAxis);
  put_opt(j, "binCount", v.binCount);
  put_opt(j, "sampleLimit", v.sampleLimit);
  j["logScaleX"] = v.logScaleX;
  j["logScaleY"] = v.logScaleY;
  return j;
}

Json to_json(const MarkerEntry& v) {
  Json j = Json::object();
  j["id"] = v.id;
  j["description"] = v.description;
  j["nodeId"] = v.nodeId;
  j["lineIndex"] = v.lineIndex;
  put_opt(j, "lineText", v.lineText);
  return j;
}

Json to_json(const NodeRange& v) {
  Json j = Json::object();
  put_opt(j, "startLine", v.startLine);
  put_opt(j, "endLine", v.endLine);
  return j;
}

Json to_json(const NodeWindow& v) {
  Json j = Json::object();
  j["startToken"] = v.startToken;
  j["endToken"] = v.endToken;
  put_opt(j, "linesBeforeStart", v.linesBeforeStart);
  put_opt(j, "linesAfterEnd", v.linesAfterEnd);
  return j;
}

Json to_json(const NodeContext& v) {
  Json j = Json::object();
  j["separator"] = v.separator;
  j["linesBefore"] = v.linesBefore;
  j["linesAfter"] = v.linesAfter;
  j["concatenate"] = v.concatenate;
  return j;
}

Json to_json(const ReportGeneratedState& v) {
  Json j = Json::object();
  put_opt(j, "outputPath", v.outputPath);
  put_opt(j, "outputMime", v.outputMime);
  // Writes the bare name, though the reader also takes the object form.
  if (v.outputFormat) j["outputFormat"] = to_json_value(*v.outputFormat);
  put_opt(j, "pdfPath", v.pdfPath);
  put_opt(j, "autosavePath", v.autosavePath);
  put_opt(j, "generatedAt", v.generatedAt);
  put_opt(j, "sourceHash", v.sourceHash);
  put_opt(j, "status", v.status);
  put_opt(j, "error", v.error);
  // This flag and the path pattern are written whatever their value; the reader passes false and
  // "" as their defaults.
  j["autoSaveEnabled"] = v.autoSaveEnabled;
  j["autoSavePathPattern"] = v.autoSavePathPattern;
  put_opt(j, "autosaveWarn", v.autosaveWarn);
  return j;
}

Json to_json(const VarDescriptor& v) {
  // Indexed by the numeric value of kind, so the order must match the enumerators: value 1 is
  // written as "mapping". A further enumerator needs an entry here.
  static constexpr const char* kKinds[] = {"user", "mapping", "system"};
  Json j = Json::object();
  j["name"] = v.name;
  j["value"] = v.value;
  j["varType"] = kKinds[static_cast<int>(v.kind)];
  j["readOnly"] = v.readOnly;
  return j;
}

// ---------------------------------------------------------------- readers

namespace {

// Drops the document so that the one-argument reader fits the (value, doc) shape; nested_maybe
// then adds the position to an error.
auto column_sort_type = [](const Json& v, const Document*) { return read_column_sort_type(v); };
// plain reports no position itself, so list_of adds that of the faulty element. Being at namespace
// scope, this can be used inside the captureless lambda in read_table_view_state.
auto string_list = [](const Json& v, const Document* doc) {
  return list_of<std::string>(v, doc, plain<std::string>);
};

}  // namespace

std::expected<TableColumnSpec, std::string> read_table_column_spec(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "TableColumnSpec");
  // check runs before a field is read, so its complaint takes precedence over a missing or
  // mistyped field.
  if (auto e = r.check({"header", "captureRef", "sortType"})) return std::unexpected(*e);
  TableColumnSpec out;
  // SABLEMOOR_READ expands to several statements with a temporary named after its source line, so
  // it needs a braced scope and a line of its own.
  SABLEMOOR_READ(out.header, r.required<std::string>("header"));
  SABLEMOOR_READ(out.captureRef, r.required<std::string>("captureRef"));
  // A sort type of null counts as absent, while another value must be one of the names in the
  // table.
  SABLEMOOR_READ(out.sortType, nested_maybe<ColumnSortType>(r, "sortType", column_sort_type));
  return out;
}

std::expected<ColumnPatternFilter, std::string> read_column_pattern_filter(const Json& v,
                                                                          const Document* doc) {
  ObjectReader r(v, doc, "ColumnPatternFilter");
  if (auto e = r.check({"expression"})) return std::unexpected(*e);
  ColumnPatternFilter out;
  SABLEMOOR_READ(out.expression, r.optional<std::string>("expression", ""));
  return out;
}

std::expected<TableViewState, std::string> read_table_view_state(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "TableViewState");
  if (auto e = r.check({"sortColumn", "sortDescending", "columnFilters", "columnPatternFilters",
                        "columnWidths"}))
    return std::unexpected(*e);
  TableViewState out;
  SABLEMOOR_READ(out.sortColumn, r.maybe<std::string>("sortColumn"));
  SABLEMOOR_READ(out.sortDescending, r.optional<bool>("sortDescending", false));
  // The outer parentheses keep the comma in std::map<std::string, ...> from splitting the macro's
  // arguments, since angle brackets do not protect commas from the preprocessor.
  SABLEMOOR_READ(out.columnFilters,
                 (field_or_empty<std::map<std::string, std::vector<std::string>>>(
                     r, "columnFilters", [](const Json& j, const Document* d) {
                       // For {"a": ["x", 5]} read with a document, the fault is placed at the 5;
                       // map_of and field_or_empty then leave the message alone, because it
                       // already holds " at line ".
                       return map_of<std::vector<std::string>>(j, d, string_list);
                     })));
  SABLEMOOR_READ(out.columnPatternFilters,
                 (field_or_empty<std::map<std::string, ColumnPatternFilter>>(
                     r, "columnPatternFilters", [](const Json& j, const Document* d) {
                       // One bad pattern fails the whole view state; entries are not skipped.
                       return map_of<ColumnPatternFilter>(j, d, read_column_pattern_filter);
                     })));
  SABLEMOOR_READ(out.columnWidths, r.optional<std::vector<double>>("columnWidths", {}));
  return out;
}

std::expected<TableConfig, std::string> read_table_config(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "TableConfig");
  if (auto e = r.check({"tableName", "columns", "viewState", "subRowMode"})) return std::unexpected(*e);
  TableConfig out;
  SABLEMOOR_READ(out.tableName, r.required<std::string>("tableName"));
  // The key must be present, yet an empty array passes and gives a table without columns. A null
  // gets as far as list_of and fails there as not being a sequence.
  SABLEMOOR_READ(out.columns, (nested_required<std::vector<TableColumnSpec>>(
                                  r, "columns", [](const Json& j, const Document* d) {
                                    return list_of<TableColumnSpec>(j, d, read_table_column_spec);
                                  })));
  // Absent or null leaves no view state; a malformed one fails the whole table config and is not
  // dropped.
  SABLEMOOR_READ(out.viewState, nested_maybe<TableViewState>(r, "viewState", read_table_view_state));
  SABLEMOOR_READ(out.subRowMode, r.optional<bool>("subRowMode", false));
  return out;
}

// Shared by the four single axes and the elements of yAxes in read_graph_config, so a change here
// affects them all.
std::expected<GraphAxisConfig, std::string> read_graph_axis_config(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "GraphAxisConfig");
  if (auto e = r.check({"captureRef", "label"})) return std::unexpected(*e);
  GraphAxisConfig out;
  SABLEMOOR_READ(out.captureRef, r.required<std::string>("captureRef"));
  SABLEMOOR_READ(out.label, r.maybe<std::string>("label"));
  return out;
}

std::expected<GraphConfig, std::string> read_graph_config(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "GraphConfig");
  if (auto e = r.check({"chartType", "title", "xAxis", "yAxes", "colorAxis", "endAxis", "laneAxis",
                        "binCount", "sampleLimit", "logScaleX", "logScaleY"}))
    return std::unexpected(*e);
  GraphConfig out;
  // nested_required singles out only a missing key; null goes on to read_graph_chart_type and is
  // refused as not being a string.
  SABLEMOOR_READ(out.chartType, (nested_required<GraphChartType>(
                                    r, "chartType", [](const Json& j, const Document*) {
                                      return read_graph_chart_type(j);
                                    })));
  SABLEMOOR_READ(out.title, r.maybe<std::string>("title"));
  // Axes are not matched against the chart type here: a graph without xAxis reads successfully
  // whatever chartType says.
  SABLEMOOR_READ(out.xAxis, nested_maybe<GraphAxisConfig>(r, "xAxis", read_graph_axis_config));
  // Unlike for the single axes, null is an error here: a missing key gives no Y axes, while null
  // fails in list_of.
  SABLEMOOR_READ(out.yAxes, (field_or_empty<std::vector<GraphAxisConfig>>(
                                r, "yAxes", [](const Json& j, const Document* d) {
                                  return list_of<GraphAxisConfig>(j, d, read_graph_axis_config);
                                })));
  SABLEMOOR_READ(out.colorAxis, nested_maybe<GraphAxisConfig>(r, "colorAxis", read_graph_axis_config));
  SABLEMOOR_READ(out.endAxis, nested_maybe<GraphAxisConfig>(r, "endAxis", read_graph_axis_config));
  SABLEMOOR_READ(out.laneAxis, nested_maybe<GraphAxisConfig>(r, "laneAxis", read_graph_axis_config));
  SABLEMOOR_READ(out.binCount, r.maybe<std::uint64_t>("binCount"));
  SABLEMOOR_READ(out.sampleLimit, r.maybe<std::uint64_t>("sampleLimit"));
  SABLEMOOR_READ(out.logScaleX, r.optional<bool>("logScaleX", false));
  SABLEMOOR_READ(out.logScaleY, r.optional<bool>("logScaleY", false));
  return out;
}

std::expected<MarkerEntry, std::string> read_marker_entry(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "MarkerEntry");
  if (auto e = r.check({"id", "description", "nodeId", "lineIndex", "lineText"}))
    return std::unexpected(*e);
  MarkerEntry out;
  SABLEMOOR_READ(out.id, r.required<std::string>("id"));
  SABLEMOOR_READ(out.description, r.required<std::string>("description"));
  SABLEMOOR_READ(out.nodeId, r.required<std::string>("nodeId"));
  // The reader sees only the JSON, so neither this index nor nodeId is compared with an existing
  // node or its lines.
  SABLEMOOR_READ(out.lineIndex, r.required<std::uint64_t>("lineIndex"));
  SABLEMOOR_READ(out.lineText, r.maybe<std::string>("lineText"));
  return out;
}

std::expected<NodeRange, std::string> read_node_range(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "NodeRange");
  if (auto e = r.check({"startLine", "endLine"})) return std::unexpected(*e);
  NodeRange out;
  // The bounds are read independently and their order is not compared here, so a start above the
  // end comes through as given.
  SABLEMOOR_READ(out.startLine, r.maybe<std::uint64_t>("startLine"));
  SABLEMOOR_READ(out.endLine, r.maybe<std::uint64_t>("endLine"));
  return out;
}

std::expected<NodeWindow, std::string> read_node_window(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "NodeWindow");
  if (auto e = r.check({"startToken", "endToken", "linesBeforeStart", "linesAfterEnd"}))
    return std::unexpected(*e);
  NodeWindow out;
  SABLEMOOR_READ(out.startToken, r.required<std::string>("startToken"));
  SABLEMOOR_READ(out.endToken, r.required<std::string>("endToken"));
  // These counts stay optional in the record, so an absent one remains distinct from 0;
  // read_node_context uses 0 as the default instead.
  SABLEMOOR_READ(out.linesBeforeStart, r.maybe<std::uint32_t>("linesBeforeStart"));
  SABLEMOOR_READ(out.linesAfterEnd, r.maybe<std::uint32_t>("linesAfterEnd"));
  return out;
}

std::expected<NodeContext, std::string> read_node_context(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "NodeContext");
  if (auto e = r.check({"separator", "linesBefore", "linesAfter", "concatenate"}))
    return std::unexpected(*e);
  NodeContext out;
  // An empty object is enough for this record, as each field has a default: an empty separator, 0
  // lines on both sides and no concatenation.
  SABLEMOOR_READ(out.separator, r.optional<std::string>("separator", ""));
  SABLEMOOR_READ(out.linesBefore, r.optional<std::uint32_t>("linesBefore", 0));
  SABLEMOOR_READ(out.linesAfter, r.optional<std::uint32_t>("linesAfter", 0));
  SABLEMOOR_READ(out.concatenate, r.optional<bool>("concatenate", false));
  return out;
}

std::expected<ReportGeneratedState, std::string> read_report_generated_state(const Json& v,
                                                                            const Document* doc) {
  ObjectReader r(v, doc, "ReportGeneratedState");
  if (auto e = r.check({"outputPath", "outputMime", "outputFormat", "pdfPath", "autosavePath",
                        "generatedAt", "sourceHash", "status", "error", "autoSaveEnabled",
                        "autoSavePathPattern", "autosaveWarn"}))
    return std::unexpected(*e);
  ReportGeneratedState out;
  SABLEMOOR_READ(out.outputPath, r.maybe<std::string>("outputPath"));
  SABLEMOOR_READ(out.outputMime, r.maybe<std::string>("outputMime"));
  // The Decode specialization for this type calls read_report_output_format, so both "pdf" and
  // {"pdf": null} are accepted.
  SABLEMOOR_READ(out.outputFormat, r.maybe<ReportOutputFormat>("outputFormat"));
  SABLEMOOR_READ(out.pdfPath, r.maybe<std::string>("pdfPath"));
  SABLEMOOR_READ(out.autosavePath, r.maybe<std::string>("autosavePath"));
  SABLEMOOR_READ(out.generatedAt, r.maybe<std::string>("generatedAt"));
  SABLEMOOR_READ(out.sourceHash, r.maybe<std::string>("sourceHash"));
  SABLEMOOR_READ(out.status, r.maybe<std::string>("status"));
  SABLEMOOR_READ(out.error, r.maybe<std::string>("error"));
  SABLEMOOR_READ(out.autoSaveEnabled, r.optional<bool>("autoSaveEnabled", false));
  SABLEMOOR_READ(out.autoSavePathPattern, r.optional<std::string>("autoSavePathPattern", ""));
  SABLEMOOR_READ(out.autosaveWarn, r.maybe<std::string>("autosaveWarn"));
  return out;
}

}  // namespace regex_analysis::formats
