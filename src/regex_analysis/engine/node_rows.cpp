#include "regex_analysis/engine/node_rows.hpp"

#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "regex_analysis/engine/extra_templates.hpp"
#include "regex_analysis/engine/log_context.hpp"
#include "file_model/split_parts.hpp"
#include "regex_analysis/spill/spill_paths.hpp"
#include "regex_analysis/tables/written_columns.hpp"
#include "util/cpu_pool.hpp"

namespace regex_analysis::engine {

using model::NodeState;

namespace {
// Rows a piece holds; small enough that a piece's work stays in cache.
constexpr std::size_t kPieceRows = 16'384;
// Arena blocks of a part: large, so that the heap maps few of them, and
// trimmed once the part is made, so that the blocks a store takes from its
// parts are full.
constexpr std::size_t kPartBlockBytes = 1 << 20;
}  // namespace

NodeRowStore::NodeRowStore(model::RegexTree& tree, std::string node_id, NodeRunEnv& env)
    : tree_(tree), id_(std::move(node_id)), env_(env) {
  // Only rows that are the log's lines as the search found them (a node
  // without template, actions or extra templates) refer to those lines;
  // the rows of another top-level node refer to them only for the scoped
  // alias of the whole line.
  const model::RegexNode* node = tree_.node(id_);
  const auto file = env_.buffer.file_on_disk();
  if (!node || !node->parentId || *node->parentId != tree_.rootId || !file) return;
  const bool as_found =
      node->replacePattern.empty() && node->mappingActions.empty() && node->extraReplacements.empty();
  auto log = model::LogText::open(*file);
  if (!log || (*log)->starts_with_bom()) return;  // the rows keep their texts
  log_reader_ = env_.buffer.private_reader();
  const file_model::line_index::LineIndex* index = log_reader_ ? log_reader_->file_line_index() : nullptr;
  if (!index) return;
  (as_found ? log_index_ : alias_index_) = index;
  kept_ = model::NodeRows(std::move(*log));
}

void NodeRowStore::keep(const ResultLine& row) {
  if (log_index_) kept_.append_from_log(row, *log_index_);
  else kept_.append(row);
}

void NodeRowStore::take(Rows rows) {
  count_ += rows.size();
  if (writer_) {
    if (write(rows, 0, rows.size()) == rows.size()) Rows().swap(rows);
    return;
  }
  for (const auto& r : rows) {
    maxima_.fold(r);
    keep(r);
  }
  Rows().swap(rows);
  const auto& spill = tree_.spillConfig;
  if (spill && failure_.empty() && kept_.size() > spill->threshold) start_spill();
}

void NodeRowStore::start_part(Part& part) const {
  if (alias_index_ && !part.rows.log()) part.rows = model::NodeRows(kept_.log());
  part.rows.clear();
  part.maxima.reset();
  part.rows.set_block_bytes(kPartBlockBytes);
}

void NodeRowStore::add_to_part(Part& part, const ResultLine& row, const std::string* line_alias) const {
  part.maxima.fold(row);
  if (line_alias && alias_index_ && row.lineNumber < alias_index_->size())
    part.rows.append(row, {line_alias, alias_index_->offset(row.lineNumber), alias_index_->length(row.lineNumber)});
  else
    part.rows.append(row);
}

NodeRowStore::Part NodeRowStore::make_part(Rows& rows, std::size_t from, std::size_t to, Part into) const {
  Part part = std::move(into);
  start_part(part);
  part.rows.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    add_to_part(part, rows[i]);
    rows[i] = ResultLine();
  }
  part.rows.trim_text();
  return part;
}

void NodeRowStore::take_parts(std::vector<Part>& parts) {
  for (auto& part : parts) {
    count_ += part.rows.size();
    kept_.splice(std::move(part.rows));
    maxima_.merge(std::move(part.maxima));
  }
  const auto& spill = tree_.spillConfig;
  if (spill && failure_.empty() && kept_.size() > spill->threshold) start_spill();
}

void NodeRowStore::take_made(Part& part) {
  if (part.rows.size() == 0) return;
  if (spills_with(part.rows.size())) {
    take_stored(std::move(part.rows));
    part.rows = model::NodeRows();
    return;
  }
  count_ += part.rows.size();
  kept_.splice(std::move(part.rows));
  maxima_.merge(std::as_const(part.maxima));
}

// Stored rows bound for the spill pair: the spill writer's threads read
// them and write them (the spill starts with the rows that cross the
// threshold).
void NodeRowStore::take_stored(model::NodeRows&& rows) {
  if (!writer_) return take(rows.to_vector());
  count_ += rows.size();
  if (auto a = writer_->append_stored(std::move(rows)); !a) {
    Rows rest = rows.to_vector();
    fall_back(a.error(), &rest, 0);
  }
}

void NodeRowStore::take_lines(model::LinePiece piece) {
  if (piece.empty()) return;
  // Rows bound for the spill pair are read back from the log first.
  if (spills_with(piece.size())) {
    model::NodeRows read_back(kept_.log());
    read_back.splice(piece);
    return take_stored(std::move(read_back));
  }
  count_ += piece.size();
  const std::size_t from = kept_.size();
  kept_.splice(piece);
  if (const auto* longest = piece.longest()) {
    if (!longest->empty()) {
      ResultLine best;
      best.captures = *longest;
      maxima_.fold(best);
    }
  } else {
    model::RowReader read(kept_);
    for (std::size_t i = from; i < kept_.size(); ++i) maxima_.fold(read(i));
  }
}

void NodeRowStore::start_spill() {
  const auto& dir = tree_.spillConfig->spill_dir;
  const auto rows_file = spill::jsonl_path(dir, tree_.sessionId, id_);
  // The table's and the charts' columns of plain groups are recorded as
  // the rows are written, so that they need not be read back.
  auto w = spill::SpillWriter::create(rows_file, spill::index_path(dir, tree_.sessionId, id_), *env_.launch_locks,
                                      tables::column_tap(rows_file.parent_path()));
  if (!w) {
    failure_ = w.error();
    return;
  }
  writer_ = std::move(*w);
  Rows held = kept_.to_vector();
  kept_ = model::NodeRows(kept_.log());
  write(held, 0, held.size());
}

bool NodeRowStore::spills_with(std::uint64_t more) const {
  if (writer_) return true;
  const auto& spill = tree_.spillConfig;
  return spill && failure_.empty() && count_ + more > spill->threshold;
}

// Answers where it stopped: `to`, or the row whose write failed (the rows
// from there on, up to the end of `rows`, then joined the ones in memory).
std::size_t NodeRowStore::write(Rows& rows, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (auto a = writer_->append(std::move(rows[i])); !a) {
      fall_back(a.error(), &rows, i);
      return i;
    }
  }
  return to;
}

std::size_t NodeRowStore::write_range(Rows& rows, std::size_t from, std::size_t to) {
  if (!writer_) start_spill();
  if (!writer_) return from;
  for (std::size_t i = from; i < to; ++i) {
    if (auto a = writer_->append(std::move(rows[i])); !a) {
      fall_back(a.error(), nullptr, 0);
      return i;
    }
    ++count_;
  }
  return to;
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
  kept_ = model::NodeRows(kept_.log());
  maxima_ = {};
  for (const auto& r : *back) {
    maxima_.fold(r);
    keep(r);
  }
  if (rest)
    for (std::size_t i = from; i < rest->size(); ++i) {
      maxima_.fold((*rest)[i]);
      keep((*rest)[i]);
    }
}

void NodeRowStore::finish(bool cancelled, bool counted) {
  model::RegexNode& node = *tree_.node(id_);
  node.state = cancelled ? NodeState::error : (count_ == 0 ? NodeState::noResults : NodeState::success);
  if (counted) env_.stats.totalResults += count_;
  if (writer_) {
    auto written = writer_->finish();
    if (written) {
      writer_.reset();
      node.spill = std::move(written->handle);
      tables::hold_written_columns(*node.spill, std::move(written->tapped));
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
  kept_.trim_text();
  node.set_rows(std::move(kept_));
  node.spill.reset();
}

bool NodeRowFlow::makes_pieces() const {
  return steps_.pass.active() && steps_.pass.runs_apart() && steps_.extras.empty() && !steps_.context &&
         !store_.refers_to_log();
}

void NodeRowFlow::start(std::size_t threads) { steps_.pass.start_threads(threads); }

MadePiece NodeRowFlow::begin(std::size_t) {
  NodeRowStore::Part part;
  {
    std::lock_guard lock(spent_lock_);
    if (!spent_.empty()) {
      part = std::move(spent_.back());
      spent_.pop_back();
    }
  }
  store_.start_part(part);
  return part;
}

void NodeRowFlow::add(std::size_t thread, Rows& rows, MadePiece& part) {
  if (part.rows.empty()) part.rows.reserve(rows.size());
  // Each row is stored as soon as the pass is done with it, while it is in
  // cache, and its scoped entries serve the next row's.
  steps_.pass.apply_on(thread, rows, [&](std::size_t i) {
    store_.add_to_part(part, rows[i], steps_.pass.line_alias(thread));
    steps_.pass.recycle(thread, rows[i]);
  });
  rows.clear();
}

void NodeRowFlow::end(MadePiece& part) { part.rows.trim_text(); }

bool NodeRowFlow::feed_made(MadePiece&& piece, std::uint64_t total) {
  if (cancelled_) return false;
  RowPass::progress_lines(progress_, done_, piece.rows.size(), total);
  done_ += piece.rows.size();
  store_.take_made(piece);
  {
    // As many as the search keeps pieces ahead, about.
    constexpr std::size_t kSpentKept = 64;
    std::lock_guard lock(spent_lock_);
    if (spent_.size() < kSpentKept) spent_.push_back(std::move(piece));
  }
  cancelled_ = is_cancelled(steps_.pass.cancel_flag());
  return !cancelled_;
}

void NodeRowFlow::feed_made(std::vector<MadePiece>&& pieces, std::uint64_t total) {
  for (auto& piece : pieces)
    if (!feed_made(std::move(piece), total)) break;
  std::vector<MadePiece>().swap(pieces);
}

bool NodeRowFlow::takes_lines() const {
  return store_.refers_to_log() && !steps_.pass.active() && steps_.extras.empty() && !steps_.context;
}

std::size_t NodeRowFlow::piece_end(const Rows& rows, std::size_t from) {
  std::size_t to = std::min(rows.size(), from + kPieceRows);
  while (to < rows.size() && rows[to].lineNumber == rows[to - 1].lineNumber) ++to;
  return to;
}

void NodeRowFlow::feed(Rows rows, std::uint64_t total) {
  if (steps_.pass.active() && steps_.pass.runs_apart()) gather(std::move(rows), total);
  else steps(std::move(rows), total);
}

// Rows that do not depend on each other are run in blocks on all threads.
// The caller's thread sends their progress lines as they come and reads
// the cancel flag before each block of the rows it is fed; a stop leaves the
// rows from there on as they came (the rows gathered before it still run).
void NodeRowFlow::gather(Rows rows, std::uint64_t total) {
  for (std::size_t from = 0; from < rows.size();) {
    const std::size_t to = piece_end(rows, from);
    if (!cancelled_ && is_cancelled(steps_.pass.cancel_flag())) {
      finish();
      cancelled_ = true;
    }
    if (cancelled_) {
      // Rows after a stop keep the text they came with.
      for (std::size_t i = from; i < rows.size(); ++i)
        if (rows[i].originalText.empty()) rows[i].originalText = rows[i].displayText;
      if (from > 0) rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(from));
      passed_ = true;
      steps(std::move(rows), total);
      passed_ = false;
      return;
    }
    RowPass::progress_lines(progress_, done_, to - from, total);
    done_ += to - from;
    if (from == 0 && to == rows.size() && gathered_.empty()) gathered_ = std::move(rows);
    else
      gathered_.insert(gathered_.end(), std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(from)),
                       std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(to)));
    if (gathered_.size() >= kPieceRows) flush();
    from = to;
  }
}

NodeRowFlow::~NodeRowFlow() = default;  // running_ ends before the block it works on

void NodeRowFlow::finish() {
  flush();
  settle();
  steps_.pass.end_threads();
}

// The block gathered so far goes to the threads. Rows bound for memory as
// they are are made into the store's form there too, while the caller's
// thread goes on gathering the next block; other rows run now and go
// through the remaining steps here.
void NodeRowFlow::flush() {
  if (gathered_.empty()) return;
  Rows block = std::move(gathered_);
  gathered_ = std::move(spare_);  // a list that keeps its room
  gathered_.clear();
  const bool parts = steps_.extras.empty() && !steps_.context &&
                     store_.takes_parts(running_rows_ + block.size());
  if (!parts) {
    settle();
    if (steps_.pass.apply_apart(block)) cancelled_ = true;
    passed_ = true;
    steps(std::move(block), done_);
    passed_ = false;
    return;
  }
  settle();
  running_block_ = std::move(block);
  running_rows_ = running_block_.size();
  running_made_.assign(file_model::split_parts::thread_count(), NodeRowStore::Part{});
  running_.start(*util::thread_pool::cpu_pool(), [this] {
    running_stopped_ = steps_.pass.apply_apart(running_block_, [&](std::size_t k, std::size_t from, std::size_t to) {
      running_made_[k] = store_.make_part(running_block_, from, to);
    });
  });
}

// The block on the threads, if any, joins the store.
void NodeRowFlow::settle() {
  if (!running_.active()) return;
  running_.wait();
  if (running_stopped_) cancelled_ = true;
  auto made = std::move(running_made_);
  running_made_.clear();
  store_.take_parts(made);
  spare_ = std::move(running_block_);
  running_block_ = Rows();
  running_rows_ = 0;
}

void NodeRowFlow::steps(Rows rows, std::uint64_t total) {
  if (steps_.extras.empty() && !steps_.context) {
    in_place(std::move(rows), total);
    return;
  }
  for (std::size_t from = 0; from < rows.size();) {
    const std::size_t to = piece_end(rows, from);
    Rows part(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(from)),
              std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(to)));
    transform(part, 0, part.size(), total);
    if (!steps_.extras.empty()) part = apply_extra_templates(std::move(part), steps_.primary, steps_.extras);
    if (steps_.context) {
      if (steps_.log) part = apply_log_context(std::move(part), *steps_.log, *steps_.context, steps_.memory);
      else if (steps_.from_parent) part = steps_.from_parent->expand(std::move(part), steps_.memory);
    }
    store_.take(std::move(part));
    from = to;
  }
}

// Rows that keep their number and order are changed where they are: kept,
// the list moves into the store whole; spilled, each piece is written and
// let go as soon as it is done.
void NodeRowFlow::in_place(Rows rows, std::uint64_t total) {
  bool spilling = store_.spills_with(rows.size());
  for (std::size_t from = 0; from < rows.size();) {
    const std::size_t to = piece_end(rows, from);
    transform(rows, from, to, total);
    if (spilling) {
      const std::size_t stop = store_.write_range(rows, from, to);
      if (stop < to) {
        // The spill failed: the rows from `stop` on stay in memory.
        spilling = false;
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(stop));
        from = to - stop;
        continue;
      }
    }
    from = to;
  }
  if (!spilling) store_.take(std::move(rows));
}

void NodeRowFlow::transform(Rows& rows, std::size_t from, std::size_t to, std::uint64_t total) {
  if (!steps_.pass.active() || passed_) return;
  if (!cancelled_) {
    cancelled_ = steps_.pass.apply(rows, from, to, progress_, done_, total);
    if (cancelled_) return;  // the pass marked every row after the stop
  } else {
    // Rows the stopped pass never reached keep the text they came with.
    for (std::size_t i = from; i < to; ++i)
      if (rows[i].originalText.empty()) rows[i].originalText = rows[i].displayText;
  }
  done_ += to - from;
}

}  // namespace regex_analysis::engine
