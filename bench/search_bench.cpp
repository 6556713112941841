// One root file search for the search benchmark: runs `search_file_ripgrep`
// ("ripGrep") or `search_file_ripgrep_pcre2` ("ripGrepPcre2") over a file,
// writes the 1-based numbers of the matching lines to a file (to compare
// with rg and grep) and prints the search time and row count.
//   bench_search <ripGrep|ripGrepPcre2> <log> <pattern> <numbers-out>
#include <chrono>
#include <cstdio>
#include <string>

#include "regex_analysis/rg_search/search_file_ripgrep.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_search <ripGrep|ripGrepPcre2> <log> <pattern> <numbers-out>\n");
    return 2;
  }
  const std::string engine = argv[1];
  auto t0 = std::chrono::steady_clock::now();
  auto r = engine == "ripGrepPcre2" ? regex_analysis::rg_search::search_file_ripgrep_pcre2(argv[2], argv[3])
                                    : regex_analysis::rg_search::search_file_ripgrep(argv[2], argv[3]);
  auto t1 = std::chrono::steady_clock::now();
  if (!r) {
    std::fprintf(stderr, "[bench_search] %s\n", r.error().c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[4], "w");
  if (!out) return 1;
  std::size_t with_captures = 0;
  for (const auto& row : r->first) {
    std::fprintf(out, "%llu\n", static_cast<unsigned long long>(row.lineNumber + 1));
    with_captures += row.captures.size() > 1 && !row.captures[1].empty();
  }
  std::fclose(out);
  std::printf("search_ms=%.1f rows=%zu rows_with_captures=%zu\n",
              std::chrono::duration<double, std::milli>(t1 - t0).count(), r->first.size(), with_captures);
  return 0;
}
