#include "regex_analysis/engine/node_rows.hpp"

#include <iterator>

#include <fmt/format.h>

#include "regex_analysis/engine/extra_templates.hpp"
#include "regex_analysis/engine/log_context.hpp"
#include "regex_analysis/spill/spill_paths.hpp"

namespace regex_analysis::executor {

using model::NodeState;

namespace {
// Rows a piece holds; small enough that a piece's work stays in cache.
constexpr std::size_t kPieceRows = 16'384;
}  // namespace

NodeRowStore::NodeRowStore(model::RegexTree& tree, std::string node_id, NodeRunEnv& env)
    : tree_(tree), id_(std::move(node_id)), env_(env) {}

void NodeRowStore::take(Rows rows) {
  count_ += rows.size();
  if (writer_) {
    write(rows, 0);
    return;
  }
  if (kept_.empty()) {
    kept_ = std::move(rows);
    for (const auto& r : kept_) maxima_.fold(r);
  } else {
    kept_.reserve(kept_.size() + rows.size());
    for (auto& r : rows) {
      maxima_.fold(r);
      kept_.push_back(std::move(r));
    }
  }
  const auto& spill = tree_.spillConfig;
  if (spill && failure_.empty() && kept_.size() > spill->threshold) start_spill();
}

void NodeRowStore::start_spill() {
  const auto& dir = tree_.spillConfig->spill_dir;
  auto w = disk_results::SpillWriter::create(disk_results::jsonl_path(dir, tree_.sessionId, id_),
                                             disk_results::index_path(dir, tree_.sessionId, id_));
  if (!w) {
    failure_ = w.error();
    return;
  }
  writer_ = std::move(*w);
  Rows held = std::move(kept_);
  kept_.clear();
  write(held, 0);
}

void NodeRowStore::write(Rows& rows, std::size_t from) {
  for (std::size_t i = from; i < rows.size(); ++i) {
    if (auto a = writer_->append(rows[i]); !a) {
      fall_back(a.error(), &rows, i);
      return;
    }
  }
  Rows().swap(rows);
}

// A spill that fails part way: the rows written so far are read back, the
// rest of the piece joins them, and from here on every row stays in memory.
void NodeRowStore::fall_back(const std::string& error, Rows* rest, std::size_t from) {
  failure_ = error;
  auto back = writer_->recover();
  writer_.reset();
  if (!back) {
    failure_ = fmt::format("{} (and reading back the written rows: {})", error, back.error());
    back = Rows{};
  }
  kept_ = std::move(*back);
  if (rest)
    for (std::size_t i = from; i < rest->size(); ++i) kept_.push_back(std::move((*rest)[i]));
  maxima_ = {};
  for (const auto& r : kept_) maxima_.fold(r);
}

void NodeRowStore::finish(bool cancelled) {
  model::RegexNode& node = *tree_.node(id_);
  node.state = cancelled ? NodeState::error : (count_ == 0 ? NodeState::noResults : NodeState::success);
  env_.stats.totalResults += count_;
  if (writer_) {
    auto written = writer_->finish();
    if (written) {
      writer_.reset();
      node.spill = std::move(written->handle);
      node.clear_rows();
      node.captureMaxText = std::move(written->capture_max);
      return;
    }
    fall_back(written.error(), nullptr, 0);
  }
  if (!failure_.empty()) {
    std::string warning = fmt::format("Spill write failed for node '{}': {} — {} results kept in memory", id_,
                                      failure_, kept_.size());
    env_.progress(fmt::format("[Spill] Warning: {}", warning));
    env_.stats.warnings.push_back(std::move(warning));
  }
  node.captureMaxText = maxima_.take();
  node.set_rows(std::move(kept_));
  node.spill.reset();
}

void NodeRowFlow::feed(Rows rows, std::uint64_t total) {
  if (rows.size() <= kPieceRows) {
    piece(std::move(rows), total);
    return;
  }
  for (std::size_t from = 0; from < rows.size();) {
    std::size_t to = std::min(rows.size(), from + kPieceRows);
    while (to < rows.size() && rows[to].lineNumber == rows[to - 1].lineNumber) ++to;
    Rows part(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(from)),
              std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(to)));
    piece(std::move(part), total);
    from = to;
  }
}

void NodeRowFlow::piece(Rows rows, std::uint64_t total) {
  if (steps_.pass.active()) {
    if (!cancelled_) {
      cancelled_ = steps_.pass.apply(rows, 0, rows.size(), progress_, done_, total);
    } else {
      // Rows the stopped pass never reached keep the text they came with.
      for (auto& r : rows)
        if (r.originalText.empty()) r.originalText = r.displayText;
    }
  }
  done_ += rows.size();
  if (!steps_.extras.empty()) rows = apply_extra_templates(std::move(rows), steps_.primary, steps_.extras);
  if (steps_.context) {
    if (steps_.log) rows = apply_log_context(std::move(rows), *steps_.log, *steps_.context);
    else if (steps_.from_parent) rows = steps_.from_parent->expand(std::move(rows));
  }
  store_.take(std::move(rows));
}

}  // namespace regex_analysis::executor
