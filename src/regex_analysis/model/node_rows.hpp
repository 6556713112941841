// The rows a run leaves in a node, held compactly: one fixed record per row,
// whose texts are either a reference to the row's line in the searched log or
// a slice of the store's own text arena, whose groups are spans into its
// original text, and a side table for the few rows that carry decorations,
// cell styles, scoped captures (slices of the arena, or the row's line in
// the log) or groups that are no part of their text.
// Rows are read back as `ResultLine`s, one at a time or in a loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_model/line_index.hpp"
#include "regex/captures.hpp"
#include "regex_analysis/model/block_vector.hpp"
#include "regex_analysis/model/derived_values.hpp"
#include "regex_analysis/model/log_text.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/model/text_block.hpp"

namespace regex_analysis::model {

// A group's bytes within its row's original text (its display text when it
// has no original text).
struct GroupSpan {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
};

class LinePiece;

// A number no other store of the process has had, telling apart stores
// that one after another lie at the same address: a copy, or a store
// assigned to, takes a new one.
class StoreSerial {
 public:
  StoreSerial() : value_(next()) {}
  StoreSerial(const StoreSerial&) noexcept : value_(next()) {}
  StoreSerial& operator=(const StoreSerial&) {
    value_ = next();
    return *this;
  }
  std::uint64_t value() const { return value_; }

 private:
  static std::uint64_t next();
  std::uint64_t value_;
};

class NodeRows {
 public:
  NodeRows() = default;
  // A store whose line rows read their text from `log`.
  explicit NodeRows(std::shared_ptr<const LogText> log) : log_(std::move(log)) {}
  // A store holding copies of `rows` in its arena.
  static NodeRows of(const std::vector<ResultLine>& rows);

  const std::shared_ptr<const LogText>& log() const { return log_; }
  // Whether the rows that refer to lines of the log still read them (see
  // LogText::check_unchanged); always for a store without a log.
  std::expected<void, std::string> check_log() const {
    if (!log_) return {};
    return log_->check_unchanged();
  }

  // Appends a row that is line `line_number` of the log as the search found
  // it: its text is the line's `length` bytes at `offset` (the line end
  // excluded; read back by the one text rule of a line), both as original
  // and as display text; `groups` are groups 1.. as spans of that text (the
  // row's captures list has one more entry, the empty entry 0). Needs a log.
  void append_line(std::uint64_t line_number, std::uint64_t offset, std::uint32_t length,
                   std::span<const GroupSpan> groups);
  // Appends a copy of any row; its texts go into the arena.
  void append(const ResultLine& row);
  // A scoped capture of a row that holds the text of the row's line in the
  // log, whose bytes lie at `offset` (`length` of them, the line end
  // excluded): the caller vouches that a value of that length under `key`
  // is the line's text (read back by the one text rule of a line).
  struct LineAlias {
    const std::string* key = nullptr;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
  };
  // The same, that capture kept as a reference to the line when the store
  // has a log.
  void append(const ResultLine& row, const LineAlias& alias);
  // Appends a row of a search of the log whose line index is `index`: its
  // original text (or its display text, when the row has no other original)
  // is kept as a reference to line `lineNumber` when it has that line's
  // length; other texts go into the arena. The caller vouches that a text of
  // the line's length is the line's text (rows as the search found them, or
  // their context lines). Needs a log.
  void append_from_log(const ResultLine& row, const file_model::line_index::LineIndex& index);
  // Bytes of each new block of the arena (1 MiB unless set): a store made
  // to be spliced into another wants small blocks.
  void set_block_bytes(std::size_t bytes) { block_bytes_ = bytes; }
  // Gives back the room of the arena's last block that no row uses yet:
  // for a store that takes no more rows for now (a part, a finished node),
  // whose large blocks then cost only what they hold.
  void trim_text() {
    NodeRows& l = last();
    if (!l.blocks_.empty()) l.blocks_.back().trim();
  }
  // Moves the rows of `part`, a store of arena rows only (made by `append`),
  // to the end of this one, in order. A part of many rows is taken whole,
  // as it is, and read where it lies; a small one is copied, and `part` is
  // then left empty, with its room.
  void splice(NodeRows&& part);
  // No rows; the room of the records and side tables is kept for more.
  void clear();
  // Appends the rows of a piece of a search of this store's log, in order.
  void splice(const LinePiece& piece);
  // Room for `rows` rows more in the records; once the first of them is
  // in, the side tables get room for as many rows like it (rows of one
  // store mostly are), so that they grow in few steps.
  void reserve(std::size_t rows) {
    NodeRows& l = last();
    l.records_.reserve(l.records_.size() + rows);
    l.expected_ = rows;
  }

  std::size_t size() const { return more_.empty() ? records_.size() : starts_.back() + more_.back()->records_.size(); }
  bool empty() const { return size() == 0; }
  // Row `i` (one read of the log for a line row).
  ResultLine operator[](std::size_t i) const;
  ResultLine front() const { return (*this)[0]; }
  ResultLine back() const { return (*this)[size() - 1]; }
  // Row `i` into `out`, reusing its storage; `cursor` serves nearby lines.
  void read(std::size_t i, ResultLine& out, LogCursor& cursor) const;
  // Row `i`'s line number, and its display text alone (no groups, no side
  // table), which stays valid until the next read through `cursor` or into
  // `scratch`.
  std::uint64_t line_number(std::size_t i) const {
    if (more_.empty() || i < starts_.front()) return records_[i].line;
    const auto [part, j] = locate(i);
    return part->records_[j].line;
  }
  std::string_view display_text(std::size_t i, LogCursor& cursor, std::string& scratch) const;
  // Row `i`'s numbered group `g` as the read row's `captures[g]` holds it
  // (the display text for 0, empty past its groups), read without the rest
  // of the row; valid as `display_text`'s answer. Nothing for a row with
  // scoped captures, whose cells the caller reads from the whole row.
  std::optional<std::string_view> group_text(std::size_t i, std::size_t g, LogCursor& cursor,
                                             std::string& scratch) const;
  // Row `i`'s groups `groups`, each as `group_text` answers it, into
  // `cells` (as many), its texts read once for all of them; all valid
  // together, as `display_text`'s answer. `whole`, when not null, is set to
  // the text all the cells are slices of, or left empty when they are not
  // of one. False, with `cells` as they were, for a row with scoped
  // captures, or one whose display and original texts both are lines of
  // the log and both needed (a read of one would end the other).
  bool group_texts(std::size_t i, std::span<const std::uint64_t> groups, std::span<std::string_view> cells,
                   LogCursor& cursor, std::string& scratch, std::string_view* whole = nullptr) const;
  std::vector<ResultLine> to_vector() const;

  // Bytes the store holds (records, spans, arena, side table), roughly.
  std::size_t bytes_held() const;

  // Values derived from the rows, for a store that no longer changes (the
  // rows of a node); emptied by `clear`.
  const DerivedValues& derived() const { return derived_; }
  // This store's own number (see StoreSerial); `clear` gives it a new one.
  std::uint64_t serial() const { return serial_.value(); }

  // Reads the rows in order into one row it keeps: the row it answers
  // stays valid until the iterator moves on.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ResultLine;
    using difference_type = std::ptrdiff_t;
    using reference = const ResultLine&;
    using pointer = const ResultLine*;
    const_iterator() = default;
    const_iterator(const NodeRows* rows, std::size_t at) : rows_(rows), at_(at) {}
    const ResultLine& operator*() const;
    const ResultLine* operator->() const { return &**this; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++at_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    const NodeRows* rows_ = nullptr;
    std::size_t at_ = 0;
    struct State {
      LogCursor cursor;
      ResultLine row;
      std::size_t at = SIZE_MAX;
    };
    mutable std::shared_ptr<State> state_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  bool operator==(const NodeRows& other) const;
  bool operator==(const std::vector<ResultLine>& other) const;

 private:
  friend class LinePiece;
  enum Flag : std::uint8_t {
    kDisplayInLog = 1,  // display text is a line of the log, else arena
    kOriginalInLog = 2,
    kSameText = 4,   // original text equals display text (only display kept)
    kExtra = 8,      // the row has an entry in the side table
  };
  struct Record {
    std::uint64_t line = 0;
    std::uint64_t display_at = 0;
    std::uint64_t original_at = 0;
    std::uint32_t display_len = 0;
    std::uint32_t original_len = 0;
    std::uint32_t first_span = 0;
    std::uint16_t captures = 0;  // entries of the captures list
    std::uint8_t flags = 0;
  };
  // A text of the arena: its place and length.
  struct Slice {
    std::uint64_t at = 0;
    std::uint64_t len = 0;
  };
  // One scoped capture: its key (among `keys_`) and its value, a slice of
  // the arena or, with kKeyInLog set in `key`, a line of the log.
  struct Scoped {
    std::uint64_t at = 0;
    std::uint32_t len = 0;
    std::uint32_t key = 0;
  };
  static constexpr std::uint32_t kKeyInLog = std::uint32_t{1} << 31;
  // Colours are rare; a row without them holds no room for them.
  struct Styles {
    std::vector<DecorationRange> decorations;
    std::map<std::string, CaptureCellStyle> captureStyles;
  };
  // What a row holds beyond its record. Scoped captures and groups that are
  // no part of the row's texts are slices of the arena; a value that is
  // part of a text the row already put there (its display or original text,
  // an earlier value) is a slice of that text, so a row's copies of one
  // value cost nothing.
  struct Extra {
    std::unique_ptr<Styles> styles;
    std::uint32_t first_scoped = 0;  // in `scoped_`, in key order
    std::uint32_t scoped = 0;
    bool own_captures = false;       // the groups are slices from `first_capture` of `captures_`
    std::uint64_t first_capture = 0;
    Extra() = default;
    Extra(Extra&&) = default;
    Extra& operator=(Extra&&) = default;
    Extra(const Extra& o)
        : styles(o.styles ? std::make_unique<Styles>(*o.styles) : nullptr), first_scoped(o.first_scoped),
          scoped(o.scoped), own_captures(o.own_captures), first_capture(o.first_capture) {}
    Extra& operator=(const Extra& o) {
      if (this != &o) *this = Extra(o);
      return *this;
    }
  };
  // The texts a row put into the arena so far, where later values of the
  // row are looked for.
  struct RowTexts;

  void add(const ResultLine& row, Record r, const LineAlias* alias = nullptr);
  std::uint64_t put_text(std::string_view text);
  // `text` as a slice of the arena: within one of `seen` or put there.
  Slice slice_of(std::string_view text, RowTexts& seen);
  std::uint32_t key_id(const std::string& key);
  std::string_view arena_text(std::uint64_t at, std::uint32_t len) const;
  std::string_view text(bool in_log, std::uint64_t at, std::uint32_t len, LogCursor& cursor,
                        std::string& scratch) const;
  const Extra* extra_of(std::size_t i) const;
  // The store that holds row i, at or past the first part taken whole, and
  // i within it; and the store rows are appended to.
  std::pair<const NodeRows*, std::size_t> locate(std::size_t i) const;
  NodeRows& last() { return more_.empty() ? *this : *more_.back(); }
  void copy_in(NodeRows&& part);
  void read_scoped(const Extra* e, std::map<std::string, std::string>& out, LogCursor& cursor) const;
  std::string_view scoped_text(const Scoped& s, LogCursor& cursor, std::string& scratch) const {
    return text(s.key & kKeyInLog, s.at, s.len, cursor, scratch);
  }

  std::shared_ptr<const LogText> log_;
  BlockVector<Record> records_;
  BlockVector<GroupSpan> spans_;
  // The arena: blocks of text; a text's place is (block << 32) | offset.
  std::vector<TextBlock> blocks_;
  std::size_t block_bytes_ = std::size_t{1} << 20;
  std::size_t expected_ = 0;  // rows announced by `reserve`, until the first comes
  BlockVector<std::pair<std::size_t, Extra>> extras_;  // by row, ascending
  BlockVector<Scoped> scoped_;
  BlockVector<Slice> captures_;
  // The keys of scoped captures, each once; `last_keys_` are the ids the
  // last row with scoped captures used (rows of one node mostly share them).
  std::vector<std::string> keys_;
  std::vector<std::uint32_t> last_keys_;
  // Parts taken whole, after this store's own rows, each with the index of
  // its first row; rows appended once there are any go to the last one.
  // Each is a store of its own rows only.
  struct Parts {
    std::vector<std::unique_ptr<NodeRows>> list;
    Parts() = default;
    Parts(Parts&&) = default;
    Parts& operator=(Parts&&) = default;
    Parts(const Parts& o) {
      for (const auto& p : o.list) list.push_back(std::make_unique<NodeRows>(*p));
    }
    Parts& operator=(const Parts& o) {
      if (this != &o) *this = Parts(o);
      return *this;
    }
    bool empty() const { return list.empty(); }
    NodeRows* back() const { return list.back().get(); }
  };
  Parts more_;
  std::vector<std::size_t> starts_;
  DerivedValues derived_;
  StoreSerial serial_;
};

// The rows one stretch of a search of the log found, each the line as the
// search found it (its text the line's bytes read by the one text rule, its
// groups spans of that text, no original text): what a searcher fills
// without building a row per line, and a store splices whole. Per entry of
// the captures list it keeps the first of the longest values its rows give,
// as the node's capture maxima fold them (entry 0 is the row's text).
class LinePiece {
 public:
  // Entries of a row's captures list a line row can hold.
  static constexpr std::size_t kMaxEntries = 60'000;
  // Line `line` (counted from 0) of `length` bytes at `offset` (its "\n"
  // excluded), whose text is `text`. Its captures list has `entries`
  // entries (0: none): the empty entry 0, then groups 1.. of `groups`, a
  // match in `text` (needed when `entries` > 1; a group that took no part
  // is empty).
  void add(std::uint64_t line, std::uint64_t offset, std::uint32_t length, std::string_view text,
           std::size_t entries, const regex::Captures* groups);
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // Keeps the first `n` rows; the longest values then no longer hold.
  void truncate(std::size_t n);
  // The longest values, as the captures list of one row (entry 0 the text),
  // or nothing once the piece was cut.
  const std::vector<std::string>* longest() const { return cut_ ? nullptr : &longest_; }

 private:
  friend class NodeRows;
  void offer(std::size_t entry, std::string_view value);
  std::vector<NodeRows::Record> records_;
  std::vector<GroupSpan> spans_;
  std::vector<std::string> longest_;
  std::vector<std::size_t> longest_chars_;
  bool cut_ = false;
};

// Reads rows of one store in a loop without a fresh row per read: the row
// answered stays valid until the next call.
class RowReader {
 public:
  explicit RowReader(const NodeRows& rows) : rows_(rows) {}
  const ResultLine& operator()(std::size_t i) {
    rows_.read(i, row_, cursor_);
    return row_;
  }

 private:
  const NodeRows& rows_;
  ResultLine row_;
  LogCursor cursor_;
};

// Reads only the line numbers and display texts of one store's rows, for
// searches over them: the text answered stays valid until the next call.
class RowTextReader {
 public:
  struct Text {
    std::uint64_t lineNumber = 0;
    std::string_view displayText;
  };
  explicit RowTextReader(const NodeRows& rows) : rows_(rows) {}
  Text operator()(std::size_t i) { return {rows_.line_number(i), rows_.display_text(i, cursor_, scratch_)}; }

 private:
  const NodeRows& rows_;
  LogCursor cursor_;
  std::string scratch_;
};

}  // namespace regex_analysis::model
