/*
 * Maps one node view to a JSON object and back, member by member. The writer always emits the
 * plain members and emits optional ones only when they hold a value; the reader gives missing
 * members defaults, so a view written here can be read again without the omitted keys. Nested
 * records go through the readers and writers of the record formats, and enumerations through two
 * local helpers that add the position to a bad value's message. The reader stops at the first
 * member that fails. It looks at one node alone: whether parent and child ids fit together is for
 * the caller to check.
 */
#include "regex_analysis/formats/tree_node_view_json.hpp"

#include "regex_analysis/formats/read_helpers.hpp"
#include "regex_analysis/formats/record_json.hpp"

namespace regex_analysis::formats {

using namespace detail;
using namespace regex_analysis::model;

// The order of the assignments is the order of the members in the output, and the same form feeds
// the fingerprint, so adding, dropping or renaming a key here affects more than the saved file.
Json to_json(const TreeNodeView& v) {
  Json j = Json::object();
  j["id"] = v.id;
  if (v.parentId) j["parentId"] = *v.parentId;
  j["summary"] = v.summary;
  j["searchPattern"] = v.searchPattern;
  j["extraPatterns"] = v.extraPatterns;
  j["replacePattern"] = v.replacePattern;
  j["extraReplacements"] = v.extraReplacements;
  j["searchType"] = to_json_value(v.searchType);
  j["nodeKind"] = to_json_value(v.nodeKind);
  j["resultView"] = to_json_value(v.resultView);
  if (v.tableConfig) j["tableConfig"] = to_json(*v.tableConfig);
  j["state"] = to_json_value(v.state);
  j["resultCount"] = v.resultCount;
  j["resultsOnDisk"] = v.resultsOnDisk;
  // Children are written as their ids, not as nested objects, so the depth of the node tree adds
  // no depth to the JSON.
  j["children"] = v.children;
  j["enabled"] = v.enabled;
  // Built apart and always written, so a node without captures gives an empty object and not a
  // missing key.
  Json maxima = Json::object();
  for (const auto& [k, text] : v.captureMaxText) maxima[k] = text;
  j["captureMaxText"] = std::move(maxima);
  if (v.reportTemplateDoc) j["reportTemplateDoc"] = *v.reportTemplateDoc;
  if (v.reportGenerated) j["reportGenerated"] = to_json(*v.reportGenerated);
  if (v.reportOutputFormat) j["reportOutputFormat"] = to_json_value(*v.reportOutputFormat);
  if (v.pdfPageSize) j["pdfPageSize"] = *v.pdfPageSize;
  if (v.pdfMarginTopMm) j["pdfMarginTopMm"] = *v.pdfMarginTopMm;
  if (v.pdfMarginRightMm) j["pdfMarginRightMm"] = *v.pdfMarginRightMm;
  if (v.pdfMarginBottomMm) j["pdfMarginBottomMm"] = *v.pdfMarginBottomMm;
  if (v.pdfMarginLeftMm) j["pdfMarginLeftMm"] = *v.pdfMarginLeftMm;
  if (v.pdfLineSpacing) j["pdfLineSpacing"] = *v.pdfLineSpacing;
  if (v.graphConfig) j["graphConfig"] = to_json(*v.graphConfig);
  if (v.range) j["range"] = to_json(*v.range);
  if (v.window) j["window"] = to_json(*v.window);
  j["mappingActions"] = model::to_json(v.mappingActions);
  // Leaving the key out when false loses nothing, because the reader's default for it is false.
  if (v.mcpCreated) j["mcpCreated"] = true;
  // Written whenever present, also for the filter file; it is the text-level session reader that
  // drops it on the way in.
  if (v.llmHistoryPath) j["llmHistoryPath"] = *v.llmHistoryPath;
  if (v.context) j["context"] = to_json(*v.context);
  return j;
}

namespace {

// Reads an enumeration member that has a default. Only a missing key gives `fallback`: without
// "state" a node becomes idle, while "state": null is handed to `read` like any other value and
// succeeds or fails there.
template <class E, class F>
std::expected<E, std::string> enum_field(const ObjectReader& r, std::string_view key, E fallback,
                                         F&& read) {
  const Json* v = r.get(key);
  if (!v) return fallback;
  auto out = read(*v);
  // The value's own reader knows nothing of the document, so the position is added here, from the
  // value that was refused.
  if (!out) return std::unexpected(positioned(r.document(), *v, out.error()));
  return out;
}

// Reads an enumeration member that may be absent. Unlike enum_field it treats null like a missing
// key, and both give an empty optional, so absence stays distinct from every real value. A value
// that is present but refused is still an error, not an absence.
template <class E, class F>
std::expected<std::optional<E>, std::string> enum_maybe(const ObjectReader& r, std::string_view key,
                                                        F&& read) {
  const Json* v = r.get(key);
  if (!v || v->is_null()) return std::optional<E>{};
  auto out = read(*v);
  if (!out) return std::unexpected(positioned(r.document(), *v, out.error()));
  return std::optional<E>{*out};
}

}  // namespace

// Builds the view in a local and returns it only when every member has been read, so a caller gets
// a complete view or a message, never a half-filled one.
std::expected<TreeNodeView, std::string> read_tree_node_view(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "TreeNodeView");
  if (auto e = r.check({"id", "parentId", "summary", "searchPattern", "extraPatterns",
                        "replacePattern", "extraReplacements", "searchType", "nodeKind",
                        "resultView", "tableConfig", "state", "resultCount", "resultsOnDisk",
                        "children", "enabled", "captureMaxText", "reportTemplateDoc",
                        "reportGenerated", "reportOutputFormat", "pdfPageSize", "pdfMarginTopMm",
                        "pdfMarginRightMm", "pdfMarginBottomMm", "pdfMarginLeftMm",
                        "pdfLineSpacing", "graphConfig", "range", "window", "mappingActions",
                        "mcpCreated", "llmHistoryPath", "context"}))
    return std::unexpected(*e);
  TreeNodeView out;
  // The only member without a default: parent and child links refer to nodes by this text, so a
  // view without it could not be placed in a tree.
  SABLEMOOR_READ(out.id, r.required<std::string>("id"));
  SABLEMOOR_READ(out.parentId, r.maybe<std::string>("parentId"));
  SABLEMOOR_READ(out.summary, r.optional<std::string>("summary", ""));
  SABLEMOOR_READ(out.searchPattern, r.optional<std::string>("searchPattern", ""));
  SABLEMOOR_READ(out.extraPatterns, r.optional<std::vector<std::string>>("extraPatterns", {}));
  SABLEMOOR_READ(out.replacePattern, r.optional<std::string>("replacePattern", ""));
  SABLEMOOR_READ(out.extraReplacements,
                 r.optional<std::vector<std::string>>("extraReplacements", {}));
  // The defaults in these calls belong to the file format: a file that omits the key gets the
  // value named here, so changing one changes what such files mean. A node with only an id becomes
  // an idle, enabled pcre2 search shown as text.
  SABLEMOOR_READ(out.searchType, enum_field(r, "searchType", SearchType::pcre2, read_search_type));
  SABLEMOOR_READ(out.nodeKind, enum_field(r, "nodeKind", NodeKind::search, read_node_kind));
  SABLEMOOR_READ(out.resultView,
                 enum_field(r, "resultView", NodeResultView::text, read_node_result_view));
  SABLEMOOR_READ(out.tableConfig, nested_maybe<TableConfig>(r, "tableConfig", read_table_config));
  SABLEMOOR_READ(out.state, enum_field(r, "state", NodeState::idle, read_node_state));
  SABLEMOOR_READ(out.resultCount, r.optional<std::uint64_t>("resultCount", 0));
  SABLEMOOR_READ(out.resultsOnDisk, r.optional<bool>("resultsOnDisk", false));
  // Taken as given: an id that names no node or appears twice is not noticed here.
  // session_data_from_json checks the links once all nodes are read.
  SABLEMOOR_READ(out.children, r.optional<std::vector<std::string>>("children", {}));
  // The default is true, unlike the other flags read here, so a node whose key is missing takes
  // part instead of being silently switched off.
  SABLEMOOR_READ(out.enabled, r.optional<bool>("enabled", true));
  // The parentheses round the call keep the comma in the map type from splitting the macro's
  // argument.
  SABLEMOOR_READ(out.captureMaxText,
                 (field_or_empty<std::map<std::string, std::string>>(
                     r, "captureMaxText", [](const Json& j, const Document* d) {
                       return map_of<std::string>(j, d, plain<std::string>);
                     })));
  SABLEMOOR_READ(out.reportTemplateDoc, r.maybe<std::string>("reportTemplateDoc"));
  SABLEMOOR_READ(out.reportGenerated, nested_maybe<ReportGeneratedState>(
                                          r, "reportGenerated", read_report_generated_state));
  SABLEMOOR_READ(out.reportOutputFormat,
                 enum_maybe<ReportOutputFormat>(r, "reportOutputFormat", read_report_output_format));
  SABLEMOOR_READ(out.pdfPageSize, r.maybe<std::string>("pdfPageSize"));
  // The type limits each margin to whole millimetres from 0 to 255. The four are independent: a
  // file may give one and leave the others absent, which is not the same as 0.
  SABLEMOOR_READ(out.pdfMarginTopMm, r.maybe<std::uint8_t>("pdfMarginTopMm"));
  SABLEMOOR_READ(out.pdfMarginRightMm, r.maybe<std::uint8_t>("pdfMarginRightMm"));
  SABLEMOOR_READ(out.pdfMarginBottomMm, r.maybe<std::uint8_t>("pdfMarginBottomMm"));
  SABLEMOOR_READ(out.pdfMarginLeftMm, r.maybe<std::uint8_t>("pdfMarginLeftMm"));
  SABLEMOOR_READ(out.pdfLineSpacing, r.maybe<double>("pdfLineSpacing"));
  SABLEMOOR_READ(out.graphConfig, nested_maybe<GraphConfig>(r, "graphConfig", read_graph_config));
  SABLEMOOR_READ(out.range, nested_maybe<NodeRange>(r, "range", read_node_range));
  SABLEMOOR_READ(out.window, nested_maybe<NodeWindow>(r, "window", read_node_window));
  SABLEMOOR_READ(out.mappingActions,
                 (field_or_empty<std::vector<MappingAction>>(
                     r, "mappingActions", [](const Json& j, const Document* d) {
                       // A missing key gives an empty list, the same as the empty list that the
                       // writer emits for a node without actions.
                       return model::read_mapping_actions(j, d);
                     })));
  SABLEMOOR_READ(out.mcpCreated, r.optional<bool>("mcpCreated", false));
  SABLEMOOR_READ(out.llmHistoryPath, r.maybe<std::string>("llmHistoryPath"));
  SABLEMOOR_READ(out.context, nested_maybe<NodeContext>(r, "context", read_node_context));
  return out;
}

}  // namespace regex_analysis::formats
