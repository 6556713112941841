#include "regex_analysis/rg_search/search_file_ripgrep.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <fmt/format.h>

#include "file_model/regular_file.hpp"
#include "line_search/join_parts.hpp"
#include "line_search/split_search.hpp"
#include "regex_analysis/rg_search/byte_source.hpp"
#include "regex_analysis/rg_search/matchers.hpp"
#include "util/os_error.hpp"

namespace regex_analysis::rg_search {
namespace {

capture_helpers::CaptureSchema schema_of(const LineMatcher& m) {
  capture_helpers::CaptureSchema schema;
  const auto& names = m.capture_names();
  for (std::size_t g = 1; g < names.size(); ++g)
    if (names[g]) schema.entries.push_back({g, *names[g]});
  return schema;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

using MatcherBuild = std::function<std::expected<std::unique_ptr<LineMatcher>, std::string>()>;

// The parts of a split file searched at once, each with its own matcher and
// sink; rows joined in file order and cut at the cap.
MatchingRows run_split(line_search::SplitFile split, std::string_view pattern, LineMatcher& first,
                       const MatcherBuild& build, SearchControl control) {
  const std::size_t n = split.parts.size();
  std::vector<std::unique_ptr<LineMatcher>> matchers(n);
  std::vector<std::unique_ptr<CaptureSink>> sinks(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      auto m = build();
      if (!m) return std::unexpected(fmt::format("Search error: {}", m.error()));
      matchers[i] = std::move(*m);
    }
    LineMatcher& matcher = i == 0 ? first : *matchers[i];
    sinks[i] = std::make_unique<CaptureSink>(std::string(pattern), schema_of(matcher), matcher, control);
    // The part's bytes size its row list as the whole file's do.
    const auto& range = split.parts[i];
    const auto& index = *split.index;
    const std::uint64_t end = range.to < index.size() ? index.offset(range.to)
                                                      : index.offset(range.to - 1) + index.length(range.to - 1);
    if (range.to > range.from) sinks[i]->set_size_hint(end - index.offset(range.from));
  }
  std::vector<model::ResultLine> rows;
  auto done = line_search::run_split(
      split,
      [&](std::size_t i, file_model::line_blocks::LineBlocks& blocks) -> std::expected<void, std::string> {
        CaptureSink& sink = *sinks[i];
        BlockScanner scanner(i == 0 ? first : *matchers[i], sink, split.parts[i].from);
        std::uint64_t scanned = 0;
        while (sink.keep_going()) {
          auto b = blocks.next();
          if (!b) return std::unexpected(fmt::format("Search error: {}", b.error()));
          if (!*b) break;
          std::string_view bytes = (*b)->bytes;
          // These types give line 0 without a UTF-8 byte-order mark.
          if ((*b)->first_line == 0 && bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
          sink.on_block(scanned);
          scanned += bytes.size();
          auto r = scanner.scan(bytes);
          if (!r) return std::unexpected(fmt::format("Search error: {}", r.error()));
          if (!*r) break;
        }
        if (sink.error) return std::unexpected(fmt::format("Search error: {}", *sink.error));
        return {};
      },
      [&](std::size_t) {});
  if (!done) return std::unexpected(done.error());
  std::vector<std::vector<model::ResultLine>> parts(n);
  for (std::size_t i = 0; i < n; ++i) parts[i] = std::move(sinks[i]->rows);
  sinks.clear();
  rows = line_search::join_parts(parts);
  if (control.max_results != 0 && rows.size() > control.max_results) rows.resize(control.max_results);
  const std::uint64_t count = rows.size();
  return std::pair{std::move(rows), count};
}

MatchingRows run(const std::string& path, std::string_view pattern, LineMatcher& matcher, const MatcherBuild& build,
                 SearchControl control, const file_model::line_index::LineIndex* index) {
  auto opened = file_model::regular_file::open_regular(path);
  if (!opened)
    return std::unexpected(fmt::format("Search error: {}", file_model::regular_file::open_error(opened.error(), true)));
  // An indexed file is read through its line blocks, as every other reader
  // of it reads it (one part or many).
  if (index) return run_split(line_search::split_open(std::move(*opened), *index, 0, index->size()), pattern, matcher,
                              build, control);
  const int fd = opened->release();
  struct stat st{};
  std::uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  ByteSource source(fd);
  CaptureSink sink(std::string(pattern), schema_of(matcher), matcher, control);
  sink.set_size_hint(size);
  auto r = search_lines(source, matcher, sink);
  if (!r) return std::unexpected(fmt::format("Search error: {}", r.error()));
  if (sink.error) return std::unexpected(fmt::format("Search error: {}", *sink.error));
  std::uint64_t count = sink.match_count;
  return std::pair{std::move(sink.rows), count};
}

template <class Matcher>
MatchingRows search_with(const std::string& path, std::string_view pattern, SearchControl control,
                         const file_model::line_index::LineIndex* index, const char* invalid) {
  auto matcher = Matcher::build(pattern);
  if (!matcher) return std::unexpected(fmt::format(fmt::runtime(invalid), matcher.error()));
  const MatcherBuild build = [&]() -> std::expected<std::unique_ptr<LineMatcher>, std::string> {
    auto m = Matcher::build(pattern);
    if (!m) return std::unexpected(m.error());
    return std::unique_ptr<LineMatcher>(std::move(*m));
  };
  return run(path, pattern, **matcher, build, control, index);
}

constexpr const char* kInvalidBuiltin = "Invalid regex pattern: {}";
constexpr const char* kInvalidPcre2 = "Invalid PCRE2 pattern: {}";

}  // namespace

MatchingRows search_file_ripgrep(const std::string& path, std::string_view pattern, SearchControl control) {
  return search_with<BuiltinLineMatcher>(path, pattern, control, nullptr, kInvalidBuiltin);
}

MatchingRows search_file_ripgrep_pcre2(const std::string& path, std::string_view pattern, SearchControl control) {
  return search_with<Pcre2LineMatcher>(path, pattern, control, nullptr, kInvalidPcre2);
}

MatchingRows search_file_split(const std::string& path, std::string_view pattern, bool pcre2, SearchControl control,
                               const file_model::line_index::LineIndex& index) {
  if (pcre2) return search_with<Pcre2LineMatcher>(path, pattern, control, &index, kInvalidPcre2);
  return search_with<BuiltinLineMatcher>(path, pattern, control, &index, kInvalidBuiltin);
}

}  // namespace regex_analysis::rg_search
