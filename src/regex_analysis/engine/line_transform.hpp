// The line transformation of a node's rows: capture values gathered under
// their keys (numbers, names, copies, split parts, "a." aliases), each key's
// actions run, the display text rebuilt from the template or by splicing the
// transformed captures back into the line, colours turned into decorations
// and cell styles, then the whole-line actions.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "regex/regex.hpp"
#include "regex_analysis/model/mapping_action.hpp"
#include "regex_analysis/engine/action_io.hpp"
#include "regex_analysis/engine/base_composition.hpp"
#include "regex_analysis/engine/replacement_template.hpp"
#include "regex_analysis/expressions/run_vars.hpp"
#include "regex_analysis/engine/search_types.hpp"

namespace regex_analysis::engine {

// What a node asks of the pass: its pattern, primary template and actions,
// and the tree's action macros.
struct NodeTransform {
  const std::string& pattern;
  const std::string& tmpl;
  const std::vector<model::MappingAction>& actions;
  const MacroMap& macros;
};

// The pass of one node, worked out once and run over its rows in pieces:
// which keys have actions, the copies and names they read, the order they
// run in. `apply` changes rows [from, to) in place, reading and assigning the
// run's variables; `first` and `total` place them among the node's rows for
// the progress lines. It answers true when the cancel flag stopped it; rows
// from there to `rows.size()` keep the text they came with.
class RowPass {
 public:
  RowPass(const NodeTransform& node, expressions::RunVars& vars, RunStats& stats, const CancelFlag& cancel);
  ~RowPass();
  // Whether the node has anything to do (a template or actions).
  bool active() const { return impl_ != nullptr; }
  bool apply(Rows& rows, std::size_t from, std::size_t to, const ProgressFn& progress, std::uint64_t first,
             std::uint64_t total);
  // Whether the node's rows do not depend on each other (no variable or
  // running aggregate touched, no "%" in the template) and more than one
  // thread may run them: they may then go through `apply_apart`.
  bool runs_apart() const;
  const CancelFlag& cancel_flag() const;
  // Every row of `rows` on the threads, no progress line (the caller sends
  // those, `progress_lines`). Each thread reads the cancel flag before each
  // row and then hands its share, rows [from, to), to `then(share, from,
  // to)`; shares are numbered from 0 in row order, fewer than split_parts'
  // thread_count(). Answers true when the cancel flag stopped a share (its
  // rows from the stop on keep the text they came with).
  using ShareFn = std::function<void(std::size_t share, std::size_t from, std::size_t to)>;
  bool apply_apart(Rows& rows, const ShareFn& then = {});
  // Rows of a node whose rows run apart, on threads that are not the
  // pass's own (a search's, numbered below `threads`): `start_threads`
  // first, then `apply_on(k, rows)` on thread k for every row of `rows`
  // (the cancel flag read before each row, as `apply_apart`, no progress
  // line), then `end_threads` on the caller's thread, which counts their
  // action steps into the run's.
  void start_threads(std::size_t threads);
  bool apply_on(std::size_t thread, Rows& rows);
  // The same, handing each row's index to `each` as soon as the row is done
  // (rows a stop left as they came too), in order, on that thread.
  using RowFn = std::function<void(std::size_t row)>;
  bool apply_on(std::size_t thread, Rows& rows, const RowFn& each);
  // On thread k of `apply_on`, a row done with: its scoped captures are
  // taken from it (while the thread keeps few) to serve the next rows'.
  void recycle(std::size_t thread, ResultLine& row);
  // On thread k of `apply_on`, for the row just done: the scoped key that
  // took the text the row came with, whole and unchanged, or null.
  const std::string* line_alias(std::size_t thread) const;
  void end_threads();
  // The progress lines `apply` sends for `count` rows from row `first`.
  static void progress_lines(const ProgressFn& progress, std::uint64_t first, std::size_t count,
                             std::uint64_t total);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole of `rows` through one pass; answers true when the cancel flag
// stopped it.
bool apply_actions_then_replace(Rows& rows, const NodeTransform& node, expressions::RunVars& vars, RunStats& stats,
                                const CancelFlag& cancel, const ProgressFn& progress);

// The first match of `re` in `original`, with each group replaced by its
// composition (or its own text), and where every key landed.
Substitution splice_captures_into_original(const regex::Regex& re, const std::string& original,
                                           const Compositions& compositions);

}  // namespace regex_analysis::engine
