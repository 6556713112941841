// Agent tools that summarise one capture over all rows a node holds in
// memory, in one pass without copying the rows: `get_unique_values` (the
// most frequent values) and `get_numeric_stats` (count, extremes, mean,
// deviation and percentiles of the values read as decimal or hex numbers;
// values that read as infinite or not a number are left out of the figures
// and counted apart).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "mcp/tool_content.hpp"
#include "mcp/tools/capture_ref.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "util/text.hpp"
#include "util/unicode_space.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;

struct StatsArgs {
  std::string node_id;
  std::string capture_ref;
};

std::expected<StatsArgs, std::string> read_stats_args(const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  auto capture = required_text(arguments, "capture_ref");
  if (!capture) return std::unexpected(capture.error());
  return StatsArgs{std::move(*node_id), std::move(*capture)};
}

std::string on_disk_text(const std::string& node_id, std::string_view tool) {
  return fmt::format(
      "Node '{}' results are stored on disk (too large to scan directly). Create a scratch search node under '{}' "
      "with a filter pattern, run it, then call {} on the scratch node instead.",
      node_id, node_id, tool);
}

// Calls `visit(value)` with the capture's value in every row the node
// holds: the reference is resolved once; a value is a view into a row read
// back from the node's store, valid only during its call.
template <class F>
void for_each_value(const model::RegexNode& node, const std::string& reference, F&& visit) {
  const auto resolved = capture_ref::resolve(node.searchPattern, node.extraPatterns, reference);
  for (const auto& row : node.rows()) visit(capture_ref::value_in_row(resolved, row.captures, row.scopedCaptures));
}

// Decides which texts are read as decimal, and so which go on to the hexadecimal reading: "10" is
// ten, while "1e", lacking exponent digits, is refused here and then read as hex 30.
bool is_decimal_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::string_view word = s.substr(i);
  // Accepted so that these words reach the count of non-finite values instead of being passed over
  // as text.
  if (util::iequals_ascii(word, "inf") || util::iequals_ascii(word, "infinity") || util::iequals_ascii(word, "nan"))
    return true;
  // Counts digits on both sides of the point together, so "5." and ".5" pass and "." does not.
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

// A value read as a decimal number, else as a hexadecimal integer after
// any leading "0x" (then "0X") prefixes; nothing for other texts.
std::optional<double> read_number(std::string_view value) {
  const std::string_view text = util::trim_unicode(value);
  if (text.empty()) return std::nullopt;
  if (is_decimal_number(text)) {
    std::string_view body = text;
    // std::from_chars does not accept a leading plus sign.
    if (body.front() == '+') body.remove_prefix(1);
    double out = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), out);
    if (end != body.data() + body.size()) return std::nullopt;
    // On a range error from_chars leaves its output unset, so strtod supplies the limit value:
    // "1e999" becomes infinity and is counted as non-finite, while "1e-999" ends at or near zero.
    // The copy provides the terminating null that strtod needs.
    if (ec == std::errc::result_out_of_range) return std::strtod(std::string(body).c_str(), nullptr);
    return out;
  }
  std::string_view hex = text;
  while (hex.starts_with("0x")) hex.remove_prefix(2);
  while (hex.starts_with("0X")) hex.remove_prefix(2);
  bool negative = false;
  // The sign is looked for after the prefix, so "0x-1F" gives -31. from_chars reads an unsigned
  // magnitude here and would refuse a minus sign.
  if (!hex.empty() && (hex.front() == '+' || hex.front() == '-')) {
    negative = hex.front() == '-';
    hex.remove_prefix(1);
  }
  if (hex.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), magnitude, 16);
  if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
  // Keeps to the range of a signed 64-bit integer, whose negative side reaches one further:
  // "-8000000000000000" is read, the same digits without the sign are not.
  if (negative ? magnitude > kMax + 1 : magnitude > kMax) return std::nullopt;
  return negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
}

// JSON has no infinity or NaN. Although the inputs are finite, their sum, their squares or the
// scaling in round3 can still overflow, and such a figure is then given as null.
Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

}  // namespace

ToolResult get_unique_values(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto args = read_stats_args(arguments);
  if (!args) return std::unexpected(args.error());
  const std::uint64_t limit = count_argument(arguments, "limit").value_or(50);
  return with_node(*state, session_id, args->node_id, [&](model::RegexTree&, model::RegexNode& node) -> ToolResult {
    // Tested before any row is read, so a node on disk is refused instead of being scanned.
    if (node.spill) return std::unexpected(on_disk_text(args->node_id, "get_unique_values"));
    std::unordered_map<std::string, std::uint64_t> counts;
    for_each_value(node, args->capture_ref, [&](std::string_view value) {
      // Rows with an empty value are not counted here but are part of total_rows, so the counts
      // may add up to less than that total.
      if (!value.empty()) ++counts[std::string(value)];
    });
    // The views point at the keys of counts, which must stay unchanged until the values are copied
    // into the answer.
    std::vector<std::pair<std::string_view, std::uint64_t>> ranked(counts.begin(), counts.end());
    // Equal counts keep the order in which the hash map was walked, so no particular order among
    // ties can be relied on.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    Json top = Json::array();
    for (std::size_t i = 0; i < ranked.size() && i < limit; ++i) {
      Json entry = Json::object();
      entry["count"] = ranked[i].second;
      entry["value"] = std::string(ranked[i].first);
      top.push_back(std::move(entry));
    }
    Json answer = Json::object();
    answer["capture_ref"] = args->capture_ref;
    answer["node_id"] = args->node_id;
    answer["session_id"] = session_id;
    // Taken before the list is moved away. It can be smaller than unique_values, which counts all
    // distinct values whatever the limit.
    answer["showing"] = top.size();
    answer["top_values"] = std::move(top);
    answer["total_rows"] = node.rows().size();
    answer["unique_values"] = ranked.size();
    return protocol::json_content(answer);
  });
}

ToolResult get_numeric_stats(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto args = read_stats_args(arguments);
  if (!args) return std::unexpected(args.error());
  return with_node(*state, session_id, args->node_id, [&](model::RegexTree&, model::RegexNode& node) -> ToolResult {
    if (node.spill) return std::unexpected(on_disk_text(args->node_id, "get_numeric_stats"));
    // An infinite or not-a-number value would leave the extremes, the
    // mean and the percentiles without a figure: it is counted apart.
    std::vector<double> numbers;
    std::uint64_t non_finite = 0;
    for_each_value(node, args->capture_ref, [&](std::string_view value) {
      if (auto n = read_number(value)) {
        if (std::isfinite(*n)) numbers.push_back(*n);
        else ++non_finite;
      }
    });
    // Also guards the code below, which divides by the count and reads the first and last element.
    if (numbers.empty()) {
      std::string text = fmt::format(
          "No numeric values found for capture '{}' on node '{}'. Check that the capture contains numeric or hex data.",
          args->capture_ref, args->node_id);
      if (non_finite > 0)
        text += fmt::format(" ({} values that are infinite or not a number were left out.)", non_finite);
      return std::unexpected(std::move(text));
    }
    // The extremes and percentiles are read by position and depend on this order.
    std::sort(numbers.begin(), numbers.end());
    const std::size_t n = numbers.size();
    double sum = 0;
    for (double x : numbers) sum += x;
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    for (double x : numbers) squares += (x - mean) * (x - mean);
    // Divides by n, not n - 1, so this is the population deviation: 2 and 4 give 1, and a single
    // value gives 0.
    const double stddev = std::sqrt(squares / static_cast<double>(n));
    // Picks the nearest element without interpolating. With four values, p50 lands at 1.5, is
    // rounded to 2 and returns the third; with five, p95 lands at 3.8 and returns the last.
    auto percentile = [&](double q) {
      const double at = std::round(q * static_cast<double>(n - 1));
      return numbers[std::min(static_cast<std::size_t>(at), n - 1)];
    };
    Json answer = Json::object();
    answer["capture_ref"] = args->capture_ref;
    answer["count"] = n;
    answer["max"] = finite_or_null(numbers.back());
    answer["mean"] = finite_or_null(round3(mean));
    answer["min"] = finite_or_null(numbers.front());
    answer["node_id"] = args->node_id;
    // Present only when something was left out; count does not include these values.
    if (non_finite > 0) answer["non_finite_left_out"] = non_finite;
    answer["p25"] = finite_or_null(percentile(0.25));
    answer["p50"] = finite_or_null(percentile(0.50));
    answer["p75"] = finite_or_null(percentile(0.75));
    answer["p95"] = finite_or_null(percentile(0.95));
    answer["p99"] = finite_or_null(percentile(0.99));
    answer["session_id"] = session_id;
    answer["stddev"] = finite_or_null(round3(stddev));
    return protocol::json_content(answer);
  });
}

}  // namespace mcp::tools
