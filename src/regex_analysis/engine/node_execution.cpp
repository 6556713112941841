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

namespace regex_analysis::executor {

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
  const auto& rows = parent.rows();
  const auto order = tables::table_view_order(parent);
  bool identity = order->size() == rows.size();
  for (std::size_t i = 0; identity && i < order->size(); ++i) identity = (*order)[i] == i;
  return identity ? &rows : nullptr;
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
    scan.emplace(ParentScan::multi(patterns, total, env.stats, env.cancel, env.progress, env.result_cap));
  } else {
    auto single = ParentScan::single(patterns.front(), total, env.cancel, env.progress, env.result_cap);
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
  if (auto fd = disk_results::open_rows(parent.spill->rows_file); !fd) {
    read = std::unexpected(fd.error());
  } else {
    // The parent's records are parsed on other threads ahead of the search.
    read = disk_results::for_each_page(std::move(*fd), [&](Rows&& rows) {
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

  if (!pattern.empty()) {
    const bool constrained = is_constrained(def);
    const bool multi = !def.extraPatterns.empty();
    std::vector<std::string> patterns{pattern};
    patterns.insert(patterns.end(), def.extraPatterns.begin(), def.extraPatterns.end());
    const bool top_level = def.parentId && *def.parentId == tree.rootId;
    const RegexNode* parent = def.parentId ? tree.node(*def.parentId) : nullptr;

    const bool with_context = def.context && (def.context->linesBefore != 0 || def.context->linesAfter != 0);
    std::optional<ContextSettings> ctx;
    if (with_context)
      ctx = ContextSettings{def.context->linesBefore, def.context->linesAfter, def.context->concatenate,
                            def.context->separator};
    // The node's rows go through its actions and templates, then its
    // context lines, a piece at a time into its store.
    const MacroMap macros = tree.macros;
    RowPass pass({pattern, def.replacePattern, def.mappingActions, macros}, env.vars, env.stats, env.cancel);
    NodeRowSteps steps{pass, def.replacePattern, def.extraReplacements, ctx ? &*ctx : nullptr};
    NodeRowStore store(tree, node_id, env);
    NodeRowFlow flow(steps, store, env.progress);

    // A child of a spilled parent searches it page by page, unless it needs
    // the parent whole (range, window or context lines).
    if (!top_level && parent && parent->spill && parent->nodeKind != NodeKind::llmHistory && !constrained &&
        !with_context) {
      env.progress(fmt::format("Applying actions/replacements for node '{}'", node_id));
      auto searched = search_spilled_parent(*parent, patterns, multi, flow, env);
      if (!searched) return std::unexpected(searched.error());
      flow.finish();
      store.finish(*searched || flow.cancelled());
      if (*searched || flow.cancelled()) return true;
      return run_children(tree, node_id, def.children, false, env);
    }

    // A top-level node's search hands its rows to the flow as it finds
    // them, so the node never holds more than its store keeps.
    if (top_level) {
      if (ctx) steps.log = &env.buffer;
      bool announced = false;
      auto announce = [&] {
        if (!announced) env.progress(fmt::format("Applying actions/replacements for node '{}'", node_id));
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
      const rg_search::MadeSink made_sink = [&](rg_search::MadePiece&& piece) {
        announce();
        found += piece.rows.size();
        return flow.feed_made(std::move(piece), found);
      };
      const rg_search::MadeOut made{flow, made_sink};
      SinkAnswer ended;
      if (!multi && !constrained) {
        ended = search_root_file_into(pattern, def.searchType, env.buffer, env.stats, env.cancel, env.progress,
                                      env.result_cap, sink, flow.takes_lines() ? &lines : nullptr,
                                      flow.makes_pieces() ? &made : nullptr);
      } else {
        if (!constrained) env.progress("Loading file lines for multi-expression root search...");
        LogLinesSearch what;
        what.patterns = patterns;
        what.multi = multi;
        what.constrained = constrained;
        what.node_id = node_id;
        if (constrained && def.range) {
          what.first_line = def.range->startLine;
          what.last_line = def.range->endLine;
        }
        if (constrained && def.window) what.window = &*def.window;
        ended = search_log_lines_into(env.buffer, what, env.stats, env.cancel, env.progress, env.result_cap, sink);
      }
      if (!ended) return std::unexpected(ended.error());
      flow.finish();
      // A cancelled search keeps what it handed on, uncounted; a finished
      // search whose action pass was cancelled counts its rows.
      if (*ended || flow.cancelled()) {
        store.finish(true, !*ended);
        return true;
      }
      announce();
      store.finish(false);
      return run_children(tree, node_id, def.children, true, env);
    }

    // A child searches its parent's rows (narrowed by its range and window).
    SearchAnswer searched = SearchOutcome{};
    Rows parent_copy;
    const Rows* parent_rows = &parent_copy;  // what a child searched (its context source)
    // A child reads a parent's store in place when it can: an unconstrained
    // one searches it there, a constrained one reads only the rows its range
    // and window keep, and both take their context lines from it.
    const model::NodeRows* parent_store = parent ? rows_in_place(*parent) : nullptr;
    const model::NodeRows* in_place = constrained ? nullptr : parent_store;
    if (def.parentId) {
      if (parent && !parent_store) parent_rows = &child_input(*parent, parent_copy);
      Rows input_copy;
      const Rows* input = parent_rows;
      if (constrained && parent_store) {
        auto kept = read_range_and_window(*parent_store, def.range ? def.range->startLine : std::nullopt,
                                          def.range ? def.range->endLine : std::nullopt,
                                          def.window ? &*def.window : nullptr, env.stats);
        if (!kept) return std::unexpected(kept.error());
        input_copy = std::move(*kept);
        input = &input_copy;
      } else if (constrained) {
        // The copy is the context source too when there are context lines.
        input_copy = ctx ? *parent_rows : std::move(parent_copy);
        if (def.range) input_copy = apply_range_filter(std::move(input_copy), def.range->startLine, def.range->endLine);
        if (def.window) {
          auto kept = apply_window_filter(std::move(input_copy), *def.window, env.stats);
          if (!kept) return std::unexpected(kept.error());
          input_copy = std::move(*kept);
        }
        input = &input_copy;
      }
      if (in_place)
        searched = multi ? search_stored_results_multi(patterns, *in_place, env.stats, env.cancel, env.progress, env.result_cap)
                         : search_stored_results(pattern, *in_place, env.stats, env.cancel, env.progress, env.result_cap,
                                                 flow.makes_pieces() ? &flow : nullptr);
      else if (multi) searched = search_results_multi(patterns, *input, env.stats, env.cancel, env.progress, env.result_cap);
      else searched = search_results(pattern, *input, env.stats, env.cancel, env.progress, env.result_cap);
    }
    if (!searched) return std::unexpected(searched.error());

    // A cancelled search keeps what it found (passed, when its threads made
    // the rows).
    if (searched->cancelled && !searched->made.empty()) {
      for (auto& piece : searched->made) store.take_made(piece);
      flow.finish();
      store.finish(true, false);
      return true;
    }
    if (searched->cancelled) {
      RegexNode& node = *tree.node(node_id);
      store_in_memory(node, std::move(searched->rows));
      node.state = NodeState::error;
      return true;
    }

    // Context lines come from the rows the parent gave.
    std::optional<ContextExpansion> from_parent;
    if (ctx && parent)
      steps.from_parent =
          parent_store ? &from_parent.emplace(*parent_store, *ctx) : &from_parent.emplace(*parent_rows, *ctx);
    env.progress(fmt::format("Applying actions/replacements for node '{}'", node_id));
    std::uint64_t total = searched->rows.size();
    for (const auto& piece : searched->made) total += piece.rows.size();
    flow.feed(std::move(*searched), total);
    flow.finish();
    from_parent.reset();
    Rows().swap(parent_copy);

    store.finish(flow.cancelled());
    if (flow.cancelled()) return true;
  } else {
    reset_node(*tree.node(node_id));
  }

  // The children, in sequence or as parallel sub-branches.
  return run_children(tree, node_id, def.children, def.parentId && *def.parentId == tree.rootId, env);
}

}  // namespace regex_analysis::executor
