#include "regex_analysis/tables/pattern_filter.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "regex/plain_text.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/text_column.hpp"
#include "util/huge_pages.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

enum Verdict : std::uint8_t { kNo, kYes, kGaveUp };

// A thread's own compiled copy of a filter's pattern: threads that share one
// compiled program share its match cache, behind a lock that each match
// takes. The copy is compiled from the same text with the same options, so
// it matches what the original matches.
regex::Regex own_matcher(const regex::Regex& shared) {
  auto own = regex::Regex::compile(shared.pattern());
  return own ? std::move(*own) : shared;
}

// One filter as the row test applies it: by code for a coded column.
struct Prepared {
  const regex::Regex* pattern = nullptr;
  std::shared_ptr<const TextColumn> column;  // coded, or null
  std::vector<std::uint8_t> verdicts;        // by code
  std::vector<std::string> errors;           // by code, for kGaveUp
  std::string_view capture_ref;
  // For cells matched one by one: the pattern as plain text, or the text
  // that every cell it matches starts with.
  std::optional<regex::PlainText> plain;
  std::string prefix;
};

Prepared prepare(const NodeRows& rows, const PatternFilter& f) {
  Prepared p{f.pattern, nullptr, {}, {}, f.capture_ref};
  if (!f.pattern) return p;
  // A column whose first rows show many texts is matched cell by cell
  // without trying to code it: the try would read every cell for nothing.
  auto column = held_text_column(rows, f.capture_ref);
  if (!column && looks_few_texts(rows, f.capture_ref)) column = text_column(rows, f.capture_ref);
  if (!column || !column->coded) {
    p.plain = regex::plain_text(f.pattern->pattern());
    if (!p.plain) p.prefix = regex::anchored_prefix(f.pattern->pattern());
    return p;
  }
  const std::size_t n = column->texts.size();
  p.verdicts.assign(n, kNo);
  p.errors.resize(n);
  for_each_row_range(split_rows(n, 64), [&](std::size_t, RowRange r) {
    const regex::Regex pattern = own_matcher(*f.pattern);
    for (std::uint64_t c = r.from; c < r.to; ++c) {
      auto matched = pattern.try_is_match(column->texts[c]);
      if (!matched) {
        p.verdicts[c] = kGaveUp;
        p.errors[c] = std::move(matched.error());
      } else if (*matched) {
        p.verdicts[c] = kYes;
      }
    }
  });
  p.column = std::move(column);
  return p;
}

struct PartKept {
  std::vector<std::uint64_t> kept;
  std::optional<std::string> error;
};

}  // namespace

std::optional<CodeMask> pattern_code_mask(const NodeRows& rows, const PatternFilter& filter,
                                          std::shared_ptr<const TextColumn>& column) {
  if (!filter.pattern) return std::nullopt;
  Prepared p = prepare(rows, filter);
  if (!p.column) return std::nullopt;
  CodeMask mask{p.column.get(), std::vector<std::uint8_t>(p.verdicts.size())};
  for (std::size_t c = 0; c < p.verdicts.size(); ++c) {
    if (p.verdicts[c] == kGaveUp) return std::nullopt;
    mask.allowed[c] = p.verdicts[c] == kYes;
  }
  column = std::move(p.column);
  return mask;
}

namespace {

// The positions among `count` (position k being `position_at(k)`) whose
// cells match every filter, in order, found on all cores.
template <class PositionAt>
std::vector<std::uint64_t> matching_positions(std::uint64_t count, PositionAt position_at, const NodeRows& rows,
                                              const std::vector<PatternFilter>& filters, std::string& error) {
  std::vector<Prepared> prepared;
  prepared.reserve(filters.size());
  for (const auto& f : filters) prepared.push_back(prepare(rows, f));

  const auto ranges = split_rows(count);
  std::vector<PartKept> parts(ranges.size());
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    std::vector<StoreCellReader> cells;
    std::vector<std::optional<regex::Regex>> own(prepared.size());
    cells.reserve(prepared.size());
    for (std::size_t f = 0; f < prepared.size(); ++f) {
      cells.emplace_back(rows, prepared[f].capture_ref);
      if (prepared[f].pattern && !prepared[f].column && !prepared[f].plain) own[f] = own_matcher(*prepared[f].pattern);
    }
    PartKept& out = parts[part];
    for (std::uint64_t k = r.from; k < r.to; ++k) {
      const std::uint64_t at = position_at(k);
      bool ok = true;
      for (std::size_t f = 0; f < prepared.size() && ok; ++f) {
        const Prepared& p = prepared[f];
        if (!p.pattern) {
          ok = false;
        } else if (p.column) {
          const std::uint32_t code = p.column->codes[at];
          ok = p.verdicts[code] == kYes;
          if (p.verdicts[code] == kGaveUp && !out.error) out.error = p.errors[code];
        } else if (p.plain) {
          ok = p.plain->matches(cells[f].read(at));
        } else if (const std::string_view cell = cells[f].read(at); !cell.starts_with(p.prefix)) {
          ok = false;
        } else {
          auto matched = own[f]->try_is_match(cell);
          if (!matched && !out.error) out.error = std::move(matched.error());
          ok = matched && *matched;
        }
      }
      if (ok) out.kept.push_back(at);
    }
  });
  std::vector<std::uint64_t> starts(parts.size() + 1);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[k].error && error.empty()) error = std::move(*parts[k].error);
    starts[k + 1] = starts[k] + parts[k].kept.size();
  }
  auto kept = util::huge_pages::zeroed<std::uint64_t>(starts.back());
  run_row_parts(parts.size(), [&](std::size_t k) {
    std::copy(parts[k].kept.begin(), parts[k].kept.end(), kept.begin() + static_cast<std::ptrdiff_t>(starts[k]));
    parts[k].kept = {};
  });
  return kept;
}

}  // namespace

void keep_pattern_matches(std::vector<std::uint64_t>& kept, const NodeRows& rows,
                          const std::vector<PatternFilter>& filters, std::string& error) {
  if (filters.empty() || kept.empty()) return;
  kept = matching_positions(kept.size(), [&](std::uint64_t k) { return kept[k]; }, rows, filters, error);
}

std::vector<std::uint64_t> pattern_matches(const NodeRows& rows, const std::vector<PatternFilter>& filters,
                                           std::string& error) {
  return matching_positions(rows.size(), [](std::uint64_t k) { return k; }, rows, filters, error);
}

}  // namespace regex_analysis::tables
