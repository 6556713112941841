#include "regex_analysis/tables/spilled_sort.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <vector>

#include <fmt/format.h>

#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/spilled_sort_column.hpp"
#include "util/fd_io.hpp"
#include "util/os_error.hpp"
#include "util/unique_fd.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

// Sorted positions copied per page, and per thread of a page.
constexpr std::size_t kPagePositions = 32768;
constexpr std::uint64_t kSliceRows = 2048;

// Where each record starts, and where the one after the last would: the
// records lie one after the other from the index's first offset on, each
// its line and a line feed. Only that first offset is read again.
std::expected<std::vector<std::uint64_t>, std::string> record_starts(const DiskResults& spill,
                                                                     std::vector<std::uint32_t> sizes) {
  if (sizes.empty()) return std::vector<std::uint64_t>{0};
  util::UniqueFd index(::open(spill.index_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!index)
    return std::unexpected(fmt::format("Cannot open index {}: {}", spill.index_file.string(), util::os_error(errno)));
  unsigned char le[8];
  if (util::read_at(index.get(), reinterpret_cast<char*>(le), 8, 0) != 8)
    return std::unexpected(fmt::format("Index read (row {}): {}", 0, "failed to fill whole buffer"));
  std::uint64_t at = 0;
  for (int b = 7; b >= 0; --b) at = (at << 8) | le[b];
  std::vector<std::uint64_t> out(sizes.size() + 1);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    out[i] = at;
    at += std::uint64_t{sizes[i]} + 1;
  }
  out[sizes.size()] = at;
  return out;
}

// One thread's share of a page: the records' bytes, each ending with a line
// feed, and their sizes; the rows parsed from them when they are to be made
// again.
struct Slice {
  std::string text;
  std::vector<std::uint64_t> sizes;
  std::vector<ResultLine> rows;
  std::string error;
};

void read_slice(int rows_fd, const std::vector<std::uint64_t>& starts, const std::uint64_t* positions,
                std::size_t count, bool parse, Slice& out) {
  out.text.clear();
  out.sizes.clear();
  out.rows.clear();
  for (std::size_t k = 0; k < count;) {
    // Positions that follow each other in the file are read at once: a
    // sorted column that keeps (or nearly keeps) the file's order costs a
    // read a run instead of a read a record.
    const std::uint64_t p = positions[k];
    std::uint64_t q = p;
    for (++k; k < count && positions[k] == q + 1; ++k) ++q;
    const std::uint64_t from = starts[p], want = starts[q + 1] - from;
    const std::size_t before = out.text.size();
    out.text.resize(before + static_cast<std::size_t>(want));
    const ssize_t got = util::read_at(rows_fd, out.text.data() + before, static_cast<std::size_t>(want), from);
    const int read_errno = errno;
    // What of the run is there: each record's line, with or without the
    // line feed after it (which the last record may lack, and which is
    // written anew).
    const std::uint64_t there = got < 0 ? 0 : static_cast<std::uint64_t>(got);
    std::size_t kept = before;
    for (std::uint64_t r = p; r <= q; ++r) {
      const std::uint64_t at = starts[r] - from, size = starts[r + 1] - starts[r] - 1;
      if (at + size > there) {
        out.error = fmt::format("JSONL read (row {}): {}", r,
                                got < 0 ? util::os_error(read_errno) : "failed to fill whole buffer");
        return;
      }
      if (parse) {
        std::string_view line(out.text.data() + before + at, static_cast<std::size_t>(size));
        auto body = spill::record_body(line, r);
        auto row = body ? spill::parse_record(*body, r) : std::unexpected(body.error());
        if (!row) {
          out.error = row.error();
          return;
        }
        out.rows.push_back(std::move(*row));
      } else {
        out.text[before + at + size] = '\n';
        out.sizes.push_back(size + 1);
        kept = before + at + size + 1;
      }
    }
    out.text.resize(kept);
  }
}

}  // namespace

std::expected<bool, std::string> sort_spilled_pair(DiskResults& handle, const TableColumnSpec& column,
                                                   bool descending, spill::LaunchLocks& locks,
                                                   const spill::DropOldPair& drop_old,
                                                   std::vector<std::uint64_t>* order_out) {
  const std::uint64_t n = handle.total_rows;
  if (n > UINT32_MAX) return false;
  auto built = spilled_sort_column(handle, column);
  if (!built) return std::unexpected(built.error());
  if (!*built || !(*built)->keys.exact || (*built)->long_record) return false;
  const bool copy = (*built)->canonical;
  std::vector<std::uint64_t> order(n);
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  sort_positions_by_keys(order, (*built)->keys, descending);
  std::vector<std::uint32_t> sizes = std::move((*built)->sizes);
  built->reset();  // the keys go before the starts come

  // A descriptor of its own for each thread of a page: reads through one
  // shared descriptor contend on its count of users.
  std::vector<util::UniqueFd> fds;
  for (std::size_t k = 0; k < split_rows(kPagePositions, kSliceRows).size(); ++k) {
    auto fd = spill::open_rows(handle.rows_file);
    if (!fd) return std::unexpected(fd.error());
    fds.push_back(std::move(*fd));
  }
  auto starts = record_starts(handle, std::move(sizes));
  if (!starts) return std::unexpected(starts.error());
  auto fill = [&](spill::SpillWriter& writer) -> std::expected<void, std::string> {
    std::vector<Slice> slices;
    for (std::size_t at = 0; at < order.size(); at += kPagePositions) {
      const std::size_t end = std::min(order.size(), at + kPagePositions);
      const auto ranges = split_rows(end - at, kSliceRows);
      slices.resize(std::max(slices.size(), ranges.size()));
      for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
        read_slice(fds[part].get(), *starts, order.data() + at + r.from, static_cast<std::size_t>(r.to - r.from), !copy,
                   slices[part]);
      });
      for (std::size_t k = 0; k < ranges.size(); ++k) {
        Slice& s = slices[k];
        if (!s.error.empty()) return std::unexpected(s.error);
        if (copy) {
          if (auto a = writer.append_records(std::move(s.text), std::move(s.sizes)); !a) return a;
          s.text = {};
          s.sizes = {};
        } else {
          for (auto& row : s.rows)
            if (auto a = writer.append(std::move(row)); !a) return a;
        }
      }
    }
    return {};
  };
  auto written = spill::rewrite_results_with(fill, handle, locks, drop_old);
  if (!written) return std::unexpected(written.error());
  if (order_out) *order_out = std::move(order);
  return true;
}

}  // namespace regex_analysis::tables
