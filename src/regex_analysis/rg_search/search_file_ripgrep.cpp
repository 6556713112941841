#include "regex_analysis/rg_search/search_file_ripgrep.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "file_model/regular_file.hpp"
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

MatchingRows run(const std::string& path, std::string_view pattern, LineMatcher& matcher, SearchControl control) {
  auto opened = file_model::regular_file::open_regular(path);
  if (!opened) return std::unexpected(fmt::format("Search error: {}", file_model::regular_file::open_error(opened.error(), true)));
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

}  // namespace

MatchingRows search_file_ripgrep(const std::string& path, std::string_view pattern, SearchControl control) {
  auto matcher = BuiltinLineMatcher::build(pattern);
  if (!matcher) return std::unexpected(fmt::format("Invalid regex pattern: {}", matcher.error()));
  return run(path, pattern, **matcher, control);
}

MatchingRows search_file_ripgrep_pcre2(const std::string& path, std::string_view pattern, SearchControl control) {
  auto matcher = Pcre2LineMatcher::build(pattern);
  if (!matcher) return std::unexpected(fmt::format("Invalid PCRE2 pattern: {}", matcher.error()));
  return run(path, pattern, **matcher, control);
}

}  // namespace regex_analysis::rg_search
