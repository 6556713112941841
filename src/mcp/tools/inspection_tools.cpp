// Entries 1-14: the agent context, the interface's selection, and the tools
// that read sessions, trees, results, statistics and samples.
#include "mcp/tools/catalogue_families.hpp"
#include "mcp/tools/schema.hpp"

namespace mcp::tools {
namespace {

using namespace schema;

// The tool descriptions in this file are views of string literals, whose storage lasts for the
// whole program, so they stay valid however long the tool list is kept.
constexpr std::string_view kSetContext =
    "Set the active session so subsequent calls don't need to repeat session_id.";

constexpr std::string_view kGetContext = "Return the current active session context.";

// Adjacent literals are joined with nothing between them, so each piece that continues a sentence
// ends in its own space. Dropping one when rewrapping runs two words together in the text the
// agent reads.
constexpr std::string_view kGetSelectedNode =
    "Return the search node currently selected (highlighted) in the Sablemoor UI, together with its "
    "pattern, result count, parent/child relationships, and a map of named capture examples. Use this "
    "when the user says things like 'under the selected node', 'on the current node', or 'for the node I "
    "am looking at'. Returns an error with guidance if no node is selected.";

// The last sentence links two tools by name: the capture_ref in this answer is meant as an
// argument of add_transformation. Renaming either the field or that tool means changing this text
// too.
constexpr std::string_view kGetSelectedCapture =
    "Return the capture group currently focused in the Transformation Actions panel, together with an "
    "example value from the last run. Use this when the user says 'for the selected capture', 'on this "
    "capture group', or 'add an action to the highlighted field'. Returns an error with guidance if no "
    "capture is focused. The returned capture_ref can be passed directly to add_transformation.";

// Sends the agent from a file name to a session_id, which set_context requires. Several sessions
// can be open, so the match is made on filename and not on list position.
constexpr std::string_view kListSessions =
    "List all open log file sessions in Sablemoor. Each entry includes session_id, filename (e.g. "
    "'out.log'), full file_path, and whether it is the active context session. Use filename to identify "
    "which session corresponds to a specific log file before calling set_context or get_tree.";

// The default of compact and the 80-character limit are stated here and again in the property's
// text in append_inspection_tools, where with_default also carries the value. A change to one has
// to reach the others.
constexpr std::string_view kGetTree =
    "Return the search-node hierarchy for a session: node IDs, summaries, patterns, parent/child "
    "relationships, result counts, and states. \n"
    "TOKEN COST WARNING: Sessions with many nodes or complex regex patterns can produce very large "
    "responses. Use compact=true (the default) for initial exploration \u2014 it truncates long patterns "
    "to 80 chars. Only use compact=false when you need to read or copy a specific full regex. For most "
    "tasks compact=true is sufficient because you can identify nodes by their summary, result_count, and "
    "children.";

// Paging works through offset, has_more and total. With the default limit of 50, a node of 120
// lines takes three calls at offsets 0, 50 and 100, the last giving 20 lines. The ban on 'root' is
// repeated in the node_id property, so that it is also seen when the arguments are filled in.
constexpr std::string_view kGetResults =
    "Retrieve result lines from a specific search node. NOTE: do NOT call get_results on node_id='root' "
    "\u2014 root is the file-loader and has no rows. To inspect raw file content use "
    "sample_results(node_id='root', contains=['keyword']) instead. Response includes has_more and total "
    "so you can paginate with offset. For a node in Table view (set_table_columns) rows come in the "
    "table's view order \u2014 after any column filters and the sort from set_table_sort.";

// The six sort types listed here are the same six as the enum in table_column, and a new type has
// to be added to both. The type follows the displayed cell, not the captured text: a capture 0x1F
// converted to decimal shows 31, so its column is 'decimal' even though the log holds hex.
constexpr std::string_view kSetTableColumns =
    "Put a search node in Table view and define its columns (replaces existing columns). Each column: "
    "header (display name), capture_ref ($name, name, $1, or scoped $a.name / $b.1), and an optional "
    "sort_type that makes header sorting NUMERIC: string (default, text order), decimal, float, hex, "
    "binary, scientific. The type describes what the cell SHOWS after transformations \u2014 a hex "
    "capture converted with hex2Dec is 'decimal'. Preserves an existing sort/filter state when its column "
    "still exists. Then run_search (if needed), set_table_sort, and get_results (rows arrive in table "
    "order). Example: set_table_columns(node_id='node_3', table_name='Driven', columns=[{header:'Time', "
    "capture_ref:'$t', sort_type:'float'}, {header:'Addr', capture_ref:'$addr', sort_type:'hex'}, "
    "{header:'Latency', capture_ref:'$lat', sort_type:'decimal'}])";

// The difference between the two orders shows with 9 and 10: text order puts 10 first because '1'
// sorts before '9', while a numeric sort_type puts 9 first. Clearing is done by leaving column
// out, which is why the schema does not list it as required.
constexpr std::string_view kSetTableSort =
    "Sort a Table-view node by a column, or clear the sort (omit column). Pass the column header (or its "
    "capture ref). Order is numeric when the column has a sort_type (set_table_columns), else text order "
    "\u2014 the response says which. Column filters and widths are kept. Subsequent get_results calls page "
    "in the sorted order; the order is computed once and cached, so paging is cheap even on very large "
    "nodes.";

constexpr std::string_view kGetNodeStats =
    "Return statistics (result count, state, enabled) for a specific node.";

// For 'root' a keyword is needed, yet the schema requires only node_id, since contains is optional
// on other nodes. The rule is therefore carried by this text alone. The escaped quotes in the last
// contains example are deliberate: they show the wrong form, a whole array packed into one string,
// beside the right one.
constexpr std::string_view kSampleResults =
    "Fetch a sample of result lines from a node. Use this BEFORE writing any regex \u2014 real log lines "
    "reveal the exact format. \n\n"
    "SAMPLING THE RAW LOG FILE (node_id='root'): When no child nodes exist yet and you need to see what "
    "is in the file, call sample_results(node_id='root', contains=['keyword1','keyword2']). Sablemoor "
    "will scan the raw log file directly and return matching lines \u2014 NO node creation needed. Always "
    "pass a specific keyword (e.g. 'Memory write', 'ERROR', 'MRd') \u2014 never pass an empty contains to "
    "root (that returns nothing). contains is a JSON ARRAY: contains=['MRd','MWr'] not "
    "contains=\"['MRd','MWr']\". \n\n"
    "QUICK FILTER on child nodes: sample_results(node_id=<child>, contains=['keyword']) pre-filters that "
    "node's results. Useful for finding representative lines. \n\n"
    "SCRATCH NODE WORKFLOW (for complex multi-step exploration): 1. add_search with a KEYWORD pattern "
    "(not '.' \u2014 e.g. 'MRd32') as a scratch node 2. run_search on it 3. sample_results to get "
    "representative lines 4. test_regex, refine, add_search with the final pattern, delete_node the "
    "scratch. \n\n"
    "Modes: 'random' (default, representative spread); 'first'; 'last'; 'sequential' from offset.";

// The second pitfall names both engines a pattern can run on: RE2, the
// built-in one, and PCRE2.
constexpr std::string_view kTestRegex =
    "Validate a regex pattern against sample lines BEFORE calling add_search. Returns match results, "
    "capture_count, named_captures, and a WARNINGS list. ALWAYS inspect capture_count and warnings "
    "\u2014 common pitfalls detected automatically: (1) (?:...) is non-capturing: produces 0 captures, "
    "so $1/$2 in replacement print literally. Fix: use (...) or (?P<name>...) if you need to capture the "
    "text. (2) Repeated group e.g. (\\w+=\\S+)+ only stores the LAST iteration \u2014 repetition cannot "
    "give you $1 $2 $3 for each repeat, neither in RE2 (Sablemoor's built-in engine) nor in PCRE2. Use "
    "explicit named captures per field or Sablemoor's SplitCapture transformation for multi-value "
    "extraction. If warnings is non-empty, fix the pattern BEFORE calling add_search.";

// The N of top-N is the limit argument, 50 by default. A capture with more distinct values than
// that returns the most frequent ones, so a rare value can be absent from the answer although it
// occurs in the node.
constexpr std::string_view kGetUniqueValues =
    "Count the distinct values of a capture group across all results in a node. Returns the top-N values "
    "sorted by frequency. Use this to understand what data looks like before writing transforms or "
    "filters \u2014 e.g. 'what port numbers appear?', 'what error types exist?'";

// Returns a summary and not a list of values, so the schema has no limit property, unlike
// get_unique_values.
constexpr std::string_view kGetNumericStats =
    "Compute statistical summary (min, max, mean, stddev, percentiles) for a numeric or hex capture "
    "group. Use this to understand value distributions \u2014 e.g. latency ranges, packet lengths, "
    "address space \u2014 without building a full chart. Accepts decimal and 0x-prefixed hex values.";

// Schema of one entry in the columns array of set_table_columns. Only capture_ref is required:
// {capture_ref:'$addr'} alone is valid, takes '$addr' as its header and sorts as text.
Json table_column() {
  return object_requiring(
      {
          {"header", string("Column header; defaults to the capture ref")},
          {"capture_ref", string("$name, name, $1, $a.name, $1.1 (duplicate slot), or a range spec")},
          {"sort_type",
           with_enum(string("How cells are parsed when sorting on this column (default string = text order)"),
                     {"string", "decimal", "float", "hex", "binary", "scientific"})},
      },
      {"capture_ref"});
}

// Built by hand because the value may have one of two shapes, so there is a oneOf and no single
// type at the top.
Json sample_contains() {
  Json contains = Json::object();
  // The warning has to be in words because the schema cannot catch the mistake: the string
  // "['MRd','MWr']" is valid under the first alternative, where it stands for one literal
  // substring, brackets and quotes included.
  contains["description"] =
      "Keyword filter. MUST be a JSON array for multiple terms: [\"MRd\",\"MWr\"] \u2014 not a string. On "
      "node_id='root', scans the raw log file directly.";
  // Json::array states the array outright instead of leaving it to the JSON library to deduce from
  // the braces. A string and an array cannot both match, so exactly one alternative applies, as
  // oneOf demands.
  contains["oneOf"] = Json::array({
      string("Single substring filter"),
      array_of(string(), "All strings must be present (AND logic). Use JSON array: [\"MRd\",\"MWr\"] not "
                         "\"['MRd','MWr']\""),
  });
  return contains;
}

}  // namespace

// Adds fourteen entries to the end of the list, each made of name, description and input schema.
// What the list already holds is kept, so a second call on the same list would add each name
// again. The order of the push_back calls is the order of the entries.
void append_inspection_tools(ToolList& out) {
  // The one tool here that requires session_id: it sets the active session, so it cannot fall back
  // on it.
  out.push_back({"set_context", kSetContext,
                 input({{"session_id", string("Session ID from list_sessions")}}, {"session_id"})});
  out.push_back({"get_context", kGetContext, input_without_required({})});
  out.push_back({"get_selected_node", kGetSelectedNode, input_without_required({})});
  out.push_back({"get_selected_capture", kGetSelectedCapture, input_without_required({})});
  out.push_back({"list_sessions", kListSessions, input_without_required({})});
  // No property is required, so an empty argument object is a complete call: the active session
  // with compact output.
  out.push_back(
      {"get_tree", kGetTree,
       input_without_required({
           {"session_id", string("Omit to use active context")},
           {"compact", with_default(boolean("true (default) = truncate long patterns to 80 chars, omit minor "
                                            "fields. false = return full untruncated patterns. Always prefer "
                                            "true to save tokens."),
                                    true)},
       })});
  out.push_back(
      {"get_results", kGetResults,
       input(
           {
               {"session_id", session()},
               {"node_id", string("Node ID from get_tree. Never 'root' \u2014 use sample_results for raw file "
                                  "access.")},
               {"offset", with_default(integer("Skip the first N results (for pagination). Use with has_more "
                                               "in the response."),
                                       0)},
               {"limit", with_default(integer("Max lines to return"), 50)},
           },
           {"node_id"})});
  // Held in a variable because minItems is added to the finished array schema. As the call
  // replaces the existing columns, the minimum of 1 keeps an empty list from counting as valid
  // input. It has to be set before the entry below copies the value.
  Json columns = array_of(table_column());
  columns["minItems"] = 1;
  out.push_back({"set_table_columns", kSetTableColumns,
                 input(
                     {
                         {"session_id", session()},
                         {"node_id", string()},
                         {"table_name", string("Optional table title (kept from the existing config when "
                                               "omitted)")},
                         {"columns", columns},
                         {"sub_row_mode", boolean("Render range-bracket columns as vertical sub-rows")},
                     },
                     {"node_id", "columns"})});
  // descending has a default but column has none, because a missing column carries a meaning of
  // its own: it clears the sort.
  out.push_back({"set_table_sort", kSetTableSort,
                 input(
                     {
                         {"session_id", session()},
                         {"node_id", string()},
                         {"column", string("Column header (or capture ref). Omit / empty to clear the sort.")},
                         {"descending", with_default(boolean(), false)},
                     },
                     {"node_id"})});
  out.push_back({"get_node_stats", kGetNodeStats,
                 input({{"session_id", session()}, {"node_id", string()}}, {"node_id"})});
  // with_default is wrapped around with_enum, so mode has both its allowed values and its default;
  // "random" has to stay one of the four names. offset matters for 'sequential' only, so it too
  // has a default and is not required.
  out.push_back(
      {"sample_results", kSampleResults,
       input(
           {
               {"session_id", session()},
               {"node_id", string("Node to sample results from")},
               {"count", with_default(integer("Number of lines to return"), 10)},
               {"mode", with_default(with_enum(string("'random' gives a representative spread across all "
                                                      "results"),
                                               {"first", "last", "random", "sequential"}),
                                     "random")},
               {"offset", with_default(integer("Starting index for 'sequential' mode"), 0)},
               {"contains", sample_contains()},
           },
           {"node_id"})});
  // Takes neither a session nor a node: the pattern is tried on the lines passed in, so both
  // arguments are required and the agent fetches sample lines beforehand.
  out.push_back({"test_regex", kTestRegex,
                 input(
                     {
                         {"pattern", string("PCRE2 regex to test")},
                         {"lines", array_of(string(), "Sample log lines to test against. Use get_results to "
                                                      "fetch real lines from a node.")},
                     },
                     {"pattern", "lines"})});
  // node_id and capture_ref are both required, since a capture reference such as '$1' only has a
  // meaning within one node's pattern.
  out.push_back({"get_unique_values", kGetUniqueValues,
                 input(
                     {
                         {"session_id", session()},
                         {"node_id", string()},
                         {"capture_ref", string("e.g. '$addr', '$1'")},
                         {"limit", with_default(integer("Max distinct values to return (sorted by frequency)"), 50)},
                     },
                     {"node_id", "capture_ref"})});
  out.push_back({"get_numeric_stats", kGetNumericStats,
                 input(
                     {
                         {"session_id", session()},
                         {"node_id", string()},
                         {"capture_ref", string("e.g. '$time', '$len'")},
                     },
                     {"node_id", "capture_ref"})});
}

}  // namespace mcp::tools
