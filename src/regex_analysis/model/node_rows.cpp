// Compact records of a node's rows, their text arena and side table, and
// the reading back of rows as `ResultLine`s.
#include "regex_analysis/model/node_rows.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

#include "file_model/line_blocks.hpp"

namespace regex_analysis::model {

namespace {

constexpr std::uint32_t kMaxLen = std::numeric_limits<std::uint32_t>::max();

}  // namespace

NodeRows NodeRows::of(const std::vector<ResultLine>& rows) {
  NodeRows out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.append(r);
  return out;
}

// Stores a text in the arena and returns its place: the block's index in the upper 32 bits, the
// byte position inside that block in the lower 32. Position 10 of the third block gives (2 << 32)
// | 10. An empty text takes no room and answers 0, a place arena_text never looks up because the
// length is 0.
std::uint64_t NodeRows::put_text(std::string_view text) {
  if (text.empty()) return 0;
  // A text never spans two blocks: when the last one lacks room a new block is opened, made larger
  // than block_bytes_ if the text needs it. arena_text relies on this to answer with one view.
  if (blocks_.empty() || blocks_.back().room() < text.size())
    blocks_.emplace_back(std::max(block_bytes_, text.size()));
  TextBlock& b = blocks_.back();
  const std::uint64_t at = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | b.size();
  b.append(text);
  return at;
}

std::string_view NodeRows::arena_text(std::uint64_t at, std::uint32_t len) const {
  if (len == 0) return {};
  return blocks_[static_cast<std::size_t>(at >> 32)].view().substr(at & 0xffffffffu, len);
}

void NodeRows::append_line(std::uint64_t line_number, std::uint64_t offset, std::uint32_t length,
                           std::span<const GroupSpan> groups) {
  // Own rows come before those of the parts in more_, so once there are parts a new row must go to
  // the last part to stay last.
  if (!more_.empty()) return more_.back()->append_line(line_number, offset, length, groups);
  Record r;
  r.line = line_number;
  r.display_at = offset;
  r.display_len = length;
  r.flags = kDisplayInLog | kSameText;
  r.first_span = static_cast<std::uint32_t>(spans_.size());
  // Entry 0 is counted but has no span, so two groups give captures 3, and group g is found at
  // first_span + g - 1.
  r.captures = static_cast<std::uint16_t>(groups.size() + 1);
  spans_.append(groups.data(), groups.size());
  records_.push_back(r);
}

// Only records and spans are copied, as the piece's rows keep their text in the log. With 10 spans
// held here, a record whose first span was 4 in the piece gets 14.
void NodeRows::splice(const LinePiece& piece) {
  if (!more_.empty()) return more_.back()->splice(piece);
  const auto base = static_cast<std::uint32_t>(spans_.size());
  spans_.append(piece.spans_.data(), piece.spans_.size());
  for (Record r : piece.records_) {
    r.first_span += base;
    records_.push_back(r);
  }
}

void LinePiece::add(std::uint64_t line, std::uint64_t offset, std::uint32_t length, std::string_view text,
                    std::size_t entries, const regex::Captures* groups) {
  NodeRows::Record r;
  r.line = line;
  r.display_at = offset;
  r.display_len = length;
  r.flags = NodeRows::kDisplayInLog;
  r.first_span = static_cast<std::uint32_t>(spans_.size());
  r.captures = static_cast<std::uint16_t>(entries);
  if (entries > 0) offer(0, text);
  for (std::size_t g = 1; g < entries; ++g) {
    GroupSpan span;
    if (groups->matched(g)) {
      span.start = static_cast<std::uint32_t>(groups->start(g));
      span.length = static_cast<std::uint32_t>(groups->end(g) - groups->start(g));
    }
    spans_.push_back(span);
    offer(g, text.substr(span.start, span.length));
  }
  records_.push_back(r);
}

// Keeps the longest value offered for an entry, measured in UTF-8 characters; on a tie the earlier
// one stays.
void LinePiece::offer(std::size_t entry, std::string_view value) {
  if (longest_.size() <= entry) {
    longest_.resize(entry + 1);
    longest_chars_.resize(entry + 1, 0);
  }
  // A value of no more bytes than the best has characters cannot win: a
  // character is at least one byte. Only longer ones are counted.
  if (value.size() <= longest_chars_[entry]) return;
  std::size_t chars = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: the two bytes C3 A9 count
  // as one.
  for (unsigned char c : value) chars += (c & 0xC0) != 0x80;
  if (chars > longest_chars_[entry]) {
    longest_chars_[entry] = chars;
    longest_[entry].assign(value);
  }
}

void LinePiece::truncate(std::size_t n) {
  if (n >= records_.size()) return;
  // Spans were added in row order, so the first span of row n marks the end of those still in use,
  // and it has to be read before that record is dropped. The longest values stay as gathered; cut_
  // marks that rows have gone.
  spans_.resize(records_[n].first_span);
  records_.resize(n);
  cut_ = true;
}

void NodeRows::append(const ResultLine& row) { append(row, LineAlias{}); }

void NodeRows::append(const ResultLine& row, const LineAlias& alias) {
  if (!more_.empty()) return more_.back()->append(row, alias);
  Record r;
  r.line = row.lineNumber;
  r.display_at = put_text(row.displayText);
  r.display_len = static_cast<std::uint32_t>(row.displayText.size());
  if (row.originalText == row.displayText) {
    r.flags |= kSameText;
  } else {
    r.original_at = put_text(row.originalText);
    r.original_len = static_cast<std::uint32_t>(row.originalText.size());
  }
  add(row, r, alias.key && log_ ? &alias : nullptr);
}

// Stores a row whose display or original text is a whole line of the log by its place there, and
// other rows through `append`. A line is recognised by its byte length alone, so lineNumber must
// be the row's own line in this index.
void NodeRows::append_from_log(const ResultLine& row, const file_model::line_index::LineIndex& index) {
  if (!more_.empty()) return more_.back()->append_from_log(row, index);
  const std::uint64_t n = row.lineNumber;
  const bool in_log = log_ && n < index.size();
  const std::uint32_t line_len = in_log ? index.length(n) : 0;
  const bool display_is_line =
      in_log && row.displayText.size() == line_len && (row.originalText.empty() || row.originalText == row.displayText);
  const bool original_is_line = in_log && !display_is_line && row.originalText.size() == line_len;
  if (!display_is_line && !original_is_line) {
    append(row);
    return;
  }
  Record r;
  r.line = n;
  if (display_is_line) {
    r.display_at = index.offset(n);
    r.display_len = line_len;
    r.flags = kDisplayInLog | (row.originalText.empty() ? 0 : kSameText);
  } else {
    r.display_at = put_text(row.displayText);
    r.display_len = static_cast<std::uint32_t>(row.displayText.size());
    r.original_at = index.offset(n);
    r.original_len = line_len;
    r.flags = kOriginalInLog;
  }
  add(row, r);
}

// Texts of the row being added that already lie in the arena, so that slice_of can point into
// them. Texts beyond the eighth are not remembered; a later value then misses a chance to share
// and is stored again.
struct NodeRows::RowTexts {
  struct Seen {
    std::uint64_t at;
    std::string_view text;
  };
  Seen items[8];
  std::size_t count = 0;
  void add(std::uint64_t at, std::string_view text) {
    if (text.empty()) return;
    if (count < std::size(items)) items[count++] = {at, text};
  }
};

// Appends a record whose texts are already placed. Captures take the span form if they fit it;
// otherwise, or when there are styles or scoped captures, the row also gets an Extra in the side
// table.
void NodeRows::add(const ResultLine& row, Record r, const LineAlias* alias) {
  const bool fits = row.displayText.size() <= kMaxLen && row.originalText.size() <= kMaxLen;
  // Groups become spans of the original text (the display text for a row
  // without one) when each is part of it; the searches leave entry 0 empty.
  const std::string_view original = row.originalText.empty() ? row.displayText : row.originalText;
  // Entry 0 must be empty for the span form because `read` clears it for such rows. The size
  // checks keep the capture count within 16 bits and the span indexes within 32.
  bool spans = fits && row.captures.size() <= std::numeric_limits<std::uint16_t>::max() &&
               spans_.size() + row.captures.size() < kMaxLen && (row.captures.empty() || row.captures[0].empty());
  const std::size_t first = spans_.size();
  for (std::size_t g = 1; spans && g < row.captures.size(); ++g) {
    // The first occurrence is enough, since only the text has to come back: in the original "a=1
    // b=1" two captures "1" both get start 2 and length 1. An empty capture becomes start 0 and
    // length 0.
    const std::size_t at = row.captures[g].empty() ? 0 : original.find(row.captures[g]);
    if (at == std::string_view::npos) {
      spans = false;
      break;
    }
    spans_.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(row.captures[g].size())});
  }
  if (spans) {
    r.first_span = static_cast<std::uint32_t>(first);
    r.captures = static_cast<std::uint16_t>(row.captures.size());
  } else {
    spans_.truncate(first);
  }
  if (!spans || !row.decorations.empty() || !row.captureStyles.empty() || !row.scopedCaptures.empty()) {
    Extra e;
    if (!row.decorations.empty() || !row.captureStyles.empty())
      e.styles = std::make_unique<Styles>(Styles{row.decorations, row.captureStyles});
    RowTexts seen;
    // Only texts held in the arena are offered, because a Slice made from them is read through
    // arena_text.
    if (!(r.flags & kDisplayInLog)) seen.add(r.display_at, row.displayText);
    if (!(r.flags & (kOriginalInLog | kSameText))) seen.add(r.original_at, row.originalText);
    e.first_scoped = static_cast<std::uint32_t>(scoped_.size());
    e.scoped = static_cast<std::uint32_t>(row.scopedCaptures.size());
    std::size_t k = 0;
    for (const auto& [key, value] : row.scopedCaptures) {
      // A value under the alias key with the alias length is kept as a place in the log. The
      // kKeyInLog bit in its key marks this, and copy_in then leaves the place unshifted.
      const bool in_log = alias && value.size() == alias->length && !value.empty() && key == *alias->key;
      const Slice s = in_log ? Slice{alias->offset, alias->length} : slice_of(value, seen);
      std::uint32_t id;
      // Tries the key last seen at this position before searching. The key itself is compared, so
      // an outdated hint costs a call to key_id but never gives a wrong id.
      if (k < last_keys_.size() && keys_[last_keys_[k]] == key) {
        id = last_keys_[k];
      } else {
        id = key_id(key);
        last_keys_.resize(k + 1);
        last_keys_[k] = id;
      }
      ++k;
      scoped_.push_back({s.at, static_cast<std::uint32_t>(s.len), in_log ? id | kKeyInLog : id});
    }
    if (!spans) {
      e.own_captures = true;
      e.first_capture = captures_.size();
      r.captures = static_cast<std::uint16_t>(std::min<std::size_t>(row.captures.size(), UINT16_MAX));
      for (std::size_t g = 0; g < r.captures; ++g) captures_.push_back(slice_of(row.captures[g], seen));
    }
    r.flags |= kExtra;
    // Uses the index the record is about to get, so this must come before the push below. Rows are
    // added in order, which keeps extras_ sorted by row as extra_of needs.
    extras_.emplace_back(records_.size(), std::move(e));
  }
  records_.push_back(r);
  if (expected_ > 1) {
    // The first of the rows announced: room for the rest like it.
    const std::size_t rest = expected_ - 1;
    // Cleared at once, so the sizing is done for one row only. With 1000 rows announced and three
    // spans in this one, room is made for 2997 more.
    expected_ = 0;
    const std::size_t row_spans = spans_.size() - first;
    if (row_spans) spans_.reserve(spans_.size() + rest * row_spans);
    if (r.flags & kExtra) {
      extras_.reserve(extras_.size() + rest);
      const Extra& e = extras_[extras_.size() - 1].second;
      if (e.scoped) scoped_.reserve(scoped_.size() + rest * e.scoped);
      if (e.own_captures) captures_.reserve(captures_.size() + rest * r.captures);
    }
  }
}

// Looks for the text inside those already stored for the row before storing it anew: "42" within
// "temp=42" held at place 100 gives place 105 and length 2.
NodeRows::Slice NodeRows::slice_of(std::string_view text, RowTexts& seen) {
  if (text.empty()) return {};
  for (std::size_t i = 0; i < seen.count; ++i)
    if (const std::size_t pos = seen.items[i].text.find(text); pos != std::string_view::npos)
      return {seen.items[i].at + pos, text.size()};
  const std::uint64_t at = put_text(text);
  seen.add(at, arena_text(at, static_cast<std::uint32_t>(text.size())));
  return {at, text.size()};
}

// Ids are indexes into keys_, so entries must not be removed or reordered while rows refer to
// them.
std::uint32_t NodeRows::key_id(const std::string& key) {
  for (std::size_t i = keys_.size(); i-- > 0;)
    if (keys_[i] == key) return static_cast<std::uint32_t>(i);
  keys_.push_back(key);
  return static_cast<std::uint32_t>(keys_.size() - 1);
}

namespace {
// A part of at least this many rows is taken whole rather than copied.
constexpr std::size_t kWholePartRows = 64;
}  // namespace

// Appends the rows of `part` and leaves it empty. Small parts are copied; others are kept whole,
// with the index of their first row in starts_.
void NodeRows::splice(NodeRows&& part) {
  if (part.empty()) return;
  if (part.more_.empty() && part.size() < kWholePartRows) return last().copy_in(std::move(part));
  // Taken whole: the part's own rows, then any parts it took.
  NodeRows taken = std::move(part);
  part = NodeRows();
  part.block_bytes_ = taken.block_bytes_;
  // Parts inside the part are taken out and listed beside it, so parts do not nest and locate
  // needs one step. If 200 rows are held here and an inner part began at row 100, it now begins at
  // 300.
  std::vector<std::unique_ptr<NodeRows>> its_parts = std::move(taken.more_.list);
  std::vector<std::size_t> its_starts = std::move(taken.starts_);
  const std::size_t at = size();
  auto adopt = [&](std::unique_ptr<NodeRows> p, std::size_t first) {
    if (p->records_.empty()) return;
    // Log offsets in the part are from now on read from this store's log, so both must refer to
    // the same one.
    p->log_ = log_;
    more_.list.push_back(std::move(p));
    starts_.push_back(first);
  };
  adopt(std::make_unique<NodeRows>(std::move(taken)), at);
  for (std::size_t k = 0; k < its_parts.size(); ++k) adopt(std::move(its_parts[k]), at + its_starts[k]);
}

// Finds the last part starting at or before row i, and the row's index in it. With starts 100 and
// 300, row 299 gives the first part and index 199. `i` must not lie below the first start.
std::pair<const NodeRows*, std::size_t> NodeRows::locate(std::size_t i) const {
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
  return {more_.list[k].get(), i - starts_[k]};
}

// Copies the rows of `part` (a store of its own rows only) to the end of
// this one's own rows.
void NodeRows::copy_in(NodeRows&& part) {
  // Arena places of the part move by the blocks held here already.
  const std::uint64_t shift = static_cast<std::uint64_t>(blocks_.size()) << 32;
  const std::size_t row_base = records_.size();
  const auto span_base = static_cast<std::uint32_t>(spans_.size());
  const auto scoped_base = static_cast<std::uint32_t>(scoped_.size());
  const std::uint64_t capture_base = captures_.size();
  for (std::size_t i = 0; i < part.records_.size(); ++i) {
    Record r = part.records_[i];
    if (!(r.flags & kDisplayInLog)) r.display_at += shift;
    if (!(r.flags & kOriginalInLog)) r.original_at += shift;
    r.first_span += span_base;
    records_.push_back(r);
  }
  for (std::size_t i = 0; i < part.spans_.size(); ++i) spans_.push_back(part.spans_[i]);
  // Blocks are moved whole, so positions inside them hold and only the block index changes: with
  // two blocks here, the part's block 0 becomes block 2.
  for (auto& b : part.blocks_) blocks_.push_back(std::move(b));
  std::vector<std::uint32_t> ids(part.keys_.size());
  for (std::size_t k = 0; k < ids.size(); ++k) ids[k] = key_id(part.keys_[k]);
  for (std::size_t i = 0; i < part.scoped_.size(); ++i) {
    Scoped sc = part.scoped_[i];
    if (!(sc.key & kKeyInLog)) sc.at += shift;
    // Ids count within one store's keys_, so they are translated to this store's ids while the
    // kKeyInLog bit is carried over.
    sc.key = ids[sc.key & ~kKeyInLog] | (sc.key & kKeyInLog);
    scoped_.push_back(sc);
  }
  for (std::size_t i = 0; i < part.captures_.size(); ++i) {
    Slice sl = part.captures_[i];
    sl.at += shift;
    captures_.push_back(sl);
  }
  for (std::size_t i = 0; i < part.extras_.size(); ++i) {
    auto& [row, e] = part.extras_[i];
    e.first_scoped += scoped_base;
    e.first_capture += capture_base;
    extras_.emplace_back(row + row_base, std::move(e));
  }
  part.clear();
}

std::shared_ptr<const void> DerivedValues::find(std::string_view key) const {
  std::lock_guard guard(lock_);
  for (const auto& [k, v] : values_)
    if (k == key) return v;
  return nullptr;
}

void DerivedValues::put(std::string_view key, std::shared_ptr<const void> value) const {
  std::lock_guard guard(lock_);
  for (auto& [k, v] : values_)
    if (k == key) {
      v = std::move(value);
      return;
    }
  values_.emplace_back(std::string(key), std::move(value));
}

void DerivedValues::clear() const {
  std::lock_guard guard(lock_);
  values_.clear();
}

// The copy is made under the other's lock and stored under this one's, never holding both, so two
// objects sharing from each other at once cannot deadlock.
void DerivedValues::share_from(const DerivedValues& other) const {
  if (&other == this) return;
  std::vector<std::pair<std::string, std::shared_ptr<const void>>> values;
  {
    std::lock_guard guard(other.lock_);
    values = other.values_;
  }
  std::lock_guard guard(lock_);
  values_ = std::move(values);
}

std::uint64_t StoreSerial::next() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

void NodeRows::clear() {
  derived_.clear();
  serial_ = StoreSerial();
  more_.list.clear();
  starts_.clear();
  records_.truncate(0);
  spans_.truncate(0);
  blocks_.clear();
  extras_.truncate(0);
  scoped_.truncate(0);
  captures_.truncate(0);
  keys_.clear();
  last_keys_.clear();
  expected_ = 0;
}

// Answers null when row i has no entry, and relies on extras_ rising by row.
const NodeRows::Extra* NodeRows::extra_of(std::size_t i) const {
  // The first extra of a row at or after i, by halving.
  std::size_t lo = 0, hi = extras_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (extras_[mid].first < i) lo = mid + 1;
    else hi = mid;
  }
  return lo < extras_.size() && extras_[lo].first == i ? &extras_[lo].second : nullptr;
}

// Arena text is a view into the store. Log text may lie in the cursor or in `scratch`, so it must
// be used before either is used again. Without a log, log texts read as empty.
std::string_view NodeRows::text(bool in_log, std::uint64_t at, std::uint32_t len, LogCursor& cursor,
                                std::string& scratch) const {
  if (!in_log) return arena_text(at, len);
  if (!log_) return {};
  return file_model::line_blocks::line_text(cursor.bytes(*log_, at, len), scratch);
}

void NodeRows::read(std::size_t i, ResultLine& out, LogCursor& cursor) const {
  if (!more_.empty() && i >= starts_.front()) {
    const auto [part, j] = locate(i);
    return part->read(j, out, cursor);
  }
  const Record& r = records_[i];
  std::string scratch;
  out.lineNumber = r.line;
  // Copied into `out` at once, since reading the original text below may end this view.
  out.displayText.assign(text(r.flags & kDisplayInLog, r.display_at, r.display_len, cursor, scratch));
  if (r.flags & kSameText)
    out.originalText.assign(out.displayText);
  else
    out.originalText.assign(text(r.flags & kOriginalInLog, r.original_at, r.original_len, cursor, scratch));
  const Extra* e = (r.flags & kExtra) ? extra_of(i) : nullptr;
  if (e && e->own_captures) {
    out.captures.resize(r.captures);
    for (std::size_t g = 0; g < r.captures; ++g) {
      const Slice& s = captures_[e->first_capture + g];
      out.captures[g].assign(arena_text(s.at, static_cast<std::uint32_t>(s.len)));
    }
  } else {
    out.captures.resize(r.captures);
    if (r.captures > 0) out.captures[0].clear();
    // Must be the same text that `add` searched, or the spans would cut out other characters.
    const std::string_view original = out.originalText.empty() ? out.displayText : out.originalText;
    for (std::size_t g = 1; g < r.captures; ++g) {
      const GroupSpan s = spans_[r.first_span + g - 1];
      // A log that has become shorter can leave a span past the end. A start beyond it gives an
      // empty capture instead of an exception from substr, which itself cuts the length: with 10
      // bytes, start 8 and length 5 give 2 bytes.
      out.captures[g].assign(s.start <= original.size() ? original.substr(s.start, s.length) : std::string_view());
    }
  }
  if (e && e->styles) {
    out.decorations = e->styles->decorations;
    out.captureStyles = e->styles->captureStyles;
  } else {
    out.decorations.clear();
    out.captureStyles.clear();
  }
  read_scoped(e, out.scopedCaptures, cursor);
}

// A row's scoped captures into `out`; a map that already holds the same
// keys (the last row a reader read) keeps its entries and takes the values.
void NodeRows::read_scoped(const Extra* e, std::map<std::string, std::string>& out, LogCursor& cursor) const {
  const std::size_t n = e ? e->scoped : 0;
  // The scoped entries were stored in map order, so both sides can be walked in step. The size
  // check comes first and keeps k within the row's entries.
  auto same_keys = [&] {
    if (out.size() != n) return false;
    std::size_t k = e ? e->first_scoped : 0;
    for (const auto& entry : out)
      if (entry.first != keys_[scoped_[k++].key & ~kKeyInLog]) return false;
    return true;
  };
  std::string scratch;
  if (!same_keys()) {
    out.clear();
    for (std::size_t k = 0; k < n; ++k) {
      const Scoped& s = scoped_[e->first_scoped + k];
      out.emplace_hint(out.end(), keys_[s.key & ~kKeyInLog], scoped_text(s, cursor, scratch));
    }
    return;
  }
  std::size_t k = n ? e->first_scoped : 0;
  for (auto& entry : out) {
    const Scoped& s = scoped_[k++];
    entry.second.assign(scoped_text(s, cursor, scratch));
  }
}

std::string_view NodeRows::display_text(std::size_t i, LogCursor& cursor, std::string& scratch) const {
  if (!more_.empty() && i >= starts_.front()) {
    const auto [part, j] = locate(i);
    return part->display_text(j, cursor, scratch);
  }
  const Record& r = records_[i];
  return text(r.flags & kDisplayInLog, r.display_at, r.display_len, cursor, scratch);
}

// Answers one capture without building a ResultLine. No value means the row has scoped captures
// and cannot be answered this way; an empty view means the text is empty or the group lies beyond
// the row's captures.
std::optional<std::string_view> NodeRows::group_text(std::size_t i, std::size_t g, LogCursor& cursor,
                                                    std::string& scratch) const {
  if (!more_.empty() && i >= starts_.front()) {
    const auto [part, j] = locate(i);
    return part->group_text(j, g, cursor, scratch);
  }
  const Record& r = records_[i];
  const Extra* e = (r.flags & kExtra) ? extra_of(i) : nullptr;
  if (e && e->scoped) return std::nullopt;
  const auto display = [&] { return text(r.flags & kDisplayInLog, r.display_at, r.display_len, cursor, scratch); };
  if (g == 0) return display();
  if (g >= r.captures) return std::string_view();
  if (e && e->own_captures) {
    const Slice& s = captures_[e->first_capture + g];
    return arena_text(s.at, static_cast<std::uint32_t>(s.len));
  }
  std::string_view base = (r.flags & kSameText)
                              ? display()
                              : text(r.flags & kOriginalInLog, r.original_at, r.original_len, cursor, scratch);
  if (base.empty()) base = display();
  const GroupSpan s = spans_[r.first_span + g - 1];
  return s.start <= base.size() ? base.substr(s.start, s.length) : std::string_view();
}

// Fills cells[k] with the text of groups[k], so `cells` must be at least as long as `groups`. It
// follows group_text but reads a text once at most for all groups. On false, `cells` and `whole`
// are left untouched.
bool NodeRows::group_texts(std::size_t i, std::span<const std::uint64_t> groups, std::span<std::string_view> cells,
                           LogCursor& cursor, std::string& scratch, std::string_view* whole) const {
  if (!more_.empty() && i >= starts_.front()) {
    const auto [part, j] = locate(i);
    return part->group_texts(j, groups, cells, cursor, scratch, whole);
  }
  const Record& r = records_[i];
  const Extra* e = (r.flags & kExtra) ? extra_of(i) : nullptr;
  if (e && e->scoped) return false;
  const bool own = e && e->own_captures;
  bool display_needed = false, group_needed = false;
  for (const std::uint64_t g : groups) {
    display_needed |= g == 0;
    group_needed |= g > 0 && g < r.captures;
  }
  const bool original_needed = group_needed && !own;
  const bool same = (r.flags & kSameText) != 0;
  // Two texts from the log cannot be held together, because the second read through the cursor
  // ends the view of the first.
  if (display_needed && original_needed && !same && (r.flags & kDisplayInLog) && (r.flags & kOriginalInLog))
    return false;
  const auto display_text = [&] { return text(r.flags & kDisplayInLog, r.display_at, r.display_len, cursor, scratch); };
  std::string_view display, base;
  bool display_read = display_needed || (original_needed && same);
  if (display_read) display = display_text();
  if (original_needed) {
    base = same ? display : text(r.flags & kOriginalInLog, r.original_at, r.original_len, cursor, scratch);
    // An empty original reads the display text, as `group_text` does; the
    // original's read then held nothing a later read could end.
    if (base.empty() && !display_read) {
      display = display_text();
      display_read = true;
    }
    if (base.empty()) base = display;
  }
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const std::uint64_t g = groups[k];
    if (g == 0) {
      cells[k] = display;
    } else if (g >= r.captures) {
      cells[k] = std::string_view();
    } else if (own) {
      const Slice& s = captures_[e->first_capture + g];
      cells[k] = arena_text(s.at, static_cast<std::uint32_t>(s.len));
    } else {
      const GroupSpan s = spans_[r.first_span + g - 1];
      cells[k] = s.start <= base.size() ? base.substr(s.start, s.length) : std::string_view();
    }
  }
  // Own groups lie anywhere in the arena; the others in the one text read,
  // unless both texts were read.
  if (whole) {
    const bool one_text = !(own && group_needed) && !(original_needed && display_needed && base.data() != display.data());
    *whole = !one_text ? std::string_view() : original_needed ? base : display;
  }
  return true;
}

// Starts a new cursor on each call, so nothing read ahead is reused; to_vector and the iterator
// keep one cursor across rows.
ResultLine NodeRows::operator[](std::size_t i) const {
  ResultLine out;
  LogCursor cursor;
  read(i, out, cursor);
  return out;
}

std::vector<ResultLine> NodeRows::to_vector() const {
  std::vector<ResultLine> out(size());
  LogCursor cursor;
  for (std::size_t i = 0; i < size(); ++i) read(i, out[i], cursor);
  return out;
}

std::size_t NodeRows::bytes_held() const {
  std::size_t n = records_.capacity_bytes() + spans_.capacity_bytes();
  for (const auto& b : blocks_) n += b.capacity();
  n += scoped_.capacity_bytes() + captures_.capacity_bytes();
  for (std::size_t i = 0; i < extras_.size(); ++i)
    if (const auto& e = extras_[i].second; e.styles)
      n += sizeof(Styles) + e.styles->decorations.capacity() * sizeof(DecorationRange);
  for (const auto& part : more_.list) n += part->bytes_held();
  return n + extras_.capacity_bytes();
}

// The row is read on the first dereference at a position and kept in state_. The reference is to
// that one row object, so a dereference at another position overwrites it.
const ResultLine& NodeRows::const_iterator::operator*() const {
  if (!state_) state_ = std::make_shared<State>();
  if (state_->at != at_) {
    rows_->read(at_, state_->row, state_->cursor);
    state_->at = at_;
  }
  return state_->row;
}

// Compares the rows as read back, not the records, as the same text may lie in the log for one
// store and in the arena for the other.
bool NodeRows::operator==(const NodeRows& other) const {
  if (size() != other.size()) return false;
  RowReader a(*this), b(other);
  for (std::size_t i = 0; i < size(); ++i)
    if (a(i) != b(i)) return false;
  return true;
}

bool NodeRows::operator==(const std::vector<ResultLine>& other) const {
  if (size() != other.size()) return false;
  RowReader a(*this);
  for (std::size_t i = 0; i < size(); ++i)
    if (a(i) != other[i]) return false;
  return true;
}

}  // namespace regex_analysis::model
