#include "regex_analysis/tables/written_columns.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <utility>

#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/rows_stamp.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/text_codes.hpp"
#include "util/fd_io.hpp"
#include "util/unicode_space.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();
// Codes read back per pread.
constexpr std::size_t kReadCodes = std::size_t{1} << 18;


// The number a text is exactly the decimal digits of (no sign, no leading
// zero): a scoped capture's name that "$k" finds, or the rest of "$k".
std::optional<std::uint64_t> canonical_number(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s[0] == '0') || s[0] == '+') return std::nullopt;
  return parse_unsigned_decimal(s);
}

// The unnamed file a column's codes go to; none when the folder takes
// neither an unnamed file nor one removed at once.
util::UniqueFd codes_file(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
  if (util::UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)); fd) return fd;
#endif
  std::string name = (folder / ".written-codes-XXXXXX").string();
  util::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd) ::unlink(name.c_str());
  return fd;
}

// One group's cells on one page: codes local to the page, its texts in
// order of first appearance.
struct PageColumn {
  TextCodes codes;
  std::vector<std::uint32_t> cells;
  bool skipped = false;  // the column was given up: no codes made
  bool chart_differs = false;
};

struct Shared {
  std::filesystem::path folder;
  std::array<std::string, kWrittenGroups> names;  // "0", "1", ... for the scoped captures
  std::array<std::atomic<bool>, kWrittenGroups> dropped{};
};

class ColumnPage final : public spill::TapPage {
 public:
  ColumnPage(const Shared& shared, std::size_t rows) : shared_(shared), expected_(rows) {}

  void add(const ResultLine& row) override {
    std::size_t top = row.captures.empty() ? 0 : row.captures.size() - 1;
    for (const auto& [name, text] : row.scopedCaptures)
      if (const auto g = canonical_number(name)) top = std::max<std::size_t>(top, static_cast<std::size_t>(*g));
    top = std::min(top, kWrittenGroups - 1);
    while (columns_.size() <= top) open_column();
    if (first_display_ == kNoRow && !row.displayText.empty()) first_display_ = rows_;
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      PageColumn& c = columns_[k];
      // The cell as `CellReader("$k")` reads it.
      const std::string* scoped = nullptr;
      if (!row.scopedCaptures.empty())
        if (const auto it = row.scopedCaptures.find(shared_.names[k]); it != row.scopedCaptures.end())
          scoped = &it->second;
      const std::string_view cell = scoped        ? std::string_view(*scoped)
                                    : k == 0      ? std::string_view(row.displayText)
                                    : k < row.captures.size() ? std::string_view(row.captures[k])
                                                              : std::string_view();
      // The charts read "$0" as the display text, and an empty or missing
      // group that no scoped capture names as the display text too.
      if (!c.chart_differs)
        c.chart_differs = k == 0 ? scoped && *scoped != row.displayText
                                 : !scoped && cell.empty() && !row.displayText.empty();
      if (c.skipped) continue;
      if (shared_.dropped[k].load(std::memory_order_relaxed)) {
        c.skipped = true;
        continue;
      }
      c.cells.push_back(code_of(c, cell));
    }
    ++rows_;
  }

  std::size_t rows() const { return rows_; }
  bool display_seen() const { return first_display_ != kNoRow; }
  std::vector<PageColumn>& columns() { return columns_; }

 private:
  // A page has fewer texts than rows, so every text is numbered.
  static std::uint32_t code_of(PageColumn& c, std::string_view text) {
    return *c.codes.code(text, TextCodes::hash(text), kNoRow);
  }

  // A group first met on this page: the rows before had no such cell.
  void open_column() {
    PageColumn& c = columns_.emplace_back();
    c.skipped = shared_.dropped[columns_.size() - 1].load(std::memory_order_relaxed);
    c.chart_differs = first_display_ != kNoRow;
    if (c.skipped) return;
    c.cells.reserve(expected_);
    if (rows_ > 0) c.cells.assign(rows_, code_of(c, {}));
  }

  const Shared& shared_;
  std::size_t expected_;
  std::size_t rows_ = 0;
  std::size_t first_display_ = kNoRow;
  std::vector<PageColumn> columns_;
};

using Extent = WrittenColumns::Extent;

// Appends a run of rows to a column's extents, joining it to the last one
// when both are one code.
void append_extent(std::vector<Extent>& extents, const Extent& e) {
  if (e.rows == 0) return;
  if (e.constant && !extents.empty() && extents.back().constant && extents.back().code == e.code) {
    extents.back().rows += e.rows;
    return;
  }
  extents.push_back(e);
}

// A column as the writing thread keeps it: the texts and extents of all
// pages so far.
struct GlobalColumn {
  TextCodes codes;
  std::vector<Extent> extents;
  std::size_t text_bytes = 0;
  bool given_up = false, lost = false, chart_differs = false;
};

class ColumnTap final : public spill::RowsTap {
 public:
  explicit ColumnTap(const std::filesystem::path& folder) {
    shared_.folder = folder;
    for (std::size_t k = 0; k < kWrittenGroups; ++k) shared_.names[k] = std::to_string(k);
  }

  std::unique_ptr<spill::TapPage> page(std::size_t rows) override {
    return std::make_unique<ColumnPage>(shared_, rows);
  }

  void written(std::unique_ptr<spill::TapPage> tapped) override {
    if (!from_rows_) return;
    auto& page = static_cast<ColumnPage&>(*tapped);
    const std::size_t n = page.rows();
    while (columns_.size() < page.columns().size()) open_column();
    // The page's codes of every column go to the file in one write.
    buffer_.clear();
    placed_.clear();
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      GlobalColumn& g = columns_[k];
      PageColumn* local = k < page.columns().size() ? &page.columns()[k] : nullptr;
      g.chart_differs = g.chart_differs || (local ? local->chart_differs : page.display_seen());
      if (g.given_up) continue;
      if (!local) {
        // No row of the page reaches the group: its cells are all empty.
        const auto code = empty_code(k);
        if (!code) give_up(k);
        else append_extent(g.extents, Extent{n, 0, *code, true});
        continue;
      }
      if (local->skipped) {
        give_up(k);
        continue;
      }
      if (!remap(k, *local)) continue;
      placed_.push_back({k, buffer_.size()});
      buffer_.insert(buffer_.end(), local->cells.begin(), local->cells.end());
    }
    write_page(n);
    rows_ += n;
    display_seen_ = display_seen_ || page.display_seen();
  }

  void unknown(std::uint64_t rows) override {
    from_rows_ = false;
    rows_ += rows;
    columns_.clear();
  }

  std::shared_ptr<const void> result() override {
    auto out = std::make_shared<WrittenColumns>();
    out->rows = rows_;
    out->from_rows = from_rows_;
    out->display_seen = display_seen_;
    if (!from_rows_) return out;
    out->codes = std::move(file_);
    for (auto& g : columns_) {
      WrittenColumns::Column& c = out->columns.emplace_back();
      c.given_up = g.given_up;
      c.lost = g.lost;
      c.chart_differs = g.chart_differs;
      if (g.given_up) continue;
      c.extents = std::move(g.extents);
      c.texts = g.codes.take_texts();
    }
    columns_.clear();
    return out;
  }

 private:
  // The code of the empty text in column `k` (none past its texts).
  std::optional<std::uint32_t> empty_code(std::size_t k) {
    return columns_[k].codes.code({}, TextCodes::hash({}), kMaxWrittenTexts);
  }

  // Turns the page's codes of column `k` into the column's own; false when
  // the column was given up on the way (too many texts, or too many bytes).
  bool remap(std::size_t k, PageColumn& local) {
    GlobalColumn& g = columns_[k];
    remap_.clear();
    const auto& texts = local.codes.texts();
    for (std::uint32_t c = 0; c < texts.size(); ++c) {
      const std::size_t before = g.codes.texts().size();
      const auto code = g.codes.code(texts[c], local.codes.hash_of(c), kMaxWrittenTexts);
      if (!code) {
        give_up(k);
        return false;
      }
      if (g.codes.texts().size() > before && (g.text_bytes += texts[c].size()) > kMaxWrittenTextBytes) {
        give_up(k, true);
        return false;
      }
      remap_.push_back(*code);
    }
    for (auto& c : local.cells) c = remap_[c];
    return true;
  }

  // Writes the codes placed in the buffer and notes where each column's are.
  void write_page(std::size_t n) {
    if (placed_.empty()) return;
    if (!file_ && !file_failed_) {
      file_ = codes_file(shared_.folder);
      file_failed_ = !file_;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(buffer_.data()), buffer_.size() * sizeof(std::uint32_t));
    if (file_failed_ || util::write_all(file_.get(), bytes) != 0) {
      for (const auto& [k, at] : placed_) give_up(k, true);
      return;
    }
    for (const auto& [k, at] : placed_)
      append_extent(columns_[k].extents, Extent{n, end_ + at * sizeof(std::uint32_t), 0, false});
    end_ += bytes.size();
  }

  // A group first met on this page: every row before had it empty.
  void open_column() {
    GlobalColumn& g = columns_.emplace_back();
    g.chart_differs = display_seen_;
    if (rows_ > 0)
      append_extent(g.extents, Extent{rows_, 0, *empty_code(columns_.size() - 1), true});
  }

  // A column of too many texts, or one whose codes cannot be kept (`lost`).
  void give_up(std::size_t k, bool lost = false) {
    GlobalColumn& g = columns_[k];
    g.given_up = true;
    g.lost = g.lost || lost;
    shared_.dropped[k].store(true, std::memory_order_relaxed);
    g.codes = TextCodes();
    std::vector<Extent>().swap(g.extents);
  }

  Shared shared_;
  std::vector<GlobalColumn> columns_;
  std::vector<std::uint32_t> remap_, buffer_;
  std::vector<std::pair<std::size_t, std::size_t>> placed_;  // column, first code in the buffer
  util::UniqueFd file_;
  bool file_failed_ = false;
  std::uint64_t end_ = 0;
  std::uint64_t rows_ = 0;
  bool from_rows_ = true, display_seen_ = false;
};

struct HeldColumns {
  spill::RowsStamp stamp;
  std::shared_ptr<const WrittenColumns> columns;
};

constexpr std::string_view kHeldKey = "written-columns";

// Reads a column's codes, as its extents place them, into `out` (one a
// row); false when the file gives fewer bytes than they name.
bool read_codes(const util::UniqueFd& file, const std::vector<Extent>& extents, std::vector<std::uint32_t>& out) {
  std::uint64_t row = 0;
  for (const Extent& e : extents) {
    if (row + e.rows > out.size()) return false;
    if (e.constant) {
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(row), e.rows, e.code);
    } else {
      char* to = reinterpret_cast<char*>(out.data() + row);
      for (std::uint64_t done = 0; done < e.rows;) {
        const std::uint64_t take = std::min<std::uint64_t>(e.rows - done, kReadCodes);
        const std::size_t bytes = static_cast<std::size_t>(take) * sizeof(std::uint32_t);
        const std::uint64_t offset = e.offset + done * sizeof(std::uint32_t);
        if (util::read_at(file.get(), to + done * sizeof(std::uint32_t), bytes, offset) != static_cast<ssize_t>(bytes))
          return false;
        done += take;
      }
    }
    row += e.rows;
  }
  return row == out.size();
}

std::shared_ptr<TextColumn> uncoded(std::uint64_t rows) {
  auto out = std::make_shared<TextColumn>();
  out->rows = rows;
  return out;
}

}  // namespace

std::unique_ptr<spill::RowsTap> column_tap(const std::filesystem::path& folder) {
  return std::make_unique<ColumnTap>(folder);
}

std::shared_ptr<const TextColumn> WrittenColumns::column(std::uint64_t k, bool chart, std::size_t max_texts) const {
  if (!from_rows || k >= kWrittenGroups) return nullptr;
  auto out = std::make_shared<TextColumn>();
  out->rows = rows;
  if (k >= columns.size()) {
    // No row reaches the group: every table cell is empty, every chart
    // cell the row's display text.
    if (chart && display_seen) return nullptr;
    if (rows > 0) out->texts.emplace_back();
    out->codes.assign(rows, 0);
  } else {
    const Column& c = columns[k];
    if (c.lost || (chart && c.chart_differs)) return nullptr;
    // Given up past its texts, a column is not coded at any limit up to
    // theirs; past that limit this cannot say.
    if (c.given_up) return max_texts <= kMaxWrittenTexts ? uncoded(rows) : nullptr;
    if (c.texts.size() > max_texts) return uncoded(rows);
    out->codes.resize(rows);
    if (!read_codes(codes, c.extents, out->codes)) return nullptr;
    out->texts = c.texts;
  }
  out->by_text.resize(out->texts.size());
  for (std::uint32_t c = 0; c < out->by_text.size(); ++c) out->by_text[c] = c;
  std::sort(out->by_text.begin(), out->by_text.end(),
            [&](std::uint32_t a, std::uint32_t b) { return out->texts[a] < out->texts[b]; });
  out->coded = true;
  return out;
}

std::shared_ptr<const WrittenColumns> reordered_columns(const WrittenColumns& from, std::span<const std::uint64_t> order,
                                                        const std::filesystem::path& folder) {
  if (!from.from_rows || order.size() != from.rows) return nullptr;
  auto out = std::make_shared<WrittenColumns>();
  out->rows = from.rows;
  out->display_seen = from.display_seen;
  std::vector<std::uint32_t> page;
  std::uint64_t end = 0;
  for (std::size_t k = 0; k < from.columns.size(); ++k) {
    const WrittenColumns::Column& old = from.columns[k];
    WrittenColumns::Column& c = out->columns.emplace_back();
    c.given_up = old.given_up;
    c.lost = old.lost;
    c.chart_differs = old.chart_differs;
    if (old.given_up) continue;
    // All the codes (texts beyond any limit are still numbered), then the
    // new order's a page at a time.
    std::vector<std::uint32_t> codes(from.rows);
    if (!read_codes(from.codes, old.extents, codes)) return nullptr;
    if (!out->codes) out->codes = codes_file(folder);
    if (!out->codes) return nullptr;
    std::vector<std::uint32_t> renumber(old.texts.size(), UINT32_MAX);
    for (std::uint64_t at = 0; at < order.size();) {
      const std::uint64_t first = at, last = std::min<std::uint64_t>(order.size(), at + kReadCodes);
      page.clear();
      for (; at < last; ++at) {
        if (order[at] >= from.rows) return nullptr;
        std::uint32_t& to = renumber[codes[order[at]]];
        if (to == UINT32_MAX) {
          to = static_cast<std::uint32_t>(c.texts.size());
          c.texts.push_back(old.texts[codes[order[at]]]);
        }
        page.push_back(to);
      }
      const std::string_view bytes(reinterpret_cast<const char*>(page.data()), page.size() * sizeof(std::uint32_t));
      if (util::write_all(out->codes.get(), bytes) != 0) return nullptr;
      append_extent(c.extents, Extent{last - first, end, 0, false});
      end += bytes.size();
    }
  }
  return out;
}

void hold_written_columns(const DiskResults& spill, std::shared_ptr<const void> tapped) {
  auto columns = std::static_pointer_cast<const WrittenColumns>(std::move(tapped));
  if (!columns || !columns->from_rows || columns->rows != spill.total_rows) return;
  const auto stamp = spill::rows_stamp(spill);
  if (!stamp) return;
  // Records the writer made from rows read back without fault.
  spill::note_records_sound(spill);
  spill.derived.put(kHeldKey, std::make_shared<const HeldColumns>(HeldColumns{*stamp, std::move(columns)}));
}

std::shared_ptr<const WrittenColumns> held_written_columns(const DiskResults& spill) {
  const auto held = std::static_pointer_cast<const HeldColumns>(spill.derived.find(kHeldKey));
  if (!held || held->columns->rows != spill.total_rows) return nullptr;
  const auto stamp = spill::rows_stamp(spill);
  return stamp && *stamp == held->stamp ? held->columns : nullptr;
}

std::optional<std::uint64_t> plain_group(std::string_view capture_ref) {
  std::string_view s = util::trim_unicode(capture_ref);
  while (s.starts_with('$')) s.remove_prefix(1);
  return canonical_number(s);
}

}  // namespace regex_analysis::tables
