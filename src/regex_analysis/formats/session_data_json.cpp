/*
 * Turns a whole session record into filter-file JSON and back. Reading goes from text to parsed
 * document to record, then checks that the nodes form a tree and clears their history paths; a
 * failure at any step ends the read with its message. Writing first checks the history paths, then
 * builds the JSON value, checks its nesting and prints it. The record-level functions do only the
 * member mapping, so the tree check and the clearing of paths belong to the text-level reader
 * alone.
 */
#include "regex_analysis/formats/session_data_json.hpp"

#include "regex_analysis/formats/read_helpers.hpp"
#include "regex_analysis/formats/record_json.hpp"
#include "regex_analysis/formats/tree_node_view_json.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "util/json_depth.hpp"
#include "util/text.hpp"

namespace regex_analysis::formats {

using namespace detail;
using namespace regex_analysis::model;

Json to_json(const SessionData& d) {
  Json j = Json::object();
  Json nodes = Json::array();
  for (const auto& v : d.nodes) nodes.push_back(to_json(v));
  j["nodes"] = std::move(nodes);
  Json macros = Json::object();
  // The qualified name picks the writer that lives with the macro model instead of one of this
  // namespace's overloads.
  for (const auto& [k, m] : d.macros) macros[k] = model::to_json(m);
  j["macros"] = std::move(macros);
  Json rx = Json::object();
  for (const auto& [k, p] : d.regexMacros) rx[k] = p;
  j["regexMacros"] = std::move(rx);
  Json vars = Json::object();
  for (const auto& [k, val] : d.userVariables) vars[k] = val;
  j["userVariables"] = std::move(vars);
  Json markers = Json::array();
  for (const auto& m : d.markers) markers.push_back(to_json(m));
  j["markers"] = std::move(markers);
  // An absent path leaves no key at all, not a null, which the reader's maybe call turns back into
  // an absent path.
  if (d.sessionFilePath) j["sessionFilePath"] = *d.sessionFilePath;
  return j;
}

std::expected<SessionData, std::string> read_session_data(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "SessionData");
  // The names listed here are the ones read below; a member added to the record has to be added in
  // both places and in the writer.
  if (auto e = r.check({"nodes", "macros", "regexMacros", "userVariables", "markers",
                        "sessionFilePath"}))
    return std::unexpected(*e);
  SessionData d;
  SABLEMOOR_READ(d.nodes, (nested_required<std::vector<TreeNodeView>>(
                              r, "nodes", [](const Json& j, const Document* dd) {
                                return list_of<TreeNodeView>(j, dd, read_tree_node_view);
                              })));
  // The extra parentheses are needed: the preprocessor does not treat angle brackets as grouping,
  // so the comma in std::map<std::string, ActionMacro> would otherwise split the macro's argument
  // in two.
  SABLEMOOR_READ(d.macros, (field_or_empty<std::map<std::string, ActionMacro>>(
                               r, "macros", [](const Json& j, const Document* dd) {
                                 return map_of<ActionMacro>(j, dd, [](const Json& m, const Document* md) {
                                   return model::read_action_macro(m, md);
                                 });
                               })));
  SABLEMOOR_READ(d.regexMacros, (field_or_empty<std::map<std::string, std::string>>(
                                    r, "regexMacros", [](const Json& j, const Document* dd) {
                                      return map_of<std::string>(j, dd, plain<std::string>);
                                    })));
  SABLEMOOR_READ(d.userVariables, (field_or_empty<std::map<std::string, std::string>>(
                                      r, "userVariables", [](const Json& j, const Document* dd) {
                                        return map_of<std::string>(j, dd, plain<std::string>);
                                      })));
  SABLEMOOR_READ(d.markers, (field_or_empty<std::vector<MarkerEntry>>(
                                r, "markers", [](const Json& j, const Document* dd) {
                                  return list_of<MarkerEntry>(j, dd, read_marker_entry);
                                })));
  SABLEMOOR_READ(d.sessionFilePath, r.maybe<std::string>("sessionFilePath"));
  return d;
}

std::expected<SessionData, std::string> session_data_from_json(std::string_view text) {
  // The mark is removed before parsing, so the parser starts at the first byte of the JSON text
  // itself.
  auto doc = util::json::parse(util::without_utf8_bom(text));
  if (!doc) return std::unexpected(doc.error());
  // The document is a local that the reader uses only to place its messages. It must stay alive
  // during this call, but the record keeps its own strings and may outlive it.
  auto data = read_session_data(doc->root(), &*doc);
  if (!data) return data;
  // A filter file is outside input: its children lists must form a tree
  // before any walk over them, and it never chooses the history file.
  if (auto ok = validate_tree_views(data->nodes); !ok) return std::unexpected(ok.error());
  // read_session_data does fill this member, so the clearing has to come after it; a caller that
  // uses that function directly gets the paths as they stand in the JSON.
  for (auto& v : data->nodes) v.llmHistoryPath.reset();
  return data;
}

// Checks the history paths before anything is built, so that a bad one gives a message about the
// path instead of the text of a general exception. One invalid path refuses the whole record;
// nothing is returned in part.
std::expected<std::string, std::string> to_pretty_json(const SessionData& d) {
  for (const auto& v : d.nodes)
    if (v.llmHistoryPath && !util::is_valid_utf8(*v.llmHistoryPath))
      return std::unexpected(std::string("path contains invalid UTF-8 characters"));
  try {
    // Whatever is saved must read back: the reader takes 128 levels at most.
    Json j = to_json(d);
    // The depth is measured on the finished value, so the levels added by the root object and its
    // lists count along with those inside a node or macro.
    if (auto fits = util::json::check_depth(util::json::nesting_depth(j), "the filter file"); !fits)
      return std::unexpected(fits.error());
    return j.dump(2);
  } catch (const std::exception& e) {
    // Exceptions thrown while the value is built or printed become an ordinary error here, so
    // callers have one way of failure to handle.
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace regex_analysis::formats
