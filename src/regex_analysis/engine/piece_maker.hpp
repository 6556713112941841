// Work a node asks of the threads of a search that hands its rows on in
// pieces: each piece's rows made into the node's stored form on the thread
// that found them, so that they are handed on finished and the caller's
// thread only joins them in order.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/spill/capture_maxima.hpp"

namespace regex_analysis::engine {

// One piece's rows in the stored form, with the capture maxima they give.
struct MadePiece {
  model::NodeRows rows;
  spill::CaptureMaxima maxima;
};
// Lists of pieces that grow move their pieces, never copy their rows.
static_assert(std::is_nothrow_move_constructible_v<MadePiece>);

class PieceMaker {
 public:
  virtual ~PieceMaker() = default;
  // On the caller's thread, before any piece: the search runs `threads`
  // threads, numbered from 0.
  virtual void start(std::size_t threads) = 0;
  // On search thread `thread`: the rows one piece found, in order, made;
  // `rows` is left empty (its room may be used again).
  MadePiece make(std::size_t thread, std::vector<model::ResultLine>& rows) {
    MadePiece piece = begin(thread);
    add(thread, rows, piece);
    end(piece);
    return piece;
  }
  // Rows a search thread hands to `add` at once, while their texts are in
  // cache.
  static constexpr std::size_t kRowsAtOnce = 64;
  // The same a few rows at a time, while they are still in cache from
  // their search: a piece begun, the rows found so far added to it (in
  // order, `rows` left empty), then ended once the piece has no more.
  virtual MadePiece begin(std::size_t thread) = 0;
  virtual void add(std::size_t thread, std::vector<model::ResultLine>& rows, MadePiece& piece) = 0;
  virtual void end(MadePiece& piece) = 0;
};

// The piece a search thread is making, its rows added a few at a time.
class PieceUnderWay {
 public:
  PieceUnderWay(PieceMaker& maker, std::size_t thread) : maker_(maker), thread_(thread) {}
  // The rows found so far, added in order; `rows` is left empty.
  void add(std::vector<model::ResultLine>& rows) {
    if (!piece_) piece_ = maker_.begin(thread_);
    maker_.add(thread_, rows, *piece_);
  }
  // The last rows added and the piece ended; the next rows begin another.
  MadePiece finish(std::vector<model::ResultLine>& rows) {
    add(rows);
    maker_.end(*piece_);
    MadePiece done = std::move(*piece_);
    piece_.reset();
    return done;
  }

 private:
  PieceMaker& maker_;
  const std::size_t thread_;
  std::optional<MadePiece> piece_;
};

// Where made pieces go, in file order, on the caller's thread; false stops
// the search.
using MadeSink = std::function<bool(MadePiece&& piece)>;

// What a search hands made pieces to, in place of its row sink.
struct MadeOut {
  PieceMaker& maker;
  const MadeSink& sink;
};

}  // namespace regex_analysis::engine
