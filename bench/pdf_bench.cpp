// A report PDF of one coloured table of N rows (10,000 by default) through
// the report PDF builder, and the same rows as result lines: time, pages,
// bytes and the process's peak memory. Run each size in its own process so
// that its peak is its own. `word` lays out one unbroken word of N bytes
// (100,000 by default) as one result line, `words` the same bytes as words
// of ten letters and a space: the two should take about the same time.
// `wide` lays out a table of N columns (50 by default) over 300 rows of
// short cells, `wide-long` the same with values of 40 characters: the time
// should grow with the cells and their text, not faster; a table wider
// than the page holds is refused at once (its time and text are printed).
// A third argument names a file that the PDF is written to, to look at.
//   bench_pdf table [rows]   bench_pdf lines [rows]   bench_pdf word|words [bytes] [out.pdf]
//   bench_pdf wide|wide-long [columns] [out.pdf]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "bench_clock.hpp"
#include "pdf/font_sets.hpp"
#include "pdf/fonts.hpp"
#include "pdf/paragraph.hpp"
#include "pdf/report_pdf_builder.hpp"

using namespace pdf_builder;

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "table";
  std::size_t rows = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000;
  const auto t0 = std::chrono::steady_clock::now();
  auto fonts = std::make_shared<FontSets>();
  auto b = ReportPdfBuilder::try_new_with_config({}, std::filesystem::path(argv[0]).parent_path().parent_path(), *fonts);
  if (!b) return std::fprintf(stderr, "%s\n", b.error().c_str()), 1;
  if (mode == "table") {
    std::vector<std::vector<std::string>> cells;
    CellColors colours;
    for (std::size_t i = 0; i < rows; ++i) {
      cells.push_back({fmt::format("2026-12-29T00:{:02}:{:02}", i / 60 % 60, i % 60), fmt::format("host-{}", i % 97),
                       fmt::format("request {} took {} ms on path/to/handler.cpp", i, i % 5000)});
      std::vector<CellColorEntry> line(3);
      if (i % 7 == 0) line[1] = std::make_pair(CellColor{255, 255, 255}, CellColor{200, 0, 0});
      colours.push_back(std::move(line));
    }
    b->add_table_colored({"Time", "Host", "Message"}, std::move(cells), {20, 15, 65}, std::move(colours), std::nullopt);
  } else if (mode.starts_with("wide")) {
    if (argc <= 2) rows = 50;
    constexpr std::size_t kWideRows = 300;
    std::vector<std::string> headers;
    for (std::size_t c = 0; c < rows; ++c) headers.push_back(fmt::format("Column {}", c + 1));
    std::vector<std::vector<std::string>> cells(kWideRows);
    for (std::size_t i = 0; i < kWideRows; ++i)
      for (std::size_t c = 0; c < rows; ++c)
        cells[i].push_back(mode == "wide-long" ? fmt::format("v{}-{} request took {} ms on host-7", i, c, i * c % 1000)
                                               : fmt::format("v{}-{}", i, c));
    b->add_table_colored(std::move(headers), std::move(cells), {}, {}, std::nullopt);
  } else if (mode == "word" || mode == "words") {
    if (argc <= 2) rows = 100000;
    std::string text;
    text.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i)
      text += mode == "words" && i % 11 == 10 ? ' ' : static_cast<char>('a' + i % 26);
    b->push_runs_impl({TextRun{std::move(text)}}, 0, 0, 1);
  } else {
    for (std::size_t i = 0; i < rows; ++i)
      b->push_runs_impl({TextRun{fmt::format("2026-12-29T00:00:00 INFO host-{} request {} took {} ms", i % 97, i, i % 5000)}},
                        0, 0, 1);
  }
  auto bytes = std::move(*b).finish();
  if (!bytes && mode.starts_with("wide")) {
    std::printf("%s %zu columns: refused in %.0f ms: %s\n", mode.c_str(), rows, bench::ms_since(t0),
                bytes.error().c_str());
    return 0;
  }
  if (!bytes) return std::fprintf(stderr, "%s\n", bytes.error().c_str()), 1;
  if (argc > 3) std::ofstream(argv[3], std::ios::binary) << *bytes;
  std::size_t pages = 0;
  for (std::size_t at = bytes->find("/Type /Page %"); at != std::string::npos; at = bytes->find("/Type /Page %", at + 1))
    ++pages;
  std::printf("%s %zu %s: %.0f ms, %zu pages, %.1f MB of PDF, peak %ld MB\n", mode.c_str(), rows,
              mode.starts_with("word") ? "bytes" : mode.starts_with("wide") ? "columns" : "rows", bench::ms_since(t0),
              pages, bytes->size() / 1e6, bench::peak_rss_kb() / 1024);
  return 0;
}
