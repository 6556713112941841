// The agent tool catalogue: every entry's name and place, the shape of its
// argument schema, and the layout of the guidance texts agents read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mcp/tools/catalogue.hpp"

namespace mcp_catalogue_test {
namespace {

using nlohmann::json;
using mcp::protocol::McpTool;
using Names = std::vector<std::string>;

// Builds the list on the first call and keeps it for the rest of the run, so the references that
// tool() and the tests take into it stay valid. It is const because the tests share it;
// EachCallBuildsItsOwnEqualList, which changes a list, calls all_tools() itself instead.
const std::vector<McpTool>& catalogue() {
  static const std::vector<McpTool> tools = mcp::tools::all_tools();
  return tools;
}

// Linear search by name that returns a reference into the shared catalogue. An unknown name
// doesn't stop the test here: ADD_FAILURE is non-fatal and an empty entry is returned, so the
// caller's next lookup into the schema may fail as well. Look for the "no tool" message first when
// several failures come together.
const McpTool& tool(std::string_view name) {
  for (const McpTool& t : catalogue())
    if (t.name == name) return t;
  ADD_FAILURE() << "no tool " << name;
  // Static so that the reference returned on a miss still points to a living object.
  static const McpTool none{};
  return none;
}

// Copies the text into a std::string, so callers can search, cut and compare it without depending
// on how the entry stores it.
std::string desc(std::string_view name) { return std::string(tool(name).description); }

// Counts occurrences that don't overlap, since the search resumes after the whole match: "aa"
// occurs once in "aaa". `what` must not be empty, because the position would then never advance.
// The layout tests compare two such counts, for instance of "\n" and " \n", to show that every
// line feed follows a blank.
std::size_t count(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

// Cuts at every separator and keeps empty pieces, so n separators give n + 1 pieces: "a\n\nb"
// split on "\n" gives "a", "" and "b". The blank lines that the layout tests index depend on this.
// A text without the separator comes back as one piece, and an empty text as one empty piece.
// `sep` must not be empty.
std::vector<std::string> split(const std::string& s, std::string_view sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (auto p = s.find(sep); p != std::string::npos; p = s.find(sep, from)) {
    out.push_back(s.substr(from, p - from));
    from = p + sep.size();
  }
  // The rest after the last separator, added even when empty, so the result has at least one
  // element and front(), back() and [0] are valid.
  out.push_back(s.substr(from));
  return out;
}

// compare() clamps the length to what the string has, so a string shorter than `head` compares
// unequal instead of reading past its end.
bool starts_with(const std::string& s, std::string_view head) { return s.compare(0, head.size(), head) == 0; }

// Counts characters in UTF-8 by skipping continuation bytes, which have the bit form 10xxxxxx. An
// em dash is stored as E2 80 94: the first byte counts and the other two don't, so it adds 1 where
// size() would add 3. The known lengths in DescriptionsGivenWholeAreExact are in this unit.
std::size_t code_points(const std::string& s) {
  return std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// Member names in the order the object iterates. nlohmann::json keeps its objects sorted by key,
// so the result is alphabetical whatever order a schema was written in, and the lists it is
// compared with must be alphabetical too.
Names keys(const json& object) {
  Names out;
  for (const auto& [k, v] : object.items()) out.push_back(k);
  return out;
}

// Takes its argument by value, so the caller's list keeps its own order; the rows of entries() are
// const and are sorted as copies.
Names sorted(Names n) {
  std::sort(n.begin(), n.end());
  return n;
}

// ---------------------------------------------------------------------------
// One row per entry, in catalogue order: the "required" list (absent when
// nullopt) and the property names in the order the entry declares them.

struct Entry {
  const char* name;
  // nullopt and an empty list mean different things: nullopt wants no "required" key at all, while
  // Names{} wants the key present with an empty array, as for run_all_nodes and list_markers.
  std::optional<Names> required;
  // Sorted before it is compared, so a property listed in another order here doesn't fail a test;
  // a missing or an extra one does.
  Names properties;
};

// The expected catalogue as a table. Rows are matched to tools by index, so a tool added, removed
// or moved needs the same change at the same position here, and the totals used in the tests (51
// entries, 42 with "required", 40 bare session arguments) must follow.
const std::vector<Entry>& entries() {
  static const std::vector<Entry> rows = {
      {"set_context", Names{"session_id"}, {"session_id"}},
      {"get_context", std::nullopt, {}},
      {"get_selected_node", std::nullopt, {}},
      {"get_selected_capture", std::nullopt, {}},
      {"list_sessions", std::nullopt, {}},
      {"get_tree", std::nullopt, {"session_id", "compact"}},
      {"get_results", Names{"node_id"}, {"session_id", "node_id", "offset", "limit"}},
      {"set_table_columns", Names{"node_id", "columns"},
       {"session_id", "node_id", "table_name", "columns", "sub_row_mode"}},
      {"set_table_sort", Names{"node_id"}, {"session_id", "node_id", "column", "descending"}},
      {"get_node_stats", Names{"node_id"}, {"session_id", "node_id"}},
      {"sample_results", Names{"node_id"}, {"session_id", "node_id", "count", "mode", "offset", "contains"}},
      {"test_regex", Names{"pattern", "lines"}, {"pattern", "lines"}},
      {"get_unique_values", Names{"node_id", "capture_ref"}, {"session_id", "node_id", "capture_ref", "limit"}},
      {"get_numeric_stats", Names{"node_id", "capture_ref"}, {"session_id", "node_id", "capture_ref"}},
      {"add_search", Names{"parent_id", "pattern"},
       {"session_id", "parent_id", "pattern", "search_type", "replacement", "summary", "extra_patterns",
        "extra_replacements", "range", "window"}},
      {"run_search", Names{"node_id"}, {"session_id", "node_id"}},
      {"run_all_nodes", Names{}, {"session_id"}},
      {"get_run_status", Names{"run_id"}, {"run_id"}},
      {"add_transformation", Names{"node_id", "action_type", "capture_ref"},
       {"session_id", "node_id", "action_type", "capture_ref", "params"}},
      {"list_transformations", Names{"node_id"}, {"session_id", "node_id"}},
      {"move_transformation", Names{"node_id", "action_id", "direction"},
       {"session_id", "node_id", "action_id", "direction"}},
      {"edit_transformation", Names{"node_id", "action_id"},
       {"session_id", "node_id", "action_id", "action_type", "capture_ref", "params"}},
      {"remove_transformation", Names{"node_id", "action_id"}, {"session_id", "node_id", "action_id"}},
      {"update_node", Names{"node_id"},
       {"session_id", "node_id", "pattern", "replacement", "summary", "search_type", "extra_patterns",
        "extra_replacements", "range", "window"}},
      {"set_node_range", Names{"node_id"}, {"session_id", "node_id", "start_line", "end_line", "clear"}},
      {"set_node_window", Names{"node_id"},
       {"session_id", "node_id", "start_token", "end_token", "lines_before_start", "lines_after_end", "clear"}},
      {"set_node_context", Names{"node_id"},
       {"session_id", "node_id", "lines_before", "lines_after", "concatenate", "separator", "clear"}},
      {"clone_node", Names{"node_id", "target_parent_id"}, {"session_id", "node_id", "target_parent_id", "new_summary"}},
      {"delete_node", Names{"node_id"}, {"session_id", "node_id"}},
      {"enable_node", Names{"node_id", "enabled"}, {"session_id", "node_id", "enabled"}},
      {"focus_node", Names{"node_id"}, {"session_id", "node_id", "line_index"}},
      {"add_marker", Names{"node_id", "line_index", "description"},
       {"session_id", "node_id", "line_index", "description"}},
      {"list_markers", Names{}, {"session_id"}},
      {"delete_marker", Names{"marker_id"}, {"session_id", "marker_id"}},
      {"update_marker", Names{"marker_id", "description"}, {"session_id", "marker_id", "description"}},
      {"set_replacement", Names{"node_id", "replacement"}, {"session_id", "node_id", "replacement"}},
      {"set_summary", Names{"node_id", "summary"}, {"session_id", "node_id", "summary"}},
      {"add_chart", Names{"parent_id", "y_axes"},
       {"session_id", "parent_id", "chart_type", "title", "y_axes", "x_axis", "color_axis"}},
      {"add_graph", Names{"parent_id"}, {"session_id", "parent_id", "chart_type", "title"}},
      {"set_graph_config", Names{"node_id", "y_axes"},
       {"session_id", "node_id", "chart_type", "title", "y_axes", "x_axis", "color_axis"}},
      {"list_batch_workspaces", std::nullopt, {}},
      {"add_search_to_batch", Names{"parent_id", "pattern"},
       {"parent_id", "pattern", "search_type", "replacement", "summary", "workspaces", "extra_patterns",
        "extra_replacements", "range", "window"}},
      {"get_aggregate_results", Names{"node_id_map"}, {"node_id_map", "limit"}},
      {"get_chart_data", Names{"node_id"}, {"session_id", "node_id"}},
      {"peek_file_lines", std::nullopt, {"session_id", "start", "end"}},
      {"wait_until_idle", std::nullopt, {"session_id", "timeout_ms"}},
      {"add_report", std::nullopt, {"session_id", "name"}},
      {"set_template_doc", Names{"report_node_id", "doc"}, {"session_id", "report_node_id", "doc"}},
      {"generate_report", Names{"report_node_id"}, {"session_id", "report_node_id", "autosave_dir"}},
      {"save_session", Names{"file_path"}, {"session_id", "file_path", "strip_ai_nodes"}},
      {"load_session", Names{"file_path"}, {"session_id", "file_path"}},
  };
  return rows;
}

// Walks the table and the catalogue side by side. The key lists are compared whole, so besides the
// expected values this also rejects any further top-level schema keyword.
TEST(ToolCatalogue, EntriesComeInTheirOrderWithTheirRequiredListsAndProperties) {
  const auto& tools = catalogue();
  // Both sizes are fatal checks because the loop uses one index for both lists; with a shorter
  // table, entries()[i] would run past its end.
  ASSERT_EQ(entries().size(), 51u);
  ASSERT_EQ(tools.size(), 51u);
  // Views into the names of the shared catalogue, which outlives this set.
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const Entry& want = entries()[i];
    const McpTool& got = tools[i];
    // Puts the tool's name on each failure reported from this iteration. The ASSERT checks below
    // leave the whole test, so after one of them fails the remaining entries aren't looked at.
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name) << "position " << i + 1;
    // insert() reports false in `second` when the name is already there, which catches two entries
    // with the same name.
    EXPECT_TRUE(seen.insert(got.name).second) << "twice: " << got.name;
    EXPECT_FALSE(got.description.empty());

    const json& s = got.input_schema;
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s.at("type"), "object");
    ASSERT_TRUE(s.at("properties").is_object());
    // The schema side comes out of keys() alphabetically, hence the sort on the expected side.
    EXPECT_EQ(keys(s.at("properties")), sorted(want.properties));
    // Tests whether the optional holds a list, not whether the list has elements. A row with
    // Names{} therefore takes this branch and needs "required": [] in the schema.
    if (want.required) {
      ASSERT_TRUE(s.contains("required"));
      // Compared as JSON arrays, so here the order of the names counts, unlike that of the
      // properties.
      EXPECT_EQ(s.at("required"), json(*want.required));
      EXPECT_EQ(keys(s), (Names{"properties", "required", "type"}));
    } else {
      EXPECT_FALSE(s.contains("required"));
      EXPECT_EQ(keys(s), (Names{"properties", "type"}));
    }
  }
  // A cross-check on the total: nine rows have nullopt, and 51 - 9 = 42.
  EXPECT_EQ(std::count_if(tools.begin(), tools.end(), [](auto& t) { return t.input_schema.contains("required"); }), 42);
}

// Sorts the tools into those without a session_id, the two whose session_id has a description of
// its own, and the rest, where it must be exactly {"type": "string"}. A new tool that takes no
// session_id has to be added to the set below.
TEST(ToolCatalogue, SessionArgumentIsOptionalAndBareExceptWhereNamed) {
  const std::set<std::string_view> without = {"get_context",           "get_selected_node",   "get_selected_capture",
                                              "list_sessions",         "test_regex",          "get_run_status",
                                              "list_batch_workspaces", "add_search_to_batch", "get_aggregate_results"};
  int bare = 0;
  for (const McpTool& t : catalogue()) {
    SCOPED_TRACE(std::string(t.name));
    const json& props = t.input_schema.at("properties");
    if (without.count(t.name)) {
      EXPECT_FALSE(props.contains("session_id"));
      continue;
    }
    ASSERT_TRUE(props.contains("session_id"));
    const json& sid = props.at("session_id");
    // Looked up by hand because "required" may be missing; value() then supplies an empty array
    // and the flag stays false.
    bool listed_required = false;
    for (const json& r : t.input_schema.value("required", json::array())) listed_required |= r == "session_id";
    if (t.name == "set_context") {
      EXPECT_EQ(sid, json({{"type", "string"}, {"description", "Session ID from list_sessions"}}));
      EXPECT_TRUE(listed_required);
    } else if (t.name == "get_tree") {
      EXPECT_EQ(sid, json({{"type", "string"}, {"description", "Omit to use active context"}}));
      EXPECT_FALSE(listed_required);
    } else {
      // Equality with the whole object, so even an added description would fail here.
      EXPECT_EQ(sid, json({{"type", "string"}}));
      EXPECT_FALSE(listed_required);
      ++bare;
    }
  }
  // 51 tools less the nine in `without` leaves 42, and less set_context and get_tree leaves 40.
  EXPECT_EQ(bare, 40);
}

// ---------------------------------------------------------------------------
// Every keyword in the catalogue is one of the few the catalogue uses, with
// values of the allowed shapes.

struct KeywordCounts {
  int min_items = 0;
  int one_of = 0;
  int nullable = 0;
  int untyped = 0;
  // The part after the colon is a JSON pointer into the tool's input schema, as in
  // "get_tree:/properties/compact". DefaultsAndEnumerationsKeepTheirValuesTypesAndOrder resolves
  // it again to read the value, so the format must stay the same in both places.
  std::vector<std::string> defaults;  // "tool:pointer"
  std::vector<std::string> enums;
};

// Checks one property schema and calls itself for what is nested under "items", "oneOf" and
// "properties", extending `where` with each step. The string alternative list of sample_results is
// thus reached as "sample_results:/properties/contains/oneOf/1/items". A failed ASSERT leaves only
// the current call: the caller goes on with the next property, and the tallies may then be too
// low.
void check_property(const json& p, const std::string& where, KeywordCounts& n) {
  static const std::set<std::string> allowed = {"type",  "description", "default",    "enum",    "items",
                                                "minItems", "oneOf",    "properties", "required"};
  static const std::set<std::string> types = {"string", "integer", "boolean", "object", "array"};
  SCOPED_TRACE(where);
  ASSERT_TRUE(p.is_object());
  for (const auto& [k, v] : p.items()) EXPECT_TRUE(allowed.count(k)) << "keyword " << k;
  // "type" comes in three forms: absent, an array, or a single name. An array is accepted only as
  // ["object", "null"], in that order, which marks an object that may also be given as null.
  if (!p.contains("type")) {
    ++n.untyped;
  } else if (p.at("type").is_array()) {
    EXPECT_EQ(p.at("type"), json({"object", "null"}));
    ++n.nullable;
  } else {
    EXPECT_TRUE(types.count(p.at("type").get<std::string>())) << p.at("type");
  }
  if (p.contains("description")) {
    EXPECT_TRUE(p.at("description").is_string());
    EXPECT_FALSE(p.at("description").get<std::string>().empty());
  }
  if (p.contains("default")) {
    const json& d = p.at("default");
    // A default is a boolean, a string or a whole number from 0 up. Fractions, negative numbers,
    // null, arrays and objects are refused.
    EXPECT_TRUE(d.is_boolean() || d.is_string() || (d.is_number_integer() && d.get<long long>() >= 0)) << d;
    // Only the place is recorded here; the value is compared later against a table.
    n.defaults.push_back(where);
  }
  if (p.contains("enum")) {
    ASSERT_TRUE(p.at("enum").is_array());
    EXPECT_FALSE(p.at("enum").empty());
    for (const json& v : p.at("enum")) EXPECT_TRUE(v.is_string());
    n.enums.push_back(where);
  }
  if (p.contains("minItems")) {
    EXPECT_TRUE(p.at("minItems").is_number_unsigned() || p.at("minItems").is_number_integer());
    // "minItems" and "items" make sense only for arrays. at() throws when "type" is missing, so an
    // untyped property with either keyword also ends in a failure.
    EXPECT_EQ(p.at("type"), "array");
    ++n.min_items;
  }
  if (p.contains("items")) {
    EXPECT_EQ(p.at("type"), "array");
    check_property(p.at("items"), where + "/items", n);
  }
  if (p.contains("oneOf")) {
    ++n.one_of;
    int i = 0;
    // The alternative's index becomes part of the path, which keeps the result a valid JSON
    // pointer.
    for (const json& alt : p.at("oneOf")) check_property(alt, where + "/oneOf/" + std::to_string(i++), n);
  }
  if (p.contains("properties")) {
    for (const auto& [k, v] : p.at("properties").items()) check_property(v, where + "/properties/" + k, n);
  }
  if (p.contains("required")) {
    // Fatal, since the next line reads "properties" with at(), which would throw if it were
    // absent. A nested "required" may only name properties declared beside it.
    ASSERT_TRUE(p.contains("properties"));
    for (const json& r : p.at("required")) EXPECT_TRUE(p.at("properties").contains(r.get<std::string>())) << r;
  }
}

// Runs check_property over every property and then compares the tallies. The totals fix how often
// the rarer keywords occur, and the checks after them fix where.
TEST(ToolCatalogue, SchemasUseOnlyTheCatalogueKeywords) {
  KeywordCounts n;
  for (const McpTool& t : catalogue()) {
    const json& s = t.input_schema;
    // The top-level object itself isn't passed to check_property, only its properties are, so the
    // rule that required names must be declared is applied here separately.
    for (const json& r : s.value("required", json::array()))
      EXPECT_TRUE(s.at("properties").contains(r.get<std::string>())) << t.name << " requires " << r;
    for (const auto& [k, v] : s.at("properties").items())
      check_property(v, std::string(t.name) + ":/properties/" + k, n);
  }
  EXPECT_EQ(n.min_items, 1);
  EXPECT_EQ(n.one_of, 1);
  EXPECT_EQ(n.untyped, 1);  // sample_results' contains, which has oneOf instead
  // These are `range` and `window` of update_node and of add_search_to_batch, two tools with two
  // properties each. The loop at the end finds an array type at each of the four places, so no
  // other property can have one while the total stays 4.
  EXPECT_EQ(n.nullable, 4);
  EXPECT_EQ(tool("set_table_columns").input_schema.at("properties").at("columns").at("minItems"), 1);
  EXPECT_TRUE(tool("sample_results").input_schema.at("properties").at("contains").contains("oneOf"));
  for (const char* name : {"update_node", "add_search_to_batch"})
    for (const char* p : {"range", "window"})
      EXPECT_TRUE(tool(name).input_schema.at("properties").at(p).at("type").is_array()) << name << " " << p;
}

// Every default and every enumeration of the catalogue, with its value.
TEST(ToolCatalogue, DefaultsAndEnumerationsKeepTheirValuesTypesAndOrder) {
  // Keyed by tool and JSON pointer. The set comparison further down works in both directions, so a
  // default added to the catalogue needs a row here as well. The search_type of update_node shows
  // this: it has a row among the enumerations but none here, so giving it a default would fail.
  const std::map<std::string, json> defaults = {
      {"get_tree:/properties/compact", true},
      {"get_results:/properties/limit", 50},
      {"get_results:/properties/offset", 0},
      {"set_table_sort:/properties/descending", false},
      {"sample_results:/properties/count", 10},
      {"sample_results:/properties/mode", "random"},
      {"sample_results:/properties/offset", 0},
      {"get_unique_values:/properties/limit", 50},
      {"add_search:/properties/search_type", "pcre2"},
      {"set_node_context:/properties/lines_before", 0},
      {"set_node_context:/properties/lines_after", 0},
      {"set_node_context:/properties/concatenate", false},
      {"set_node_context:/properties/separator", ""},
      {"add_chart:/properties/chart_type", "histogram"},
      {"add_graph:/properties/chart_type", "histogram"},
      {"set_graph_config:/properties/chart_type", "histogram"},
      {"add_search_to_batch:/properties/search_type", "pcre2"},
      {"get_aggregate_results:/properties/limit", 100},
      {"peek_file_lines:/properties/start", 0},
      {"wait_until_idle:/properties/timeout_ms", 30000},
      {"save_session:/properties/strip_ai_nodes", false},
  };
  // Shared by the three chart tools, which must offer the same types in the same order, since
  // enumerations are compared as arrays.
  const Names charts = {"histogram", "line", "scatter", "bar", "stackedBar", "cdf", "boxPlot", "heatmap2d", "timeline"};
  const Names search_types = {"pcre2", "ripGrep", "ripGrepPcre2"};
  const std::map<std::string, Names> enums = {
      {"set_table_columns:/properties/columns/items/properties/sort_type",
       {"string", "decimal", "float", "hex", "binary", "scientific"}},
      {"sample_results:/properties/mode", {"first", "last", "random", "sequential"}},
      {"add_search:/properties/search_type", search_types},
      {"move_transformation:/properties/direction", {"up", "down"}},
      {"update_node:/properties/search_type", search_types},
      {"add_chart:/properties/chart_type", charts},
      {"add_chart:/properties/y_axes/items/properties/aggregator", {"count"}},
      {"add_graph:/properties/chart_type", charts},
      {"set_graph_config:/properties/chart_type", charts},
      {"add_search_to_batch:/properties/search_type", search_types},
  };

  // A walk of its own, which collects the places; the expectations inside check_property run again
  // on the way.
  KeywordCounts n;
  for (const McpTool& t : catalogue())
    for (const auto& [k, v] : t.input_schema.at("properties").items())
      check_property(v, std::string(t.name) + ":/properties/" + k, n);

  // Turns a recorded place back into the schema node: "get_tree:/properties/compact" is cut at the
  // first colon into the tool name and the pointer. The written return type matters, as a plain
  // `auto` result would be a copy of the node; at() throws if the pointer leads nowhere.
  auto at = [](const std::string& where) -> const json& {
    auto colon = where.find(':');
    return tool(where.substr(0, colon)).input_schema.at(json::json_pointer(where.substr(colon + 1)));
  };
  // Sets, because the walk collects places in catalogue order while the table is ordered by key.
  std::set<std::string> found_defaults(n.defaults.begin(), n.defaults.end());
  std::set<std::string> want_defaults;
  for (const auto& [where, value] : defaults) {
    want_defaults.insert(where);
    const json& got = at(where).at("default");
    SCOPED_TRACE(where);
    EXPECT_EQ(got, value);
    // nlohmann::json treats 50 and 50.0 as equal, so the equality above can't tell an integer
    // default from a floating-point one. The type checks do, and an agent reading the schema would
    // see the difference.
    EXPECT_EQ(got.is_boolean(), value.is_boolean());
    EXPECT_EQ(got.is_string(), value.is_string());
    EXPECT_EQ(got.is_number_integer(), value.is_number_integer());
    EXPECT_FALSE(got.is_number_float());
  }
  // The loop has only covered the defaults named in the table; this finds the ones the catalogue
  // has beyond them.
  EXPECT_EQ(found_defaults, want_defaults);

  std::set<std::string> found_enums(n.enums.begin(), n.enums.end());
  std::set<std::string> want_enums;
  for (const auto& [where, values] : enums) {
    want_enums.insert(where);
    EXPECT_EQ(at(where).at("enum"), json(values)) << where;
  }
  EXPECT_EQ(found_enums, want_enums);

  // Written out, integers stay integers and keys come sorted at every depth.
  const std::string results = tool("get_results").input_schema.dump();
  // dump() without arguments writes no blanks. A floating-point default would be written as 50.0
  // and not match, and the comma shows that "default" isn't the last key of its object.
  EXPECT_NE(results.find("\"default\":50,"), std::string::npos) << results;
  // Each find() gives the first occurrence, so a smaller position means the key is written
  // earlier. Alphabetical order gives limit, node_id, offset, session_id inside the properties and
  // then properties, required, type around them.
  EXPECT_LT(results.find("\"limit\""), results.find("\"node_id\""));
  EXPECT_LT(results.find("\"node_id\""), results.find("\"offset\""));
  EXPECT_LT(results.find("\"offset\""), results.find("\"session_id\""));
  EXPECT_LT(results.find("\"properties\""), results.find("\"required\""));
  EXPECT_LT(results.find("\"required\""), results.find("\"type\":\"object\"}"));
}

// Covers what the name tables can't show: the insides of object and array parameters, where tools
// with parameters of the same name differ in what they describe, require or allow.
TEST(ToolCatalogue, NestedObjectsOfSearchAndChartTools) {
  const json& add_search = tool("add_search").input_schema.at("properties");
  EXPECT_EQ(keys(add_search.at("range")), (Names{"description", "properties", "type"}));
  EXPECT_EQ(keys(add_search.at("range").at("properties")), (Names{"end_line", "start_line"}));
  EXPECT_EQ(add_search.at("window").at("required"), json({"start_token"}));
  // A plain object here, whereas the `window` of update_node and add_search_to_batch has the
  // two-part type that also admits null.
  EXPECT_EQ(add_search.at("window").at("type"), "object");

  const json& update = tool("update_node").input_schema.at("properties");
  EXPECT_EQ(update.at("window").at("required"), json({"start_token"}));
  EXPECT_EQ(keys(update.at("window").at("properties")),
            (Names{"end_token", "lines_after_end", "lines_before_start", "start_token"}));
  EXPECT_EQ(update.at("range").at("properties").at("start_line"), json({{"type", "integer"}}));
  EXPECT_FALSE(update.at("range").contains("required"));

  const json& batch = tool("add_search_to_batch").input_schema.at("properties");
  EXPECT_FALSE(batch.at("range").contains("required"));
  EXPECT_EQ(batch.at("window").at("required"), json({"start_token"}));
  // The batch tool declares the window's members without descriptions.
  for (const auto& [k, v] : batch.at("window").at("properties").items()) EXPECT_FALSE(v.contains("description")) << k;
  // With no "properties" key, the schema names no members for this object and leaves its contents
  // to the description.
  EXPECT_EQ(keys(tool("get_aggregate_results").input_schema.at("properties").at("node_id_map")),
            (Names{"description", "type"}));

  const json chart_item = tool("add_chart").input_schema.at("/properties/y_axes/items"_json_pointer);
  // No field of a y-axis item can be required here, because the description allows two forms: one
  // with capture_ref and one with aggregator "count" that has no capture_ref. Marking capture_ref
  // as required would rule out the second form.
  EXPECT_FALSE(chart_item.contains("required"));
  EXPECT_EQ(keys(chart_item.at("properties")), (Names{"aggregator", "capture_ref", "label"}));
  const json config_item = tool("set_graph_config").input_schema.at("/properties/y_axes/items"_json_pointer);
  // set_graph_config offers no aggregator, which leaves capture_ref as the one way to name the
  // data, so here it is required.
  EXPECT_EQ(config_item.at("required"), json({"capture_ref"}));
  EXPECT_EQ(keys(config_item.at("properties")), (Names{"capture_ref", "label"}));
  for (const char* name : {"add_chart", "set_graph_config"})
    for (const char* axis : {"x_axis", "color_axis"}) {
      const json& a = tool(name).input_schema.at("properties").at(axis);
      // Whole-object equality: both axes have exactly these two string fields, without
      // descriptions, in both tools.
      EXPECT_EQ(a.at("properties"), json({{"capture_ref", {{"type", "string"}}}, {"label", {{"type", "string"}}}}));
      EXPECT_FALSE(a.contains("required"));
    }
  EXPECT_EQ(tool("add_chart").input_schema.at("/properties/y_axes/description"_json_pointer),
            "Y-axis specs. Two forms: (1) {\"capture_ref\":\"$bytes\"} \u2014 plot/sum the numeric value of that "
            "capture; (2) {\"aggregator\":\"count\"} \u2014 count rows per category (no capture_ref needed). Count "
            "is the right form for bar charts of 'how many events per category'.");

  const json& contains = tool("sample_results").input_schema.at("properties").at("contains");
  // There is no "type" beside "oneOf"; each alternative brings its own.
  EXPECT_EQ(keys(contains), (Names{"description", "oneOf"}));
  EXPECT_EQ(contains.at("oneOf").at(0), json({{"type", "string"}, {"description", "Single substring filter"}}));
  // The second alternative is the list form. check_property already requires that a schema with
  // "items" has type "array", so only the element type is left to check.
  EXPECT_EQ(contains.at("oneOf").at(1).at("items"), json({{"type", "string"}}));
}

// ---------------------------------------------------------------------------
// The transformation tools' parameters.

TEST(ToolCatalogue, AddTransformationDeclaresItsParametersByType) {
  // Name and JSON type of each declared parameter, as 26 strings, nine integers and three
  // booleans. The rows are grouped for reading; their order isn't compared.
  const std::vector<std::pair<std::string, std::string>> params = {
      {"color", "string"},         {"find", "string"},          {"replace", "string"},
      {"text", "string"},          {"mask", "string"},          {"delimiter", "string"},
      {"expression", "string"},    {"stateKey", "string"},      {"freqMHz", "string"},
      {"unit", "string"},          {"parityType", "string"},    {"inputFormat", "string"},
      {"varName", "string"},       {"macroName", "string"},     {"format", "string"},
      {"table", "string"},         {"fallback", "string"},      {"literalFallback", "string"},
      {"inputBase", "string"},     {"outputBase", "string"},    {"captureBases", "string"},
      {"operator", "string"},      {"value", "string"},         {"trueOutput", "string"},
      {"falseOutput", "string"},   {"lhsCaptureRef", "string"}, {"amount", "integer"},
      {"start", "integer"},        {"length", "integer"},       {"bitWidth", "integer"},
      {"wordWidth", "integer"},    {"everyNth", "integer"},     {"fieldIndex", "integer"},
      {"decimalPlaces", "integer"}, {"copies", "integer"},      {"thousands", "boolean"},
      {"absMode", "boolean"},      {"bigIntMode", "boolean"},
  };
  ASSERT_EQ(params.size(), 38u);
  const json& schema = tool("add_transformation").input_schema.at("properties").at("params");
  EXPECT_EQ(keys(schema), (Names{"description", "properties", "type"}));
  EXPECT_EQ(schema.at("type"), "object");
  const json& declared = schema.at("properties");
  // Equal sizes together with the lookup of each name in the loop mean the two sets match, so an
  // undeclared parameter and an extra one are both found.
  EXPECT_EQ(declared.size(), 38u);
  for (const auto& [name, type] : params) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(declared.contains(name));
    // Exactly two keys, so no parameter here has a default or an enumeration; such limits would
    // have to be told in the description.
    EXPECT_EQ(keys(declared.at(name)), (Names{"description", "type"}));
    EXPECT_EQ(declared.at(name).at("type"), type);
  }
  // Neither belongs to this tool's parameters: `prefix` is declared by edit_transformation, and
  // `direction` is an argument of move_transformation.
  EXPECT_FALSE(declared.contains("prefix"));
  EXPECT_FALSE(declared.contains("direction"));
  EXPECT_NE(declared.at("expression").at("description").get<std::string>().find("(float_expr engine)"),
            std::string::npos);
  // In the source "\\n" is a backslash followed by the letter n, so the agent reads the escape as
  // two characters and not as a line break.
  EXPECT_EQ(declared.at("table").at("description"),
            "Lookup table: multi-line 'key=value' string. Example: '0=MRd32\\n2=MRd64\\n4=MWr32\\n6=MWr64'");
  EXPECT_NE(declared.at("absMode").at("description").get<std::string>().find("\u2265 0"), std::string::npos);

  // action_type is a free text; the 49 names stand in its description only.
  const json& action_type = tool("add_transformation").input_schema.at("properties").at("action_type");
  EXPECT_EQ(keys(action_type), (Names{"description", "type"}));
  const std::string text = action_type.at("description");
  const std::string prefix = "One of: ", alias = " (bitField is also accepted as an alias for bitSelect)";
  // Fatal checks, because the next step removes both pieces by their length alone and would cut
  // into the names if either were different.
  ASSERT_EQ(text.substr(0, prefix.size()), prefix);
  ASSERT_EQ(text.substr(text.size() - alias.size()), alias);
  // What is left between the opening and the alias note is the list of names, separated by single
  // blanks. A doubled blank would produce an empty name and raise the count above 49.
  const auto names = split(text.substr(prefix.size(), text.size() - prefix.size() - alias.size()), " ");
  EXPECT_EQ(names.size(), 49u);
  // A set drops repeats, so the same 49 here means that no name is listed twice.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 49u);
  EXPECT_EQ(names.front(), "foregroundColor");
  EXPECT_EQ(names.back(), "lookup");
  // Compared with whole names, so a longer action name that merely contains one of these words is
  // no match. bitField occurs in the alias note, which was cut off before the split.
  for (const char* absent : {"bitField", "mathEquation", "crc", "splitCapture", "conditional"})
    EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
}

// The edit tool's `params` is a shorter list than that of add_transformation, with fields that
// have a type and nothing else. It isn't a subset: `prefix` is declared here and not there.
TEST(ToolCatalogue, EditTransformationTakesAPartialParamsObject) {
  const json& props = tool("edit_transformation").input_schema.at("properties");
  EXPECT_EQ(props.at("action_type"), json({{"type", "string"}, {"description", "Optional: change the action type"}}));
  const json& params = props.at("params");
  EXPECT_EQ(keys(params), (Names{"description", "properties", "type"}));
  EXPECT_EQ(params.at("description"), "Partial params update \u2014 only provided fields are changed");
  const std::map<std::string, std::string> want = {
      {"color", "string"},   {"text", "string"},   {"find", "string"},       {"replace", "string"},
      {"amount", "integer"}, {"bitWidth", "integer"}, {"format", "string"}, {"expression", "string"},
      {"prefix", "string"},  {"postfix", "string"},
  };
  // The size check excludes extra fields; the loop then compares every expected one as a whole
  // object.
  EXPECT_EQ(params.at("properties").size(), want.size());
  for (const auto& [name, type] : want) EXPECT_EQ(params.at("properties").at(name), json({{"type", type}})) << name;

  const json& direction = tool("move_transformation").input_schema.at("properties").at("direction");
  EXPECT_EQ(direction.at("enum"), json({"up", "down"}));
  // `direction` is required for this tool, as its row in entries() says, and the schema gives no
  // default to fall back on.
  EXPECT_FALSE(direction.contains("default"));
  for (const char* name : {"move_transformation", "edit_transformation", "remove_transformation"})
    EXPECT_EQ(tool(name).input_schema.at("properties").at("action_id"),
              json({{"type", "string"}, {"description", "action_id from list_transformations"}}))
        << name;
}

// ---------------------------------------------------------------------------
// Guidance texts.

TEST(ToolCatalogue, DescriptionsGivenWholeAreExact) {
  EXPECT_EQ(desc("get_results"),
            "Retrieve result lines from a specific search node. NOTE: do NOT call get_results on node_id='root' "
            "\u2014 root is the file-loader and has no rows. To inspect raw file content use "
            "sample_results(node_id='root', contains=['keyword']) instead. Response includes has_more and total so "
            "you can paginate with offset. For a node in Table view (set_table_columns) rows come in the table's "
            "view order \u2014 after any column filters and the sort from set_table_sort.");
  EXPECT_EQ(desc("delete_node"),
            "Delete a search node and its entire subtree. Use this to clean up incorrect or redundant nodes. Cannot "
            "delete the root node. This is irreversible \u2014 make sure the node is no longer needed before "
            "deleting.");
  EXPECT_EQ(desc("add_search_to_batch"),
            "Add the same child search node to every (or selected) workspace in the batch. Returns a map of "
            "workspace_name \u2192 node_id. To execute, call set_context for each workspace's session_id and then "
            "run_search on the returned node_id (or run_all_nodes on each session). Use get_aggregate_results "
            "afterwards to merge results across workspaces. Accepts the same advanced fields as add_search "
            "(extra_patterns, extra_replacements, range, window) \u2014 they apply to every created node.");
  EXPECT_EQ(desc("get_chart_data"),
            "Fetch the computed chart data (bins, series, percentiles) for a graph node as deterministic JSON "
            "\u2014 no SVG/Plotly rendering required. Use this to verify a chart's content programmatically: assert "
            "on the `data` field's shape rather than diffing rendered images. Returns a tagged enum variant per "
            "chart_type (Histogram, LineSeries, CategoricalBar, BoxPlot, Timeline, Heatmap2D). Requires the parent "
            "search node to have been run.");
  EXPECT_EQ(desc("add_report"),
            "Create a Report node under the session root. Returns the new node_id. Workflow: add_report -> "
            "set_template_doc -> generate_report. The resulting PDF/HTML can be diffed against a golden file for CI "
            "verification.");
  // Texts whose lengths are known, in characters.
  for (const auto& [name, length] : std::vector<std::pair<const char*, std::size_t>>{
           {"run_search", 382}, {"list_transformations", 249}, {"move_transformation", 314},
           {"edit_transformation", 276}, {"remove_transformation", 134}})
    EXPECT_EQ(code_points(desc(name)), length) << name;
}

// Fixes which descriptions contain line breaks and how their paragraphs are separated. The
// separators differ between tools, so each group below is split or counted in its own way.
TEST(ToolCatalogue, LineBreaksOfTheLongerDescriptions) {
  const std::set<std::string_view> multi_line = {"get_tree",    "sample_results", "add_search",       "run_search",
                                                 "add_transformation", "update_node", "set_node_range",
                                                 "set_node_context",   "add_chart"};
  for (const McpTool& t : catalogue()) {
    const std::string d(t.description);
    // Equality of two conditions, so it fails both for a listed tool without a line feed and for
    // an unlisted one that has gained one.
    EXPECT_EQ(d.find('\n') != std::string::npos, multi_line.count(t.name) == 1) << t.name;
    // Looks only at the end of the whole text. Blanks in front of line feeds inside it are
    // expected, as the counts below show.
    EXPECT_NE(d.back(), ' ') << t.name;
    EXPECT_EQ(d.find('\r'), std::string::npos) << t.name;
  }

  // One line feed, after a blank.
  for (const char* name : {"get_tree", "run_search", "add_chart"}) {
    EXPECT_EQ(count(desc(name), "\n"), 1u) << name;
    // With one "\n" and one " \n" in the text, the single line feed is the one that follows the
    // blank.
    EXPECT_EQ(count(desc(name), " \n"), 1u) << name;
  }
  // Splitting on the line feed alone leaves the blank in front of it at the end of the first
  // piece.
  EXPECT_EQ(split(desc("get_tree"), "\n")[0],
            "Return the search-node hierarchy for a session: node IDs, summaries, patterns, parent/child "
            "relationships, result counts, and states. ");
  EXPECT_EQ(split(desc("add_chart"), "\n")[1],
            "Do NOT use add_graph + set_graph_config unless the parent is already a Table node.");

  // Five paragraphs, each of the first four closed by a blank and two line feeds.
  const auto samples = split(desc("sample_results"), " \n\n");
  ASSERT_EQ(samples.size(), 5u);
  // Five paragraphs have four separators of two line feeds each, 4 * 2 = 8, so no paragraph has a
  // line break inside it.
  EXPECT_EQ(count(desc("sample_results"), "\n"), 8u);
  EXPECT_EQ(samples[4], "Modes: 'random' (default, representative spread); 'first'; 'last'; 'sequential' from offset.");
  EXPECT_NE(samples[1].find("contains=['MRd','MWr'] not contains=\"['MRd','MWr']\"."), std::string::npos);

  // add_search: five paragraphs; the second and third are a heading and "- " items.
  const auto paragraphs = split(desc("add_search"), "\n\n");
  ASSERT_EQ(paragraphs.size(), 5u);
  for (int i : {0, 3, 4}) EXPECT_EQ(paragraphs[i].find('\n'), std::string::npos) << i;
  const auto guidance = split(paragraphs[1], "\n"), choosing = split(paragraphs[2], "\n");
  // A heading and three items; the list after it has a heading and two.
  ASSERT_EQ(guidance.size(), 4u);
  ASSERT_EQ(choosing.size(), 3u);
  EXPECT_EQ(guidance[0], "PATTERN GUIDANCE \u2014 always use a meaningful keyword or regex, never a catch-all:");
  EXPECT_EQ(guidance[1], "- GOOD: pattern='Memory write', pattern='ERROR', pattern='(?P<ts>\\d+ns).*MRd'");
  EXPECT_EQ(choosing[0], "CHOOSING BETWEEN add_search AND update_node(extra_patterns):");
  // Loops over pointers so that the two vectors aren't copied. The index starts at 1 to pass over
  // the heading, which has no dash.
  for (const auto* lines : {&guidance, &choosing})
    for (std::size_t i = 1; i < lines->size(); ++i) EXPECT_TRUE(starts_with((*lines)[i], "- ")) << (*lines)[i];

  // Paragraphs of the node-editing texts are separated by a blank and a line feed.
  for (const auto& [name, paras] : std::vector<std::pair<const char*, std::size_t>>{
           {"update_node", 2}, {"set_node_range", 4}, {"set_node_context", 4}}) {
    // n paragraphs have n - 1 breaks, so 1 for update_node and 3 for the other two. The same
    // number of " \n" means that each break follows a blank and that there are no empty lines.
    EXPECT_EQ(count(desc(name), "\n"), paras - 1) << name;
    EXPECT_EQ(count(desc(name), " \n"), paras - 1) << name;
  }
  EXPECT_NE(desc("set_node_range").find("5000\u201350000"), std::string::npos);
  // The bullet is several bytes long in UTF-8, but count() looks for the whole sequence, so two
  // bullets count as 2.
  EXPECT_EQ(count(desc("set_node_range"), "\u2022"), 2u);
}

// Treats this description as a fixed page of 27 lines and checks it by index. Indices start at 0
// while the failure messages print line numbers from 1. Inserting a line into the text shifts all
// the indices after it.
TEST(ToolCatalogue, AddTransformationGuidanceLayout) {
  const std::string d = desc("add_transformation");
  const auto lines = split(d, "\n");
  ASSERT_EQ(lines.size(), 27u);
  // The empty lines between the blocks; split() returns them as empty pieces.
  for (std::size_t i : {1, 3, 5, 7, 23}) EXPECT_EQ(lines[i], "") << "line " << i + 1;
  EXPECT_EQ(lines[0], "Add a transformation action to a search node. ");

  // The twelve action groups, one line each, LOOKUP's example spanning four.
  const std::vector<std::pair<std::size_t, std::string>> groups = {
      {8, "COLOR actions (highlight):"},
      {9, "STRING actions:"},
      {10, "BASE CONVERSION (simple name-implies-direction):"},
      {11, "BITWISE (all support inputBase/outputBase \u2014 CRITICAL FOR HEX DATA):"},
      {12, "NUMERIC / MATH:"},
      {13, "NUMERIC EXTRAS:"},
      {14, "AGGREGATION (all support stateKey,inputBase,outputBase):"},
      {15, "AGGREGATION ISOLATION PATTERN \u2014 CRITICAL:"},
      {16, "ERROR CHECKING:"},
      {17, "VARIABLES & MACROS:"},
      {18, "LOOKUP (multi-value mapping \u2014 USE THIS instead of chained compareSelects):"},
      {22, "CONTROL:"},
  };
  for (const auto& [line, heading] : groups) EXPECT_TRUE(starts_with(lines[line], heading)) << line + 1;
  EXPECT_TRUE(starts_with(lines[2], "CRITICAL \u2014 capture_ref")) << lines[2];
  EXPECT_TRUE(starts_with(lines[6], "DUPLICATE WORKFLOW:")) << lines[6];
  EXPECT_TRUE(starts_with(lines[24], "MULTI-VALUE MAPPING \u2014")) << lines[24];
  EXPECT_TRUE(starts_with(lines[26], "DUPLICATE SLOT REFS:")) << lines[26];

  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const bool open_end = i == 26 || i == 18 || i == 19 || i == 20;
    EXPECT_EQ(lines[i].back() == ' ', !open_end) << "line " << i + 1 << ": " << lines[i];
  }
  // The lookup table written with real line breaks, then with backslash-n.
  EXPECT_EQ(lines[18].substr(lines[18].size() - 22), "params={table:'0=MRd32");
  EXPECT_EQ(lines[19], "2=MRd64");
  EXPECT_EQ(lines[20], "4=MWr32");
  EXPECT_TRUE(starts_with(lines[21], "6=MWr64', fallback:'passthrough'}. Maps hex n")) << lines[21];
  // Further down the same table is written on one line, with a backslash and an n between the
  // pairs.
  EXPECT_NE(lines[24].find("'0=MRd32\\n2=MRd64\\n4=MWr32\\n6=MWr64'"), std::string::npos);

  // Actions and parameters as name→{...}, with blanks round the arrow only in BITWISE.
  EXPECT_NE(lines[9].find("padLeft/padRight\u2192{amount, text}"), std::string::npos);
  EXPECT_NE(lines[11].find("bitwiseNot \u2192 {inputBase, outputBase}"), std::string::npos);
  // Together with the line above: the BITWISE line has the arrow with blanks, and not once
  // directly against a brace.
  EXPECT_EQ(lines[11].find("\u2192{"), std::string::npos);
  EXPECT_NE(lines[22].find("$N.1,$N.2,\u2026 sub-slots"), std::string::npos);
  EXPECT_NE(lines[12].find("Sablemoor's float_expr engine"), std::string::npos);
  // The three blanks here and the two in the next line belong to the text: timeDelta has nine
  // letters and runningSum ten, so padding both to twelve puts the following words in one column.
  EXPECT_NE(lines[15].find("Step 2: add timeDelta   to capture_ref='ts.1'"), std::string::npos);
  EXPECT_NE(lines[15].find("Step 3: add runningSum  to capture_ref='ts.2'"), std::string::npos);
}

// Quoted sentences of the texts told point by point, in the order they stand.
TEST(ToolCatalogue, ToldDescriptionsHoldTheirSentencesInOrder) {
  // Fragments rather than whole texts, for descriptions too long to repeat. The text between them
  // may change freely, but the fragments must stay literal and in this order, and a fragment moved
  // in the catalogue has to be moved here too.
  const std::vector<std::pair<const char*, Names>> told = {
      {"test_regex",
       {"Validate a regex pattern against sample lines BEFORE calling add_search.",
        "(2) Repeated group e.g. (\\w+=\\S+)+ only stores the LAST iteration \u2014 ", "RE2", "PCRE2",
        "Use explicit named captures per field or Sablemoor's SplitCapture transformation for multi-value "
        "extraction.",
        "If warnings is non-empty, fix the pattern BEFORE calling add_search."}},
      {"add_search",
       {"Returns the new node_id; call run_search to execute.",
        "NEVER do this, even as a scratch/exploration node.", "'INFO'", "'timeout'",
        "Use this when the user says 'add an expression', 'add another pattern to this node', or 'use Add "
        "expression'.",
        "Supports multi-pattern (extra_patterns for the NEW node), range constraints, and window constraints.",
        "WARNING \u2014 avoid nested/parent capture groups:",
        "Use flat, non-overlapping capture groups instead and compose the output in the replacement string."}},
      {"run_all_nodes",
       {"Re-run ALL search nodes in a session from scratch, in dependency order (parents before children).",
        "Equivalent to calling run_search on every top-level child of root sequentially.",
        "Returns a list of {node_id, run_id} pairs \u2014 poll get_run_status for each run_id if you need per-node "
        "status, or just wait a reasonable time and call get_tree to see final result counts."}},
      {"add_transformation",
       {"Using a wrong name silently no-ops the transform \u2014 the value passes through unchanged with no error "
        "message.",
        "Example on value 255: dec2Hex \u2192 '0xFF' not yet; then prefix '0x' \u2192 '0xFF'; then toUpper \u2192 "
        "'0XFF' (the '0x' prefix is also uppercased).",
        "PRECISION: hex or binary I/O \u2192 UNLIMITED width (BigInt) \u2014 any bus size works.",
        "Example: swapEndian on '12345678', amount=4, inputBase:'hex', outputBase:'hex' \u2192 '78563412'",
        "Operators: + - * / % ** (power) & | ^ << >> (no trig, no float).",
        "NOT SUPPORTED: bitwise << >> & | ~ ; use leftShift/rightShift/bitwiseAnd actions instead.",
        "Use decimalPlaces=3 instead.",
        "Step 1: add duplicate(copies=3) to capture $ts \u2014 creates $ts.1, $ts.2, $ts.3 (all = original $ts).",
        "WORKFLOW: duplicate $N \u2192 add value transforms to $N.1 \u2192 add prefix separator to $N.1",
        "which is READ IN outputBase (hex output \u2192 write the compare value in hex).",
        "trueActions:[{id:'t1', captureGroup:2, actionType:'prefix', params:{text:'ALIGNED '}}]}.",
        "This is faster, simpler, and avoids chaining issues.",
        "[if==0\u2192'MRd32' else=''], [if==2\u2192'MRd64' else=''], [if==4\u2192'MWr32' else=''], "
        "[if==6\u2192'MWr64' else='']",
        "Use list_transformations or the tool response from add_transformation to see the resolved position."}},
      {"update_node",
       {"Re-run the node after updating.", "ADD EXPRESSION / MULTI-PATTERN:",
        "update_node(node_id='node_57', extra_patterns=['MRd']).",
        "IMPORTANT: This REPLACES the current extra_patterns list entirely."}},
      {"set_node_range",
       {"Set (or clear) a line-number range constraint on a search node.", "CRITICAL \u2014 what the line numbers mean:",
        "For a child node, the line numbers are the line numbers of the parent's matched lines.",
        "DO NOT use this to 'get the first N results from this node' \u2014 that is not what it does.",
        "Pass clear: true (or omit both start_line and end_line) to remove the constraint."}},
      {"set_node_context",
       {"(default: single space).", "This is the recommended approach for cross-line field correlation.",
        "set_node_context(lines_before=2, lines_after=0, concatenate=true)",
        "Pass clear=true to remove the context constraint.", "Re-run the node to apply."}},
      {"add_marker",
       {"Markers appear in the Marker Table panel, can be clicked to jump to that result line, and are saved in "
        "the session file.",
        "{{report:marker markerId=\"\u2026\"}}"}},
      {"set_replacement",
       {"IMPORTANT: Always call get_tree first to confirm the node_id and verify node_kind is 'search'.",
        "'Addr=$addr Val=$val'", "'Addr=$a.addr Val=$a.val'", "An empty string restores the original matched text.",
        "Re-run the node to apply."}},
      {"set_template_doc",
       {"{{report:graph nodeId=\"\u2026\"}} (renders the chart at that graph node), ",
        "{{report:globalVar name=\"NAME\"}} or its shorthand {{var:NAME}} (a global variable's final value), plus ",
        "{{report:time}}, {{report:username}}. Hard 4 MiB size cap."}},
  };
  for (const auto& [name, sentences] : told) {
    const std::string d = desc(name);
    // Where the next search starts, just behind the last match, so fragments can neither overlap
    // nor share a place. For test_regex, "RE2" is looked for before "PCRE2"; a single "PCRE2" in
    // the text would be used up by the first and leave nothing for the second.
    std::size_t at = 0;
    for (const std::string& s : sentences) {
      const auto found = d.find(s, at);
      EXPECT_NE(found, std::string::npos) << name << " lacks, or has out of order: " << s;
      // After a miss the position stays where it was, so the fragments that follow are still
      // tested and one misplaced sentence doesn't hide the others.
      if (found != std::string::npos) at = found + s.size();
    }
  }
}

// Calls all_tools() three times: two lists are compared entry by entry, then the first is changed,
// and the third, built afterwards, must show no trace of it.
TEST(ToolCatalogue, EachCallBuildsItsOwnEqualList) {
  auto first = mcp::tools::all_tools();
  const auto second = mcp::tools::all_tools();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].name, second[i].name);
    // Compares addresses, not characters. Two lists pointing at the same bytes show that the text
    // isn't copied for each call; moving the descriptions into strings owned by each entry would
    // fail here even with equal wording.
    EXPECT_EQ(first[i].description.data(), second[i].description.data()) << "texts are constants, not copies";
    EXPECT_EQ(first[i].input_schema, second[i].input_schema);
  }
  // Index 6 is get_results, the seventh row of entries(), which has a `limit` property to remove.
  // Dropping the last entry as well changes both a schema and the length of the list.
  first[6].input_schema["properties"].erase("limit");
  first.pop_back();
  const auto third = mcp::tools::all_tools();
  EXPECT_EQ(third.size(), 51u);
  EXPECT_TRUE(third[6].input_schema.at("properties").contains("limit"));
  // `second` existed before the change, so this shows that lists already handed out share no
  // schema data with the altered one.
  EXPECT_TRUE(second[6].input_schema.at("properties").contains("limit"));
}

}  // namespace
}  // namespace mcp_catalogue_test
