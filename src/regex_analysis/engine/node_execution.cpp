// One node run: input rows from the log or the parent, range, window and
// context, the action pass and templates, store or spill, then the children.
#include <fmt/format.h>

#include "file_model/buffer_manager.hpp"

#include "regex_analysis/engine/capture_max_text.hpp"
#include "regex_analysis/engine/extra_templates.hpp"
#include "regex_analysis/engine/line_transform.hpp"
#include "regex_analysis/engine/log_context.hpp"
#include "regex_analysis/engine/node_rows.hpp"
#include "regex_analysis/engine/parallel_subbranches.hpp"
#include "regex_analysis/engine/parent_search.hpp"
#include "regex_analysis/engine/root_search.hpp"
#include "regex_analysis/engine/row_filters.hpp"
#include "regex_analysis/engine/tree_analysis.hpp"
#include "regex_analysis/engine/window_filter.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/table_view.hpp"
#include "util/text.hpp"

namespace regex_analysis::engine {

using model::NodeKind;
using model::NodeState;
using model::RegexNode;
using model::RegexTree;

namespace {

void reset_node(RegexNode& n) {
  n.clear_rows();
  n.captureMaxText.clear();
  n.spill.reset();
  n.state = NodeState::idle;
}

void store_in_memory(RegexNode& n, Rows rows) {
  n.captureMaxText = compute_capture_max_text(rows);
  n.set_rows(std::move(rows));
  n.spill.reset();
}

// The parent's stored rows when a child can search them in place: its
// table view shows them all in storage order.
const model::NodeRows* rows_in_place(const RegexNode& parent) {
  if (parent.nodeKind == NodeKind::llmHistory || parent.spill) return nullptr;
  return tables::view_shows_rows_as_stored(parent) ? &parent.rows() : nullptr;
}

// The rows a child searches as a list of its own, in the parent's view order.
const Rows& child_input(const RegexNode& parent, Rows& copy) {
  copy = tables::parent_results_for_child_search(parent);
  return copy;
}

bool is_constrained(const RegexNode& n) {
  return (n.range && (n.range->startLine || n.range->endLine)) ||
         (n.window && !util::trim(n.window->startToken).empty());
}

// A child of a spilled parent reads the parent's rows a page at a time and
// hands what it finds on as it goes, never holding the parent whole.
constexpr std::size_t kParentPageRows = 16'384;

std::expected<bool, std::string> search_spilled_parent(const RegexNode& parent, const std::vector<std::string>& patterns,
                                                       bool multi, NodeRowFlow& flow, NodeRunEnv& env) {
  const std::uint64_t total = parent.spill->total_rows;
  std::optional<ParentScan> scan;
  if (multi) {
    scan.emplace(ParentScan::multi(patterns, total, env));
  } else {
    auto single = ParentScan::single(patterns.front(), total, env);
    if (!single) return std::unexpected(single.error());
    scan.emplace(std::move(*single));
  }
  // Rows that run apart are made on the threads that search a page.
  if (flow.makes_pieces()) scan->make_with(flow);
  bool cancelled = false;
  Rows page;
  page.reserve(kParentPageRows);
  std::optional<std::string> search_error;
  auto search_page = [&] {
    auto found = scan->scan(page, env.stats);
    page.clear();
    if (!found) {
      search_error = found.error();
      return;
    }
    cancelled |= found->cancelled;
    flow.feed(std::move(*found), total);
  };
  std::expected<void, std::string> read;
  if (auto fd = spill::open_rows(parent.spill->rows_file); !fd) {
    read = std::unexpected(fd.error());
  } else {
    // The parent's records are parsed on other threads ahead of the search.
    read = spill::for_each_page(std::move(*fd), [&](Rows&& rows) {
      for (auto& row : rows) {
        page.push_back(std::move(row));
        if (page.size() < kParentPageRows) continue;
        search_page();
        if (scan->stopped() || flow.cancelled()) return false;
      }
      return true;
    });
  }
  if (!page.empty() && !search_error) search_page();
  if (search_error) return std::unexpected(std::move(*search_error));
  if (!read) {
    std::string warning = fmt::format("Reading the rows of parent '{}' failed: {}", parent.id, read.error());
    env.progress(warning);
    env.stats.warnings.push_back(std::move(warning));
  }
  return cancelled;
}

// One node's run once its search is set up: what its search of a spilled
// parent, of the log or of a parent's rows works with.
struct NodeRun {
  RegexTree& tree;
  const std::string& node_id;
  const RegexNode& def;  // the node's settings as they stood at its start
  const std::string& pattern;
  const std::vector<std::string>& patterns;  // the pattern, then the extra ones
  bool multi;
  bool constrained;
  bool top_level;
  const RegexNode* parent;
  const ContextSettings* ctx;  // null: no context lines
  NodeRowSteps& steps;
  NodeRowStore& store;
  NodeRowFlow& flow;
  NodeRunEnv& env;
};

// Every run's end once the flow has handed on its rows: the store puts them
// into the node; then, unless a cancel stopped the run, the children, in
// sequence or as parallel sub-branches.
std::expected<bool, std::string> end_run(NodeRun& run, bool cancelled, bool counted = true) {
  run.store.finish(cancelled, counted);
  if (cancelled) return true;
  return run_children(run.tree, run.node_id, run.def.children, run.top_level, run.env);
}

// A child of a spilled parent searches it page by page.
std::expected<bool, std::string> run_under_spilled_parent(NodeRun& run) {
  run.env.progress(fmt::format("Applying actions/replacements for node '{}'", run.node_id));
  auto searched = search_spilled_parent(*run.parent, run.patterns, run.multi, run.flow, run.env);
  if (!searched) return std::unexpected(searched.error());
  run.flow.finish();
  return end_run(run, *searched || run.flow.cancelled());
}

// The log's search for a top-level node: the file by the node's search type,
// or its lines row by row for several patterns, a range or a window.
SinkAnswer search_log(const NodeRun& run, const RowSink& sink, const LinesSink* lines,
                      const MadeOut* made) {
  const RegexNode& def = run.def;
  if (!run.multi && !run.constrained)
    return search_root_file_into(run.pattern, def.searchType, run.env.buffer, run.env, {sink, lines, made});
  if (!run.constrained) run.env.progress("Loading file lines for multi-expression root search...");
  LogLinesSearch what;
  what.patterns = run.patterns;
  what.multi = run.multi;
  what.constrained = run.constrained;
  what.node_id = run.node_id;
  if (run.constrained && def.range) {
    what.first_line = def.range->startLine;
    what.last_line = def.range->endLine;
  }
  if (run.constrained && def.window) what.window = &*def.window;
  return search_log_lines_into(run.env.buffer, what, run.env, sink);
}

// A top-level node's search hands its rows to the flow as it finds them, so
// the node never holds more than its store keeps.
std::expected<bool, std::string> run_top_level(NodeRun& run) {
  NodeRowFlow& flow = run.flow;
  if (run.ctx) run.steps.log = &run.env.buffer;
  bool announced = false;
  auto announce = [&] {
    if (!announced) run.env.progress(fmt::format("Applying actions/replacements for node '{}'", run.node_id));
    announced = true;
  };
  std::uint64_t found = 0;
  const RowSink sink = [&](Rows&& rows) {
    if (rows.empty()) return true;
    announce();
    found += rows.size();
    flow.feed(std::move(rows), found);
    return !flow.cancelled();
  };
  // Rows kept as found go to the store as line pieces, never built.
  const LinesSink lines = [&](model::LinePiece&& piece) {
    if (piece.empty()) return true;
    announce();
    found += piece.size();
    flow.feed_lines(std::move(piece));
    return true;
  };
  // Rows that run apart are made on the search's threads.
  const MadeSink made_sink = [&](MadePiece&& piece) {
    announce();
    found += piece.rows.size();
    return flow.feed_made(std::move(piece), found);
  };
  const MadeOut made{flow, made_sink};
  const SinkAnswer ended =
      search_log(run, sink, flow.takes_lines() ? &lines : nullptr, flow.makes_pieces() ? &made : nullptr);
  if (!ended) return std::unexpected(ended.error());
  flow.finish();
  // A cancelled search keeps what it handed on, uncounted; a finished
  // search whose action pass was cancelled counts its rows.
  const bool stopped = *ended || flow.cancelled();
  if (!stopped) announce();
  return end_run(run, stopped, !*ended);
}

// A child's search of its parent's rows (`parent_rows`, or the parent's
// store read in place when there is one), narrowed by its range and window.
// Without them it searches a store in place; with them it reads from the
// store only the rows they keep.
SearchAnswer search_parent(const NodeRun& run, const model::NodeRows* parent_store, const Rows& parent_rows,
                           Rows& parent_copy) {
  const RegexNode& def = run.def;
  if (!run.constrained && parent_store)
    return run.multi ? search_stored_results_multi(run.patterns, *parent_store, run.env)
                     : search_stored_results(run.pattern, *parent_store, run.env,
                                             run.flow.makes_pieces() ? &run.flow : nullptr);
  Rows narrowed;
  const Rows* input = &parent_rows;
  if (run.constrained && parent_store) {
    auto kept = read_range_and_window(*parent_store, def.range ? def.range->startLine : std::nullopt,
                                      def.range ? def.range->endLine : std::nullopt,
                                      def.window ? &*def.window : nullptr, run.env.stats);
    if (!kept) return std::unexpected(kept.error());
    narrowed = std::move(*kept);
    input = &narrowed;
  } else if (run.constrained) {
    // The copy is the context source too when there are context lines.
    narrowed = run.ctx ? parent_rows : std::move(parent_copy);
    if (def.range) narrowed = apply_range_filter(std::move(narrowed), def.range->startLine, def.range->endLine);
    if (def.window) {
      auto kept = apply_window_filter(std::move(narrowed), *def.window, run.env.stats);
      if (!kept) return std::unexpected(kept.error());
      narrowed = std::move(*kept);
    }
    input = &narrowed;
  }
  return run.multi ? search_results_multi(run.patterns, *input, run.env)
                   : search_results(run.pattern, *input, run.env);
}

// A cancelled search keeps what it found (passed, when its threads made
// the rows).
std::expected<bool, std::string> end_cancelled_child(NodeRun& run, SearchOutcome& searched) {
  if (!searched.made.empty()) {
    for (auto& piece : searched.made) run.store.take_made(piece);
    run.flow.finish();
    return end_run(run, true, false);
  }
  RegexNode& node = *run.tree.node(run.node_id);
  store_in_memory(node, std::move(searched.rows));
  node.state = NodeState::error;
  return true;
}

// A child searches its parent's rows. It reads a parent's store in place
// when it can, and takes its context lines from what it searched.
std::expected<bool, std::string> run_child(NodeRun& run) {
  SearchAnswer searched = SearchOutcome{};
  Rows parent_copy;
  const Rows* parent_rows = &parent_copy;  // what a child searched (its context source)
  const model::NodeRows* parent_store = run.parent ? rows_in_place(*run.parent) : nullptr;
  if (run.def.parentId) {
    if (run.parent && !parent_store) parent_rows = &child_input(*run.parent, parent_copy);
    searched = search_parent(run, parent_store, *parent_rows, parent_copy);
  }
  if (!searched) return std::unexpected(searched.error());
  if (searched->cancelled) return end_cancelled_child(run, *searched);

  // Context lines come from the rows the parent gave.
  std::optional<ContextExpansion> from_parent;
  if (run.ctx && run.parent)
    run.steps.from_parent = parent_store ? &from_parent.emplace(*parent_store, *run.ctx)
                                         : &from_parent.emplace(*parent_rows, *run.ctx);
  run.env.progress(fmt::format("Applying actions/replacements for node '{}'", run.node_id));
  std::uint64_t total = searched->rows.size();
  for (const auto& piece : searched->made) total += piece.rows.size();
  run.flow.feed(std::move(*searched), total);
  run.flow.finish();
  from_parent.reset();
  Rows().swap(parent_copy);
  return end_run(run, run.flow.cancelled());
}

}  // namespace

std::expected<bool, std::string> execute_node(RegexTree& tree, const std::string& node_id, NodeRunEnv& env) {
  if (is_cancelled(env.cancel)) return true;
  const RegexNode* found = tree.node(node_id);
  if (!found) return std::unexpected(fmt::format("Node '{}' not found", node_id));
  // The node's settings as they stand at its start.
  const RegexNode def = [&] {
    RegexNode copy = *found;
    copy.drop_rows();
    return copy;
  }();

  if (!def.enabled) {
    env.progress(fmt::format("Skipping disabled branch '{}'", node_id));
    std::vector<std::string> ids;
    collect_branch_node_ids(tree, node_id, ids);
    for (const auto& id : ids)
      if (RegexNode* n = tree.node(id)) reset_node(*n);
    return false;
  }
  if (def.nodeKind != NodeKind::search) {
    tree.node(node_id)->state = NodeState::idle;
    return false;
  }

  auto expanded = tree.expand_regex_macros(def.searchPattern);
  if (!expanded) return std::unexpected(expanded.error());
  const std::string pattern = std::move(*expanded);
  env.progress(fmt::format("Processing node '{}'{}", node_id, pattern.empty() ? " (empty pattern)" : ""));
  const bool top_level = def.parentId && *def.parentId == tree.rootId;
  if (pattern.empty()) {
    reset_node(*tree.node(node_id));
    return run_children(tree, node_id, def.children, top_level, env);
  }

  std::vector<std::string> patterns{pattern};
  patterns.insert(patterns.end(), def.extraPatterns.begin(), def.extraPatterns.end());
  const RegexNode* parent = def.parentId ? tree.node(*def.parentId) : nullptr;
  std::optional<ContextSettings> ctx;
  if (def.context && (def.context->linesBefore != 0 || def.context->linesAfter != 0))
    ctx = ContextSettings{def.context->linesBefore, def.context->linesAfter, def.context->concatenate,
                          def.context->separator};
  // The node's rows go through its actions and templates, then its
  // context lines, a piece at a time into its store.
  const MacroMap macros = tree.macros;
  RowPass pass({pattern, def.replacePattern, def.mappingActions, macros}, env.vars, env.stats, env.cancel);
  NodeRowSteps steps{pass, def.replacePattern, def.extraReplacements, ctx ? &*ctx : nullptr};
  steps.memory = env.memory;
  NodeRowStore store(tree, node_id, env);
  NodeRowFlow flow(steps, store, env.progress);
  NodeRun run{tree,      node_id, def,  pattern, patterns, !def.extraPatterns.empty(), is_constrained(def),
              top_level, parent,  ctx ? &*ctx : nullptr, steps, store, flow, env};

  if (top_level) return run_top_level(run);
  // A child of a spilled parent searches it page by page, unless it needs
  // the parent whole (range, window or context lines).
  if (parent && parent->spill && parent->nodeKind != NodeKind::llmHistory && !run.constrained && !ctx)
    return run_under_spilled_parent(run);
  return run_child(run);
}

}  // namespace regex_analysis::engine
