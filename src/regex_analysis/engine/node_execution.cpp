// One node run: input rows from the log or the parent, range, window and
// context, the action pass and templates, store or spill, then the children.
#include <fmt/format.h>

#include "regex_analysis/engine/capture_max_text.hpp"
#include "regex_analysis/engine/extra_templates.hpp"
#include "regex_analysis/engine/line_transform.hpp"
#include "regex_analysis/engine/log_context.hpp"
#include "regex_analysis/engine/parallel_subbranches.hpp"
#include "regex_analysis/engine/parent_search.hpp"
#include "regex_analysis/engine/root_search.hpp"
#include "regex_analysis/engine/row_filters.hpp"
#include "regex_analysis/engine/tree_analysis.hpp"
#include "regex_analysis/engine/window_filter.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/spill/spill_paths.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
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

// Store step: spill above the threshold, else (or when spilling fails) keep
// the rows in memory.
void store_rows(RegexTree& tree, const std::string& id, Rows rows, bool pass_cancelled, NodeRunEnv& env) {
  RegexNode& node = *tree.node(id);
  const std::size_t n = rows.size();
  bool spilled = false;
  if (tree.spillConfig && n > tree.spillConfig->threshold) {
    const auto& dir = tree.spillConfig->spill_dir;
    auto written = disk_results::write_results(rows, disk_results::jsonl_path(dir, tree.sessionId, id),
                                               disk_results::index_path(dir, tree.sessionId, id));
    if (written) {
      node.spill = std::move(written->handle);
      node.clear_rows();
      node.captureMaxText = std::move(written->capture_max);
      spilled = true;
    } else {
      std::string warning =
          fmt::format("Spill write failed for node '{}': {} — {} results kept in memory", id, written.error(), n);
      env.progress(fmt::format("[Spill] Warning: {}", warning));
      env.stats.warnings.push_back(std::move(warning));
    }
  }
  if (!spilled) store_in_memory(node, std::move(rows));
  node.state = pass_cancelled ? NodeState::error : (n == 0 ? NodeState::noResults : NodeState::success);
  env.stats.totalResults += n;
}

// The rows a child searches: the parent's own rows in place when its table
// view shows them all in storage order, otherwise the view's copy.
const Rows& child_input(const RegexNode& parent, Rows& copy) {
  if (parent.nodeKind != NodeKind::llmHistory && !parent.spill) {
    const Rows& rows = parent.rows();
    const auto order = tables::table_view_order(parent);
    bool identity = order->size() == rows.size();
    for (std::size_t i = 0; identity && i < order->size(); ++i) identity = (*order)[i] == i;
    if (identity) return rows;
  }
  copy = tables::parent_results_for_child_search(parent);
  return copy;
}

bool is_constrained(const RegexNode& n) {
  return (n.range && (n.range->startLine || n.range->endLine)) ||
         (n.window && !util::trim(n.window->startToken).empty());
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

    // The rows searched: the log for a top-level node, the parent's rows
    // (narrowed by the node's range and window) for a child.
    SearchAnswer searched = SearchOutcome{};
    Rows parent_copy;
    const Rows* parent_rows = &parent_copy;  // what a child searched (its context source)
    if (top_level) {
      if (!multi && !constrained) {
        searched = search_root_file(pattern, def.searchType, env.buffer, env.file_path, env.stats, env.cancel,
                                    env.progress, env.result_cap);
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
        searched = search_log_lines(env.buffer, what, env.stats, env.cancel, env.progress, env.result_cap);
      }
    } else if (def.parentId) {
      if (parent) parent_rows = &child_input(*parent, parent_copy);
      Rows input_copy;
      const Rows* input = parent_rows;
      if (constrained) {
        input_copy = *parent_rows;
        if (def.range) input_copy = apply_range_filter(std::move(input_copy), def.range->startLine, def.range->endLine);
        if (def.window) input_copy = apply_window_filter(std::move(input_copy), *def.window, env.stats);
        input = &input_copy;
      }
      if (multi) searched = search_results_multi(patterns, *input, env.stats, env.cancel, env.progress, env.result_cap);
      else searched = search_results(pattern, *input, env.stats, env.cancel, env.progress, env.result_cap);
    }
    if (!searched) return std::unexpected(searched.error());
    Rows rows = std::move(searched->rows);

    // A cancelled search keeps what it found.
    if (searched->cancelled) {
      RegexNode& node = *tree.node(node_id);
      store_in_memory(node, std::move(rows));
      node.state = NodeState::error;
      return true;
    }

    // Actions and the primary template, then the extra templates: they work
    // on the matched rows alone, before any context line joins them.
    env.progress(fmt::format("Applying actions/replacements for node '{}'", node_id));
    const MacroMap macros = tree.macros;
    const bool pass_cancelled =
        apply_actions_then_replace(rows, {pattern, def.replacePattern, def.mappingActions, macros}, env.vars,
                                   env.stats, env.cancel, env.progress);
    if (!def.extraReplacements.empty())
      rows = apply_extra_templates(std::move(rows), def.replacePattern, def.extraReplacements);

    // Context lines keep their own text: from the log for a top-level node,
    // from the rows the parent gave otherwise.
    if (def.context && (def.context->linesBefore != 0 || def.context->linesAfter != 0)) {
      const ContextSettings ctx{def.context->linesBefore, def.context->linesAfter, def.context->concatenate,
                                def.context->separator};
      if (top_level) rows = apply_log_context(std::move(rows), env.buffer, ctx);
      else if (parent) rows = apply_context_expansion(std::move(rows), *parent_rows, ctx);
    }
    parent_rows = nullptr;
    Rows().swap(parent_copy);

    // Spilled above the threshold, else kept in memory.
    store_rows(tree, node_id, std::move(rows), pass_cancelled, env);
    if (pass_cancelled) return true;
  } else {
    reset_node(*tree.node(node_id));
  }

  // The children, in sequence or as parallel sub-branches.
  return run_children(tree, node_id, def.children, def.parentId && *def.parentId == tree.rootId, env);
}

}  // namespace regex_analysis::executor
