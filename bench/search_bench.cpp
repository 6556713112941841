// One root file search for the search benchmark: runs `search_file_ripgrep`
// ("ripGrep") or `search_file_ripgrep_pcre2` ("ripGrepPcre2") over a file,
// writes the 1-based numbers of the matching lines to a file (to compare
// with rg and grep) and prints the search time and row count.
//   bench_search <ripGrep|ripGrepPcre2> <log> <pattern> <numbers-out>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "regex_analysis/engine/line_file_search.hpp"

namespace rg = regex_analysis::engine;

namespace {

// Writes one number per line; the numbers are only for comparing with the
// other searchers, so their writing should cost next to nothing.
bool write_numbers(const char* path, const auto& numbers) {
  std::FILE* out = std::fopen(path, "w");
  if (!out) return false;
  std::string buf;
  buf.reserve(std::size_t{1} << 16);
  char digits[24];
  for (std::uint64_t n : numbers) {
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    buf.append(digits, end);
    buf.push_back('\n');
    if (buf.size() > (std::size_t{1} << 16) - 32) {
      std::fwrite(buf.data(), 1, buf.size(), out);
      buf.clear();
    }
  }
  std::fwrite(buf.data(), 1, buf.size(), out);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_search <ripGrep|ripGrepPcre2> <log> <pattern> <numbers-out>\n");
    return 2;
  }
  const std::string engine = argv[1];
  auto t0 = std::chrono::steady_clock::now();
  auto r = engine == "ripGrepPcre2" ? rg::search_file_ripgrep_pcre2(argv[2], argv[3]) : rg::search_file_ripgrep(argv[2], argv[3]);
  auto t1 = std::chrono::steady_clock::now();
  if (!r) {
    std::fprintf(stderr, "[bench_search] %s\n", r.error().c_str());
    return 1;
  }
  std::vector<std::uint64_t> numbers;
  numbers.reserve(r->first.size());
  std::size_t with_captures = 0;
  for (const auto& row : r->first) {
    numbers.push_back(row.lineNumber + 1);
    with_captures += row.captures.size() > 1 && !row.captures[1].empty();
  }
  if (!write_numbers(argv[4], numbers)) return 1;
  std::printf("search_ms=%.1f rows=%zu rows_with_captures=%zu\n",
              std::chrono::duration<double, std::milli>(t1 - t0).count(), r->first.size(), with_captures);
  // The rows are left to the system: the application keeps a search's rows
  // for as long as its results are shown, so freeing them one by one is no
  // part of a search and would only lengthen the process time set against
  // rg's.
  std::fflush(stdout);
  std::_Exit(0);
}
