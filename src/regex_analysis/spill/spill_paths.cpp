/*
 * Builds the names of a result set's rows and index files. Session and node ids pass through one
 * filter into one format, so both paths for the same ids differ only by the index suffix. A
 * rewrite instead derives its names from the existing rows file and a process-wide counter.
 */
#include "regex_analysis/spill/spill_paths.hpp"

#include <atomic>

#include <fmt/format.h>

#include "regex_analysis/spill/launch_prefix.hpp"

namespace regex_analysis::spill {

namespace {

constexpr std::string_view kRowsSuffix = ".jsonl";

std::string rows_name(std::string_view session_id, std::string_view node_id) {
  return fmt::format("tv_{}_{}_{}.jsonl", launch_prefix(), file_component(session_id),
                     file_component(node_id));
}

// Atomic, so that rewrites running at once draw different numbers; the first drawn is 1.
std::atomic<std::uint64_t> g_generation{0};

}  // namespace

// `n-é1` is five bytes and becomes `n__1`. Turning `-` into `_` matters, because `fresh_pair_for`
// takes a trailing dash and digits for its own mark.
std::string file_component(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (char ch : id) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) == 0x80) continue;  // rest of a multi-byte character
    const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                      (c >= 'A' && c <= 'Z') || c == '_';
    out.push_back(keep ? ch : '_');
  }
  return out;
}

std::filesystem::path jsonl_path(const std::filesystem::path& spill_dir,
                                 std::string_view session_id, std::string_view node_id) {
  return spill_dir / rows_name(session_id, node_id);
}

std::filesystem::path index_path(const std::filesystem::path& spill_dir,
                                 std::string_view session_id, std::string_view node_id) {
  return spill_dir / (rows_name(session_id, node_id) + ".idx");
}

std::filesystem::path tmp_sibling(const std::filesystem::path& path) {
  std::filesystem::path out = path;
  out += ".tv-tmp";
  return out;
}

std::pair<std::filesystem::path, std::filesystem::path> fresh_pair_for(
    const std::filesystem::path& rows_file) {
  std::string stem = rows_file.filename().string();
  if (stem.size() > kRowsSuffix.size() && stem.ends_with(kRowsSuffix))
    stem.resize(stem.size() - kRowsSuffix.size());
  // Drop the generation mark of an earlier rewrite ("-" never occurs in the
  // other parts of a spill name).
  if (const auto dash = stem.rfind('-'); dash != std::string::npos) {
    // With the counter at 4, `tv_x-3.jsonl` yields `tv_x-4.jsonl`, so names do not grow with each
    // rewrite; a tail that is not all digits stays.
    const std::string_view tail(stem.data() + dash + 1, stem.size() - dash - 1);
    if (!tail.empty() && tail.find_first_not_of("0123456789") == std::string_view::npos)
      stem.resize(dash);
  }
  const std::uint64_t n = ++g_generation;
  const std::string name = fmt::format("{}-{}{}", stem, n, kRowsSuffix);
  const auto dir = rows_file.parent_path();
  return {dir / name, dir / (name + ".idx")};
}

}  // namespace regex_analysis::spill
