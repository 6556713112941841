// Pieces of text written in order or, for the parts of a long list, at once.
#include "regex_analysis/charts/text_pieces.hpp"

#include <algorithm>
#include <cstring>

#include "util/cpu_pool.hpp"
#include "util/run_parts.hpp"

namespace regex_analysis::charts {

namespace {

// Pieces longer than this are copied into the joined buffer on all cores.
constexpr std::size_t kJoinAlone = std::size_t{4} << 20;

}  // namespace

void TextPieces::items(std::size_t n, std::size_t part,
                       const std::function<void(std::string&, std::size_t)>& write) {
  part = std::max<std::size_t>(part, 1);
  if (n <= part) {
    std::string& out = tail();
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out.push_back(',');
      write(out, i);
    }
    return;
  }
  // A few parts per thread, so that a slow part holds no thread up for long.
  const std::size_t parts = std::min((n + part - 1) / part, util::thread_pool::part_threads() * 4);
  std::vector<std::string> written(parts);
  util::thread_pool::parallel_for(*util::thread_pool::cpu_pool(), parts, [&](std::size_t p) {
    const std::size_t lo = n * p / parts, hi = n * (p + 1) / parts;
    std::string& out = written[p];
    for (std::size_t i = lo; i < hi; ++i) {
      if (i) out.push_back(',');
      write(out, i);
    }
  });
  for (auto& w : written) pieces_.push_back(std::move(w));
  pieces_.emplace_back();
}

std::vector<std::uint8_t> TextPieces::join() {
  std::size_t total = 0;
  for (const auto& p : pieces_) total += p.size();
  std::vector<std::uint8_t> out(total);
  std::vector<std::size_t> at(pieces_.size());
  for (std::size_t i = 0, offset = 0; i < pieces_.size(); offset += pieces_[i].size(), ++i) at[i] = offset;
  auto copy = [&](std::size_t i) {
    std::memcpy(out.data() + at[i], pieces_[i].data(), pieces_[i].size());
    std::string().swap(pieces_[i]);
  };
  if (total <= kJoinAlone) {
    for (std::size_t i = 0; i < pieces_.size(); ++i) copy(i);
  } else {
    util::thread_pool::parallel_for(*util::thread_pool::cpu_pool(), pieces_.size(), copy);
  }
  pieces_.assign(1, std::string());
  return out;
}

}  // namespace regex_analysis::charts
