// Entries 15-18: adding a search node, starting runs and polling them.
#include "mcp/tools/catalogue_families.hpp"
#include "mcp/tools/schema.hpp"

namespace mcp::tools {
namespace {

using namespace schema;

// Adjacent literals join into one string with nothing between them, so each piece has to carry its
// own trailing space or newline. The doubled backslash in '\\d+ns' reaches the reader as '\d+ns'.
// The warning against '.' and '.*' is repeated in the schema text of the pattern field below, so a
// change to one belongs in the other too.
constexpr std::string_view kAddSearch =
    "Add a NEW CHILD search node under an existing node \u2014 this creates a separate node in the "
    "hierarchy. Use parent_id='root' to search the whole file directly. Returns the new node_id; call "
    "run_search to execute.\n\n"
    "PATTERN GUIDANCE \u2014 always use a meaningful keyword or regex, never a catch-all:\n"
    "- GOOD: pattern='Memory write', pattern='ERROR', pattern='(?P<ts>\\d+ns).*MRd'\n"
    "- BAD: pattern='.' or pattern='.*' \u2014 these match every line, creating a useless copy of the "
    "parent with no filtering. NEVER do this, even as a scratch/exploration node.\n"
    "- For a scratch/exploration node use a keyword broad enough to bring back representative lines (e.g. "
    "'INFO', 'ERROR', 'timeout') \u2014 not '.'.\n\n"
    "CHOOSING BETWEEN add_search AND update_node(extra_patterns):\n"
    "- add_search creates a new CHILD node that searches within the PARENT'S results (further filtering).\n"
    "- update_node(extra_patterns) adds an extra expression to the SAME node \u2014 both patterns run "
    "independently on the same input and are shown in one node. Use this when the user says 'add an "
    "expression', 'add another pattern to this node', or 'use Add expression'.\n\n"
    "Supports multi-pattern (extra_patterns for the NEW node), range constraints, and window "
    "constraints.\n\n"
    "WARNING \u2014 avoid nested/parent capture groups: with a pattern like (?P<header>...(?P<field>...)), "
    "$header holds the full outer match including its sub-captures, so a transform added to $field does "
    "NOT update $header; $header keeps the text as matched in the replacement string. Use flat, "
    "non-overlapping capture groups instead and compose the output in the replacement string.";

// Tool names such as add_search, run_all_nodes and get_run_status are plain text here, so the
// compiler won't notice when a tool is renamed; this string has to be edited by hand.
constexpr std::string_view kRunSearch =
    "Execute a search node and its children. Returns a run_id \u2014 poll get_run_status until done. \n"
    "IMPORTANT: do NOT run node_id='root'. Root is the file-loader \u2014 it has no samplable results "
    "itself. Run a specific child node instead (e.g. the node you just created with add_search), or use "
    "run_all_nodes to re-execute the whole tree. Calling run_search(root) is almost never what you want.";

// The text promises a list of {node_id, run_id} pairs; the tool itself
// answers one run id for the whole tree. Agents read the text as it stands.
constexpr std::string_view kRunAllNodes =
    "Re-run ALL search nodes in a session from scratch, in dependency order (parents before children). "
    "Equivalent to calling run_search on every top-level child of root sequentially. Use this after making bulk "
    "changes (many add_search / add_transformation calls) or after a session reset \u2014 instead of "
    "individual run_search calls per node. Returns a list of {node_id, run_id} pairs \u2014 poll "
    "get_run_status for each run_id if you need per-node status, or just wait a reasonable time and "
    "call get_tree to see final result counts.";

// Short because the flow is already told in the run_search text: that tool returns the run_id, and
// this one takes it back until the run is done.
constexpr std::string_view kGetRunStatus = "Poll the status of a run_search operation.";

}  // namespace

// Appends its four entries to the end of the list in call order, so their place in the catalogue
// depends both on when this function is called and on the order of the push_back calls. Moving one
// of them breaks the numbering given at the top of the file.
void append_search_tools(ToolList& out) {
  // Neither bound is listed as required, so an agent may send only one of them. Since the numbers
  // are 1-based and inclusive, start_line 100 with end_line 200 covers 101 parent lines, and equal
  // bounds cover a single line.
  Json range = object(
      {
          {"start_line", integer("First parent line number to include (1-based). Omit = start of parent "
                                 "results.")},
          {"end_line", integer("Last parent line number to include (1-based). Omit = end of parent "
                               "results.")},
      },
      "Restrict search to a parent line-number range (1-based, inclusive). IMPORTANT: these are LINE "
      "NUMBERS IN THE PARENT's OUTPUT (or the raw log file for root nodes), not indices into this node's "
      "own results. Use sample_results on the parent to discover which log-file line numbers contain the "
      "events you want to focus on.");
  // Unlike the range, a window has a required member: start_token must be there once a window is
  // sent, while end_token may be left out. The window as a whole stays optional, because
  // add_search does not list it among its required fields.
  Json window = object_requiring(
      {
          {"start_token", string("Regex: search starts at the first line matching this (inclusive, "
                                 "required)")},
          {"end_token", string("Regex: search stops after the first line matching this (exclusive, omit = "
                               "no end bound)")},
      },
      {"start_token"}, "Restrict search to lines between two token patterns. Useful for extracting a block.");
  // The last list names the required fields, so session_id and everything apart from parent_id and
  // pattern may be omitted. The search_type schema is built from the inside out: a string, limited
  // to three names, then given "pcre2" as its default, which has to be one of those names. Scope
  // letters follow position: with extra_patterns=['MWr', 'MRd'] the primary pattern is 'a', 'MWr'
  // is 'b' and 'MRd' is 'c', so reordering the extras changes what $b.1 refers to.
  out.push_back(
      {"add_search", kAddSearch,
       input(
           {
               {"session_id", session()},
               {"parent_id", string("Parent node ID ('root' for file-level)")},
               {"pattern", string("PCRE2 regex. Named captures: (?P<name>...). Must be a meaningful keyword or "
                                  "expression \u2014 never '.' or '.*'.")},
               {"search_type",
                with_default(with_enum(string(), {"pcre2", "ripGrep", "ripGrepPcre2"}), "pcre2")},
               {"replacement", string("Optional: replacement using $name or $1")},
               {"summary", string("Human-readable label for this node")},
               {"extra_patterns",
                strings("Extra regex expressions on this new node. The primary pattern = scope 'a' ($a.1, "
                        "$a.name). extra_patterns[0] = scope 'b' ($b.1, $b.name). extra_patterns[1] = scope "
                        "'c', etc. Each pattern runs independently per line. Use scoped refs in replacement "
                        "and capture_ref.")},
               {"extra_replacements",
                strings("Extra replacement templates. Each matched line is evaluated against all templates. "
                        "Non-whitespace-only results each become a separate output line (after the primary "
                        "replacement). Use $$empty$$ anywhere in a template to force an intentional blank "
                        "output line even when captures are empty. Typical use: extra_patterns=['MWr'] plus "
                        "extra_replacements=['MRd: $a.addr', 'MWr: $b.addr'] to format two packet types in "
                        "one node.")},
               {"range", range},
               {"window", window},
           },
           {"parent_id", "pattern"})});
  // Only node_id is required; session_id may be left out here as in add_search.
  out.push_back({"run_search", kRunSearch, input({{"session_id", session()}, {"node_id", string()}}, {"node_id"})});
  // The empty second list means that nothing is required, so the tool can be called with no
  // arguments at all.
  out.push_back({"run_all_nodes", kRunAllNodes, input({{"session_id", session()}}, {})});
  // No session_id is offered: the run_id alone has to identify the run.
  out.push_back({"get_run_status", kGetRunStatus, input({{"run_id", string()}}, {"run_id"})});
}

}  // namespace mcp::tools
