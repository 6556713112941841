// Entries 24-31: changing a search node in place, constraining it by range,
// window or context, cloning, deleting, enabling and focusing it.
#include "mcp/tools/catalogue_families.hpp"
#include "mcp/tools/schema.hpp"

namespace mcp::tools {
namespace {

using namespace schema;

// Paragraphs of these texts are separated by a blank and a line feed.
constexpr std::string_view kUpdateNode =
    "Edit an existing search node in place: update its pattern, replacement, summary, search type, extra "
    "expressions ('Add expression' in the UI), range constraint or window constraint. Re-run the node "
    "after updating. \n"
    "ADD EXPRESSION / MULTI-PATTERN: Sablemoor lets a single node hold multiple regex patterns (called "
    "'extra expressions' or 'extra_patterns'). Each pattern tries to match each line independently, and "
    "captures are scoped as b.name, c.name, etc. To add an extra expression to an EXISTING node WITHOUT "
    "creating a child, use: update_node(node_id='node_57', extra_patterns=['MRd']). IMPORTANT: This "
    "REPLACES the current extra_patterns list entirely. To append one, first call get_node_stats or "
    "get_tree to see the existing extra_patterns, then include all of them plus the new one in the "
    "update call.";

// The letters run one ahead of the list index because the primary pattern takes 'a':
// extra_patterns[0] is b, extra_patterns[1] is c. The pieces of these texts are joined with
// nothing between them, so each one carries its own closing blank; without it two words would run
// together in what the agent reads.
constexpr std::string_view kExtraPatterns =
    "Additional regex expressions on the same node ('Add expression' in the UI). Each pattern runs "
    "independently on every line. The primary pattern is scope 'a'; the first extra_pattern is scope "
    "'b'; the second is 'c'; etc. Reference capture groups with the scope prefix: "
    "$a.1 or $a.name  = group 1 / named group 'name' from the primary (a) pattern "
    "$b.1 or $b.name  = group 1 / named group 'name' from extra_pattern[0] (scope b) "
    "$c.1 or $c.name  = group 1 / named group 'name' from extra_pattern[1] (scope c) "
    "IMPORTANT: $a. prefixed refs ($a.name, $a.1) ALSO work on single-pattern nodes as aliases for the "
    "unscoped forms. You can always use $a. syntax consistently \u2014 it works whether the node has one "
    "expression or many. Use $a. everywhere to avoid errors. Pass [] to clear all extra patterns.";

// Both bounds are inclusive and count from 1, so 1 to 10 covers ten lines. The same rule is told
// again in the field texts of set_node_range_tool, and the two must stay in step, since an agent
// may act on either.
constexpr std::string_view kSetNodeRange =
    "Set (or clear) a line-number range constraint on a search node. \n"
    "CRITICAL \u2014 what the line numbers mean: start_line / end_line refer to LINE NUMBERS IN THE "
    "PARENT's RESULTS (or in the raw log file for root-level nodes), NOT to indices in this node's own "
    "result set. Example: for a root-level node the parent is the log file itself, so start_line=1, "
    "end_line=10 means 'only search the first 10 lines of the log file' \u2014 which likely hold build or "
    "set-up output rather than the simulation events you care about. For a child node, the line numbers "
    "are the line numbers of the parent's matched lines. \n"
    "When to use this: \u2022 Skip a header/preamble: set start_line to the first line that contains real "
    "events (run sample_results on the parent first to learn that line number). \u2022 Focus on a time "
    "window: if your parent results span log lines 5000\u201350000, set start_line=5000, end_line=10000 to "
    "restrict the child to that portion. \n"
    "DO NOT use this to 'get the first N results from this node' \u2014 that is not what it does. Pass "
    "clear: true (or omit both start_line and end_line) to remove the constraint.";

constexpr std::string_view kSetNodeWindow =
    "Set (or clear) a window constraint on a search node. A window restricts the search to lines that "
    "fall between two token patterns \u2014 start_token (required, inclusive) and end_token (optional, "
    "exclusive). Example: start_token='BEGIN PACKET', end_token='END PACKET' extracts only the lines "
    "inside packet blocks. OFFSET FIELDS extend the window beyond the anchor lines: lines_before_start=N "
    "includes N additional lines before the start-token match (useful for context headers); "
    "lines_after_end=M includes M additional lines after the end-token match (useful for trailers and "
    "summaries). Example: start_token='TX_ADDR', lines_before_start=2 captures 2 lines of context before "
    "the address line. Pass clear: true to remove the window constraint.";

// With lines_before=2, lines_after=0 and concatenate=true, each match becomes one line made of up
// to three parent lines, fewer when the match stands near the top. The promise that no (?s) is
// needed holds while the separator has no line feed in it; test_regex warns about that very case
// when its sample lines contain one and nothing matches.
constexpr std::string_view kSetNodeContext =
    "Expand each matched result to include surrounding context lines from the parent result set. For "
    "each match, up to `lines_before` parent lines immediately preceding it and `lines_after` parent "
    "lines immediately following it are gathered. \n"
    "Two output modes: concatenate=false (default) inserts the context lines as separate result entries "
    "around the match, so the user sees the surrounding log activity in the panel; with concatenate=true "
    "ALL gathered lines (before + match + after) are joined into ONE result line using `separator` "
    "(default: single space). Because the merged text has NO embedded newlines, a child search node can "
    "apply a normal regex across all the fields without any special flags. This is the recommended "
    "approach for cross-line field correlation. Tip: a distinctive separator such as ' || ' makes field "
    "boundaries visible in the results panel and capture groups easier to write around them. \n"
    "Example workflow for PCIe RQ+RC correlation: 1. Add a node matching the RQ frame line (e.g. "
    "pattern='RX RQ frame'). 2. Call set_node_context(lines_before=2, lines_after=0, concatenate=true) to "
    "prepend the 2 earlier lines. 3. Add a child search node whose regex captures fields from both the RQ "
    "and the earlier RC \u2014 no (?s) flag is needed, because the merged line contains no embedded "
    "newlines. \n"
    "Pass clear=true to remove the context constraint. Re-run the node to apply.";

// The promises made here, a new root id and an Idle clone without results, are repeated in the
// answer of clone_node. A change in how a clone starts has to be reflected in both texts, or the
// agent will look for results that are not there.
constexpr std::string_view kCloneNode =
    "Clone a search node and its entire subtree (all children, transforms, table config, patterns) under "
    "a new parent node. The clone gets fresh node IDs and starts in the Idle state (no results). Primary "
    "use-cases: (1) Scratch-to-production: build and test a pattern on a scratch node, then clone it "
    "under the real parent before deleting the scratch node. (2) Parallel exploration: clone a working "
    "branch to experiment with variants without breaking the original. (3) Reuse: copy a complex decoder "
    "subtree from one part of the tree to another. Returns the new root node_id of the cloned subtree. "
    "Call run_search on it to populate results.";

// The root rule is enforced by delete_node itself, which refuses the id "root" before it touches
// the tree. The warning matters because the tool deletes at once, with no question back to the
// caller.
constexpr std::string_view kDeleteNode =
    "Delete a search node and its entire subtree. Use this to clean up incorrect or redundant nodes. "
    "Cannot delete the root node. This is irreversible \u2014 make sure the node is no longer needed "
    "before deleting.";

// This text says that disabled nodes are skipped during a run; the answer of enable_node adds
// which run counts, namely the next one of the parent. Changing the flag alone starts nothing.
constexpr std::string_view kEnableNode =
    "Enable or disable a search node without deleting it. Disabled nodes are skipped during a run but "
    "remain in the tree for future use. Useful for temporarily turning off expensive searches or "
    "isolating a branch.";

// Focusing is a request to the interface: focus_node checks that the node exists and sends an
// event, and leaves the tree as it was.
constexpr std::string_view kFocusNode =
    "Ask the Sablemoor UI to navigate to a specific search node and optionally scroll its result canvas "
    "to a particular result line. Use this whenever you want the user to see something you found \u2014 "
    "e.g. after identifying an anomaly, call focus_node so the user sees that line highlighted in the "
    "results view without having to find it manually.";

// Used for the "range" field of update_node, which has no clear flag, so null has to be a valid
// value: it is the way to clear. Neither bound is listed as required, so a range open at one end
// can be given, for example start_line 5000 alone.
Json range_schema() {
  return nullable(object({{"start_line", integer()}, {"end_line", integer()}},
                        "Set/update range constraint; pass null to clear"));
}

// Clearing is done with null here, so an object under "window" means a window to set, and
// start_token can be required inside it. set_node_window_tool cannot do the same, because there
// the clear flag sits beside start_token in one object.
Json window_schema() {
  return nullable(object_requiring(
      {
          {"start_token", string("Regex marking the inclusive start of the window (required when not "
                                 "clearing)")},
          {"end_token", string("Regex marking the exclusive end of the window (optional \u2014 empty means "
                               "open-ended)")},
          {"lines_before_start", integer("Include N lines before start_token (context)")},
          {"lines_after_end", integer("Include N lines after end_token (context)")},
      },
      {"start_token"},
      "Set/update window constraint; pass null to clear. start_token is required when not clearing."));
}

// Only node_id is required, so one call may change a single field. Clearing differs by kind: the
// two lists are emptied with [], while range and window take null. The three search_type spellings
// are matched as written, capitals included, so a new search type must be added to this list
// before a client that checks the schema will send it.
protocol::McpTool update_node_tool() {
  return {"update_node", kUpdateNode,
          input(
              {
                  {"session_id", session()},
                  {"node_id", string()},
                  {"pattern", string("New PCRE2 regex (optional)")},
                  {"replacement", string("New replacement pattern (optional)")},
                  {"summary", string("New label (optional)")},
                  {"search_type", with_enum(string(), {"pcre2", "ripGrep", "ripGrepPcre2"})},
                  {"extra_patterns", strings(kExtraPatterns)},
                  {"extra_replacements",
                   strings("Extra replacement templates (the '+ Repl' feature). Each matched line is evaluated "
                           "against all. Non-whitespace results each become a separate output line. $$empty$$ = "
                           "intentional blank. Pass [] to clear.")},
                  {"range", range_schema()},
                  {"window", window_schema()},
              },
              {"node_id"})};
}

// Neither bound is required, because leaving one out has a meaning: start_line alone runs to the
// end of the parent's results, end_line alone begins at their start. A call with neither clears
// the constraint, the same as clear: true.
protocol::McpTool set_node_range_tool() {
  return {"set_node_range", kSetNodeRange,
          input(
              {
                  {"session_id", session()},
                  {"node_id", string()},
                  {"start_line", integer("First PARENT LINE NUMBER to include (1-based log-file / parent-result "
                                         "line number, NOT an index into this node's own results). Omit = start "
                                         "of parent results.")},
                  {"end_line", integer("Last PARENT LINE NUMBER to include (inclusive). Omit = end of parent "
                                       "results.")},
                  {"clear", boolean("Pass true to remove the range constraint entirely.")},
              },
              {"node_id"})};
}

// Listing start_token as required would make a client that checks the schema reject a plain clear:
// true call. The rule that it is needed unless clearing therefore stands in the field's
// description, and a call that breaks it still fits this schema.
protocol::McpTool set_node_window_tool() {
  return {"set_node_window", kSetNodeWindow,
          input(
              {
                  {"session_id", session()},
                  {"node_id", string()},
                  {"start_token", string("Regex: window opens at the first line matching this (inclusive). "
                                         "Required unless clearing.")},
                  {"end_token", string("Regex: window closes after the first line matching this (exclusive). "
                                       "Omit = no end bound.")},
                  {"lines_before_start", integer("Extend the window N lines BEFORE the start-token match.")},
                  {"lines_after_end", integer("Extend the window M lines AFTER the end-token match (or after the "
                                              "last line when no end token).")},
                  {"clear", boolean("Pass true to remove the window constraint entirely.")},
              },
              {"node_id"})};
}

// A default in a JSON schema tells the reader what an omitted field means; it does not fill the
// field in. The values here must therefore agree with those used when the call is carried out. The
// separator's default is the empty text, which its description defines as a single space, so empty
// does not mean that lines are joined without a gap.
protocol::McpTool set_node_context_tool() {
  return {"set_node_context", kSetNodeContext,
          input(
              {
                  {"session_id", session()},
                  {"node_id", string()},
                  {"lines_before", with_default(integer("Parent result lines to prepend before each match (0 = "
                                                        "none)."),
                                                0)},
                  {"lines_after", with_default(integer("Parent result lines to append after each match (0 = "
                                                       "none)."),
                                               0)},
                  {"concatenate", with_default(boolean("Merge all gathered lines into one result line. Default "
                                                       "separator is a single space (no embedded newlines "
                                                       "\u2014 child regexes work without (?s))."),
                                               false)},
                  {"separator", with_default(string("String inserted between lines when concatenating. Empty = "
                                                    "single space (recommended). Use ' || ' for visible field "
                                                    "boundaries."),
                                             "")},
                  {"clear", boolean("Pass true to remove the context expansion entirely.")},
              },
              {"node_id"})};
}

// The target parent has no default, so a call must name it, and 'root' stands for the top level.
// The label is optional here just as in clone_node, which passes its absence on to the tree
// instead of reporting an error.
protocol::McpTool clone_node_tool() {
  return {"clone_node", kCloneNode,
          input(
              {
                  {"session_id", session()},
                  {"node_id", string("Node to clone (with all descendants).")},
                  {"target_parent_id", string("Parent node under which the clone is inserted. Use 'root' to add "
                                              "at top level.")},
                  {"new_summary", string("Optional: override the summary label on the cloned root node. If "
                                         "omitted the original summary is kept (which often causes confusion "
                                         "\u2014 it is recommended to always supply a distinct name).")},
              },
              {"node_id", "target_parent_id"})};
}

}  // namespace

// Appends to the list and leaves what is already there alone. The push order gives the eight tools
// their places 24 to 31 in the catalogue, update_node first and focus_node last, so a tool
// inserted in between moves the later ones down.
void append_node_editing_tools(ToolList& out) {
  out.push_back(update_node_tool());
  out.push_back(set_node_range_tool());
  out.push_back(set_node_window_tool());
  out.push_back(set_node_context_tool());
  out.push_back(clone_node_tool());
  // Node_id is the sole required field; the description repeats that the children go too, since an
  // agent choosing arguments may look no further than the field text.
  out.push_back({"delete_node", kDeleteNode,
                 input({{"session_id", session()}, {"node_id", string("Node to delete (and all its children)")}},
                       {"node_id"})});
  // The wanted state is required because the tool sets it and does not toggle it: the same call
  // sent twice leaves the node as the first one did. enable_node likewise refuses a call without a
  // real boolean.
  out.push_back({"enable_node", kEnableNode,
                 input(
                     {
                         {"session_id", session()},
                         {"node_id", string()},
                         {"enabled", boolean("true to enable, false to disable")},
                     },
                     {"node_id", "enabled"})});
  out.push_back({"focus_node", kFocusNode,
                 input(
                     {
                         {"session_id", session()},
                         {"node_id", string("Node to select in the UI")},
                         {"line_index", integer("0-based result line index to scroll to (optional)")},
                     },
                     {"node_id"})});
}

}  // namespace mcp::tools
