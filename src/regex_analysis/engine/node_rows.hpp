// Where a node's rows go once they are found: through the node's actions
// and templates and its context lines, a piece at a time, into the node's
// store, which keeps them in memory up to the spill threshold and from there
// on streams them to the node's spill pair, so that a large node never holds
// all its finished rows at once. Capture maxima are folded on the way.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/engine/line_transform.hpp"
#include "regex_analysis/engine/row_filters.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/engine/piece_maker.hpp"
#include "regex_analysis/spill/capture_maxima.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "util/side_task.hpp"

namespace regex_analysis::engine {

// The store of one node's finished rows.
class NodeRowStore {
 public:
  NodeRowStore(model::RegexTree& tree, std::string node_id, NodeRunEnv& env);
  void take(Rows rows);
  // Whether the node keeps rows that refer to the log's lines, so that a
  // search can hand it pieces of line rows (`take_lines`).
  bool refers_to_log() const { return log_index_ != nullptr; }
  void take_lines(model::LinePiece piece);
  // Whether `more` rows after those taken so far go to the spill pair.
  bool spills_with(std::uint64_t more) const;
  // Takes rows [from, to) of `rows` without moving them elsewhere first: they
  // are written to the spill pair (started here when need be) and their texts
  // let go. Answers where it stopped: `to`, or the first row not taken when
  // the spill failed; the store then keeps what it has in memory, and the
  // caller hands it the rest with `take`.
  std::size_t write_range(Rows& rows, std::size_t from, std::size_t to);
  std::uint64_t count() const { return count_; }
  // Rows made into the store's form apart from it (on another thread), to
  // be joined to it in order with `take_parts`.
  using Part = MadePiece;
  // Whether `more` rows may come as parts: they stay in memory and keep no
  // reference to the log.
  bool takes_parts(std::uint64_t more) const { return !log_index_ && !spills_with(more); }
  // Rows [from, to) of `rows` as a part; their texts are let go. The part
  // may be one taken before, whose room is used again.
  Part make_part(Rows& rows, std::size_t from, std::size_t to, Part into = {}) const;
  // A part (new or taken before) emptied for rows, keeping its room, and one
  // row more at its end; `line_alias` names the row's scoped capture that
  // holds the text it came with (its line's), if any.
  void start_part(Part& part) const;
  void add_to_part(Part& part, const ResultLine& row, const std::string* line_alias = nullptr) const;
  void take_parts(std::vector<Part>& parts);
  // One part made on a search's thread, in order after the rows taken so
  // far; it goes to the spill pair when the rows are bound there. Its
  // store is left empty, with its room.
  void take_made(Part& part);
  // Puts the rows (or the spill pair) into the node and sets its state.
  // `counted`: its rows join the run's total.
  void finish(bool cancelled, bool counted = true);

 private:
  void start_spill();
  std::size_t write(Rows& rows, std::size_t from, std::size_t to);
  void fall_back(const std::string& error, Rows* rest, std::size_t from);
  void take_stored(model::NodeRows&& rows);
  void keep(const ResultLine& row);

  model::RegexTree& tree_;
  std::string id_;
  NodeRunEnv& env_;
  // A top-level node of a log on disk keeps rows that refer to its lines.
  std::unique_ptr<file_model::source_reader::SourceReader> log_reader_;
  const file_model::line_index::LineIndex* log_index_ = nullptr;
  // Another top-level node of a log on disk: its line index, for the rows'
  // scoped alias of their line, kept as a reference to it.
  const file_model::line_index::LineIndex* alias_index_ = nullptr;
  model::NodeRows kept_;
  std::optional<spill::SpillWriter> writer_;
  spill::CaptureMaxima maxima_;
  std::string failure_;  // the first spill error; the rows stay in memory
  std::uint64_t count_ = 0;
};

// The work a node does on each piece of rows its search found, in order:
// actions and the primary template, the extra templates, the context lines
// (which keep their own text). Copies of one line stay in one piece.
struct NodeRowSteps {
  RowPass& pass;
  const std::string& primary;
  const std::vector<std::string>& extras;
  const ContextSettings* context = nullptr;  // null: no context lines
  TextBuffer* log = nullptr;                 // context from the log, or
  const ContextExpansion* from_parent = nullptr;  // from the parent's rows
  RunMemory* memory = nullptr;                     // what the context lines take
};

class NodeRowFlow final : public PieceMaker {
 public:
  NodeRowFlow(const NodeRowSteps& steps, NodeRowStore& store, const ProgressFn& progress)
      : steps_(steps), store_(store), progress_(progress) {}
  ~NodeRowFlow();
  // `rows` are the next ones found; `total` is how many there are in all,
  // as far as known (for the progress lines).
  void feed(Rows rows, std::uint64_t total);
  // Hands on the rows still gathered; called once the search has ended,
  // before the store finishes.
  void finish();
  // Whether the node keeps its rows as found, so that line pieces of its
  // search go to its store as they are (`feed_lines`).
  bool takes_lines() const;
  void feed_lines(model::LinePiece piece) { store_.take_lines(std::move(piece)); }
  // Whether a search may make the node's rows on its own threads, the flow
  // being its piece maker, and hand them to `feed_made`: rows that run
  // apart and go to the store as the pass leaves them.
  bool makes_pieces() const;
  void start(std::size_t threads) override;
  MadePiece begin(std::size_t thread) override;
  void add(std::size_t thread, Rows& rows, MadePiece& piece) override;
  void end(MadePiece& piece) override;
  // A made piece, in order; `total` as for `feed`. False once a cancel was
  // seen: the pieces taken until then are all passed.
  bool feed_made(MadePiece&& piece, std::uint64_t total);
  // Every piece of `pieces` so, up to a cancel.
  void feed_made(std::vector<MadePiece>&& pieces, std::uint64_t total);
  // What a search found: its made pieces, or else its rows.
  void feed(SearchOutcome&& found, std::uint64_t total) {
    if (!found.made.empty()) feed_made(std::move(found.made), total);
    else feed(std::move(found.rows), total);
  }
  bool cancelled() const { return cancelled_; }

 private:
  static std::size_t piece_end(const Rows& rows, std::size_t from);
  void steps(Rows rows, std::uint64_t total);
  void gather(Rows rows, std::uint64_t total);
  void flush();
  void settle();
  void in_place(Rows rows, std::uint64_t total);
  void transform(Rows& rows, std::size_t from, std::size_t to, std::uint64_t total);
  const NodeRowSteps& steps_;
  NodeRowStore& store_;
  const ProgressFn& progress_;
  std::uint64_t done_ = 0;
  bool cancelled_ = false;
  // Rows of a node whose rows do not depend on each other are gathered
  // until a block is full and then run on all threads at once.
  Rows gathered_;
  Rows spare_;
  // The block the threads run while more rows are gathered, and its rows
  // in the store's form once they are done.
  Rows running_block_;
  std::size_t running_rows_ = 0;
  bool running_stopped_ = false;  // the cancel flag stopped the block (read once it is done)
  std::vector<NodeRowStore::Part> running_made_;
  util::thread_pool::SideTask running_;  // on the CPU pool, or the caller's when it waits
  bool passed_ = false;  // the rows going through the steps had their pass
  // Made pieces the store has taken, kept with their room for the next
  // pieces: a search thread fills one again instead of the caller's thread
  // freeing memory that thread took.
  std::mutex spent_lock_;
  std::vector<MadePiece> spent_;
};

}  // namespace regex_analysis::engine
