#include "regex_analysis/tables/table_queries.hpp"

#include <set>
#include <type_traits>

#include <utf8proc.h>

#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/spilled_columns.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/table_view.hpp"
#include "regex_analysis/tables/text_column.hpp"
#include "util/text.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

constexpr std::size_t kDistinctLimit = 11;
constexpr std::size_t kHighCardinalityShown = 5;

std::vector<ResultLine> load_or_nothing(const std::filesystem::path& path) {
  auto rows = spill::load_fully(path);
  return rows ? std::move(*rows) : std::vector<ResultLine>{};
}

std::expected<void, std::string> for_each_spilled_row(const DiskResults& spill,
                                                      const spill::RowVisitor& visit) {
  auto fd = spill::open_rows(spill.rows_file);
  if (!fd) return std::unexpected(fd.error());
  return spill::for_each_row(std::move(*fd), visit);
}

// Whether a record's text may hold a string that contains the query: the
// record's strings stand in its text as they are unless it has an escape
// (a backslash), so a record without one, whose text does not contain the
// query, holds no cell that does. Folding case, a record of ASCII alone is
// folded byte by byte (no other letters fold to ASCII); others may hold it.
class RecordPrefilter {
 public:
  RecordPrefilter(std::string_view query, bool case_insensitive)
      : fold_(case_insensitive), query_(case_insensitive ? unicode_lowercase(query) : std::string(query)) {
    for (char c : query_) query_ascii_ = query_ascii_ && static_cast<unsigned char>(c) < 0x80;
  }
  bool may_hold(std::string_view record) {
    if (!fold_) return record.find('\\') != std::string_view::npos || record.find(query_) != std::string_view::npos;
    scratch_.resize(record.size());
    for (std::size_t i = 0; i < record.size(); ++i) {
      const auto c = static_cast<unsigned char>(record[i]);
      if (c >= 0x80 || c == '\\') return true;
      scratch_[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return query_ascii_ && scratch_.find(query_) != std::string::npos;
  }

 private:
  bool fold_;
  bool query_ascii_ = true;
  std::string query_;
  std::string scratch_;
};

// One flag per stored row of a spilled node: whether the row matches. The
// rows file is read on all cores, each part testing its rows with a
// matcher of its own from `make_matcher` (records that cannot hold the
// query, by `RecordPrefilter`, left unparsed where the pair reads soundly);
// a file that does not hold exactly its index's rows is streamed once
// instead.
template <class MakeMatcher>
std::expected<std::vector<std::uint8_t>, std::string> spilled_hits(const DiskResults& spill, std::string_view query,
                                                           bool case_insensitive, MakeMatcher&& make_matcher) {
  const auto parts = spill::record_parts(spill.total_rows, min_range_rows());
  std::vector<decltype(make_matcher())> matchers;
  std::vector<RecordPrefilter> prefilters;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    matchers.push_back(make_matcher());
    prefilters.emplace_back(query, case_insensitive);
  }
  std::vector<std::uint8_t> flags(spill.total_rows);
  auto read = spill::for_each_record_in_parts(
      spill, parts,
      [&](std::size_t part, std::uint64_t at, std::string_view, ResultLine&& row) {
        flags[at] = matchers[part](row) ? 1 : 0;
      },
      [&](std::size_t part, std::uint64_t, std::string_view text) { return !prefilters[part].may_hold(text); });
  if (!read) return std::unexpected(read.error());
  if (*read) return flags;
  std::vector<std::uint8_t> hit;
  auto matches = make_matcher();
  auto streamed = for_each_spilled_row(spill, [&](ResultLine&& row) {
    hit.push_back(matches(row) ? 1 : 0);
    return true;
  });
  if (!streamed) return std::unexpected(streamed.error());
  return hit;
}

// Tests every view position once; a matcher from `make_matcher` sees the
// row. Rows in memory are walked in view order; a spilled node's rows are
// flagged once per stored row, and the flags are read in the handle's view
// order (file order when it has none).
// With `kTextOnly`, rows in memory are read as their line number and
// display text alone.
template <bool kTextOnly = false, class MakeMatcher>
std::expected<std::vector<std::uint64_t>, std::string> search(const RegexNode& node, std::string_view query,
                                                             bool case_insensitive, MakeMatcher&& make_matcher) {
  std::vector<std::uint64_t> out;
  if (!node.spill) {
    auto matches = make_matcher();
    const auto& rows = node.rows();
    std::conditional_t<kTextOnly, model::RowTextReader, model::RowReader> read(rows);
    const auto order = table_view_order(node);
    for (std::uint64_t p = 0; p < order->size(); ++p) {
      const std::uint64_t at = (*order)[p];
      if (at < rows.size() && matches(read(at))) out.push_back(p);
    }
    return out;
  }
  auto flagged = spilled_hits(*node.spill, query, case_insensitive, make_matcher);
  if (!flagged) return std::unexpected(flagged.error());
  const std::vector<std::uint8_t>& hit = *flagged;
  if (!node.spill->view_order) {
    for (std::uint64_t p = 0; p < hit.size(); ++p)
      if (hit[p]) out.push_back(p);
    return out;
  }
  const auto& order = *node.spill->view_order;
  for (std::uint64_t p = 0; p < order.size(); ++p)
    if (order[p] < hit.size() && hit[order[p]]) out.push_back(p);
  return out;
}

class TextMatcher {
 public:
  TextMatcher(std::string_view query, bool case_insensitive)
      : fold_(case_insensitive),
        query_(case_insensitive ? unicode_lowercase(query) : std::string(query)) {}
  bool operator()(std::string_view text) const {
    if (!fold_) return text.find(query_) != std::string_view::npos;
    // A text of ASCII alone folds byte by byte, into a buffer kept between
    // calls.
    scratch_.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80) {
        scratch_ = unicode_lowercase(text);
        break;
      }
      scratch_[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scratch_.find(query_) != std::string::npos;
  }

 private:
  bool fold_;
  std::string query_;
  mutable std::string scratch_;
};

// The table search of rows in memory over the column store, on all cores:
// a column of few texts matches each distinct text once and tests the
// cells' codes; the cells of the others are matched in each part.
std::vector<std::uint64_t> search_columns(const RegexNode& node, std::string_view query, bool case_insensitive) {
  const auto& rows = node.rows();
  struct Column {
    std::shared_ptr<const TextColumn> coded;
    std::vector<std::uint8_t> hits;  // by code
    std::string_view capture_ref;
  };
  std::vector<Column> columns;
  for (const auto& c : node.tableConfig->columns) {
    // A column of many texts is matched cell by cell: coding it for the
    // search would cost more than the matching saves.
    auto held = held_text_column(rows, c.captureRef);
    if (!held && looks_few_texts(rows, c.captureRef)) held = text_column(rows, c.captureRef);
    Column col{std::move(held), {}, c.captureRef};
    if (!col.coded || !col.coded->coded) {
      col.coded.reset();
    } else {
      col.hits.resize(col.coded->texts.size());
      for_each_row_range(split_rows(col.hits.size(), 256), [&](std::size_t, RowRange r) {
        const TextMatcher match(query, case_insensitive);
        for (std::uint64_t k = r.from; k < r.to; ++k) col.hits[k] = match(col.coded->texts[k]);
      });
    }
    columns.push_back(std::move(col));
  }
  // One part's test of a row's cells by storage position.
  struct RowTest {
    const std::vector<Column>& columns;
    TextMatcher match;
    model::LogCursor cursor;  // one read of a row's log bytes for all its cells
    std::vector<StoreCellReader> cells;
    RowTest(const NodeRows& rows, const std::vector<Column>& columns, std::string_view query, bool case_insensitive)
        : columns(columns), match(query, case_insensitive) {
      cells.reserve(columns.size());
      for (const auto& c : columns) cells.emplace_back(rows, c.capture_ref, &cursor);
    }
    bool operator()(std::uint64_t at) {
      // The coded columns first: a row that one of them matches needs no
      // text matched.
      for (const auto& c : columns)
        if (c.coded && c.hits[c.coded->codes[at]]) return true;
      for (std::size_t c = 0; c < columns.size(); ++c)
        if (!columns[c].coded && match(cells[c].read(at))) return true;
      return false;
    }
  };
  const auto order = table_view_order(node);
  const auto ranges = split_rows(order->size());
  std::vector<std::vector<std::uint64_t>> found(ranges.size());
  // Filters keep the rows in storage order; only a sort moves them.
  const auto& view = node.tableConfig->viewState;
  if (!view || !view->sortColumn) {
    for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
      RowTest test(rows, columns, query, case_insensitive);
      for (std::uint64_t p = r.from; p < r.to; ++p)
        if (const std::uint64_t at = (*order)[p]; at < rows.size() && test(at)) found[part].push_back(p);
    });
  } else {
    // A sorted view's rows lie all over the log: they are tested in storage
    // order, each once, and the hits are then read in the view's order.
    // An order of as many positions as rows shows every row (it holds each
    // position once).
    enum : std::uint8_t { kOut, kShown, kHit };
    const bool all_shown = order->size() == rows.size();
    std::vector<std::uint8_t> state(rows.size(), all_shown ? kShown : kOut);
    if (!all_shown)
      for_each_row_range(ranges, [&](std::size_t, RowRange r) {
        for (std::uint64_t p = r.from; p < r.to; ++p)
          if (const std::uint64_t at = (*order)[p]; at < rows.size()) state[at] = kShown;
      });
    for_each_row_range(split_rows(rows.size()), [&](std::size_t, RowRange r) {
      RowTest test(rows, columns, query, case_insensitive);
      for (std::uint64_t at = r.from; at < r.to; ++at)
        if (state[at] == kShown) state[at] = test(at) ? kHit : kOut;
    });
    for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
      for (std::uint64_t p = r.from; p < r.to; ++p)
        if (const std::uint64_t at = (*order)[p]; at < rows.size() && state[at] == kHit) found[part].push_back(p);
    });
  }
  std::vector<std::uint64_t> out;
  for (const auto& f : found) out.insert(out.end(), f.begin(), f.end());
  return out;
}

}  // namespace

namespace {

struct CodePoint {
  utf8proc_int32_t cp;
  std::size_t len;  // bytes; 0 for a byte that is not UTF-8
};

std::vector<CodePoint> decode_all(std::string_view text) {
  std::vector<CodePoint> out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out.push_back({*p, 0});
      ++p;
      --left;
      continue;
    }
    out.push_back({cp, static_cast<std::size_t>(n)});
    p += n;
    left -= n;
  }
  return out;
}

bool is_cased(utf8proc_int32_t cp) {
  const auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT ||
         utf8proc_tolower(cp) != cp || utf8proc_toupper(cp) != cp;
}

bool is_case_ignorable(utf8proc_int32_t cp) {
  const auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME || cat == UTF8PROC_CATEGORY_CF ||
         cat == UTF8PROC_CATEGORY_LM || cat == UTF8PROC_CATEGORY_SK || cp == 0x27 || cp == 0x2E ||
         cp == 0x3A || cp == 0x5E || cp == 0x60 || cp == 0xB7 || cp == 0x2019;
}

// Capital sigma at the end of a word becomes the final form.
bool final_sigma(const std::vector<CodePoint>& cps, std::size_t i) {
  std::size_t j = i;
  bool before = false;
  while (j-- > 0) {
    if (cps[j].len && is_case_ignorable(cps[j].cp)) continue;
    before = cps[j].len && is_cased(cps[j].cp);
    break;
  }
  if (!before) return false;
  for (std::size_t k = i + 1; k < cps.size(); ++k) {
    if (cps[k].len && is_case_ignorable(cps[k].cp)) continue;
    return !(cps[k].len && is_cased(cps[k].cp));
  }
  return true;
}

}  // namespace

std::string unicode_lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    for (char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
  }
  const auto cps = decode_all(text);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const auto [cp, len] = cps[i];
    if (len == 0) {  // not UTF-8: the byte stays as it is
      out.push_back(static_cast<char>(cp));
    } else if (cp == 0x130) {  // capital I with dot above: i and a combining dot
      util::append_utf8(out, U'i');
      util::append_utf8(out, 0x307);
    } else if (cp == 0x3A3) {
      util::append_utf8(out, final_sigma(cps, i) ? 0x3C2 : 0x3C3);
    } else {
      util::append_utf8(out, static_cast<char32_t>(utf8proc_tolower(cp)));
    }
  }
  return out;
}

util::json::Json to_json(const ColumnFilterDistinctSnapshot& snapshot) {
  util::json::Json j = util::json::Json::object();
  j["highCardinality"] = snapshot.highCardinality;
  j["values"] = snapshot.values;
  return j;
}

namespace {

ColumnFilterDistinctSnapshot snapshot_of(const std::set<std::string, std::less<>>& seen) {
  ColumnFilterDistinctSnapshot out;
  out.highCardinality = seen.size() == kDistinctLimit;
  for (const auto& v : seen) {
    if (out.highCardinality && out.values.size() == kHighCardinalityShown) break;
    out.values.push_back(v);
  }
  return out;
}

}  // namespace

std::expected<ColumnFilterDistinctSnapshot, std::string> table_column_distinct_for_filter_ui(
    const RegexNode& node, std::string_view column_header) {
  if (node.resultView != NodeResultView::table)
    return std::unexpected(std::string("Node is not in table result view"));
  if (!node.tableConfig) return std::unexpected(std::string("Node has no table configuration"));
  const TableColumnSpec* column = nullptr;
  for (const auto& c : node.tableConfig->columns)
    if (c.header == column_header) {
      column = &c;
      break;
    }
  if (!column) return std::unexpected("Unknown column '" + std::string(column_header) + "'");

  const CellReader cell(column->captureRef);
  std::set<std::string, std::less<>> seen;  // std::string orders by bytes
  auto add = [&](const ResultLine& row) {
    const std::string_view text = cell.read(row);
    if (!seen.contains(text)) seen.emplace(text);
    return seen.size() < kDistinctLimit;
  };
  if (node.spill) {
    // The first rows of the file decide a column of many texts; the others
    // answer from the column's codes, read on all cores and kept with the
    // handle. Files that give no codes (or an error while making them) are
    // read row by row, as far as the limit needs.
    constexpr std::size_t kProbeRows = 4096;
    if (const auto held = held_spilled_text_column(*node.spill, column->captureRef); held && held->coded) {
      for (std::size_t c = 0; c < held->texts.size() && seen.size() < kDistinctLimit; ++c) seen.emplace(held->texts[c]);
      return snapshot_of(seen);
    }
    std::size_t probed = 0;
    bool more = false;  // the probe stopped before the rows or the limit did
    auto read = for_each_spilled_row(*node.spill, [&](ResultLine&& row) {
      if (!add(row)) return false;
      more = ++probed == kProbeRows;
      return !more;
    });
    if (!read) return std::unexpected(read.error());
    if (more) {
      auto codes = spilled_text_column(*node.spill, column->captureRef);
      if (codes && *codes && (*codes)->coded) {
        for (std::size_t c = 0; c < (*codes)->texts.size() && seen.size() < kDistinctLimit; ++c)
          seen.emplace((*codes)->texts[c]);
      } else {
        seen.clear();
        read = for_each_spilled_row(*node.spill, [&](ResultLine&& row) { return add(row); });
        if (!read) return std::unexpected(read.error());
      }
    }
  } else {
    // A column whose first rows already show the limit answers from them;
    // others answer from the column's codes, numbered in order of first
    // appearance, so that the first codes are the texts the walk would meet.
    const auto& rows = node.rows();
    constexpr std::size_t kProbeRows = 4096;
    model::RowReader read(rows);
    std::size_t at = 0;
    bool open = true;
    for (; at < rows.size() && at < kProbeRows && open; ++at) open = add(read(at));
    if (open && at < rows.size()) {
      if (const auto codes = text_column(rows, column->captureRef); codes->coded) {
        for (std::size_t c = 0; c < codes->texts.size() && seen.size() < kDistinctLimit; ++c)
          seen.emplace(codes->texts[c]);
      } else {
        for (; at < rows.size() && add(read(at)); ++at) {
        }
      }
    }
  }
  return snapshot_of(seen);
}

std::expected<std::vector<std::uint64_t>, std::string> result_text_search_line_indices(
    const RegexNode& node, std::string_view query, bool case_insensitive) {
  if (query.empty() || node.resultView != NodeResultView::text) return std::vector<std::uint64_t>{};
  return search<true>(node, query, case_insensitive, [&] {
    return [match = TextMatcher(query, case_insensitive)](const auto& row) { return match(row.displayText); };
  });
}

std::expected<std::vector<std::uint64_t>, std::string> table_view_text_search_row_indices(
    const RegexNode& node, std::string_view query, bool case_insensitive) {
  if (query.empty() || !node.tableConfig) return std::vector<std::uint64_t>{};
  if (!node.spill) return search_columns(node, query, case_insensitive);
  std::vector<CellReader> cells;
  for (const auto& c : node.tableConfig->columns) cells.emplace_back(c.captureRef);
  return search(node, query, case_insensitive, [&] {
    return [&cells, match = TextMatcher(query, case_insensitive)](const ResultLine& row) {
      for (const auto& cell : cells)
        if (match(cell.read(row))) return true;
      return false;
    };
  });
}

std::vector<ResultLine> parent_results_for_child_search(const RegexNode& parent) {
  if (parent.nodeKind == NodeKind::llmHistory) {
    if (parent.llmHistoryPath) return load_or_nothing(*parent.llmHistoryPath);
    return parent.rows().to_vector();
  }
  if (parent.spill) return load_or_nothing(parent.spill->rows_file);
  const auto& rows = parent.rows();
  const auto order = table_view_order(parent);
  std::vector<ResultLine> out(order->size());
  model::RowReader read(rows);
  for (std::size_t i = 0; i < order->size(); ++i) out[i] = read((*order)[i]);
  return out;
}

}  // namespace regex_analysis::tables
