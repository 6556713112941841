// The value rules of every chart: reading a number out of a capture text,
// resolving an axis's capture reference against a row, and thinning a row
// count to a sample limit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "regex_analysis/expressions/graph_parse.hpp"
#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::charts {

// Numbers are read by the one rule of the engine, the actions and the charts.
using expressions::graph_parse_f64;

// An axis reference decoded, with what it reads of a row left to the
// reader: the display text ("", "$" and "0", the leading '$' marks
// dropped), a bracketed list "[a,b]", or a name, which names a scoped
// capture first and, where it is an unsigned decimal, capture group
// `group` after. `text` (the list between its brackets, or the name) is a
// view into the reference.
struct CaptureRef {
  enum class Kind { display, list, name };
  Kind kind = Kind::display;
  std::string_view text;
  std::optional<std::uint64_t> group;
};
CaptureRef decode_capture_ref(std::string_view reference);

// The text an axis reference names in a row: "$n"/"n" a capture group, a
// name a scoped capture, "[a,b]" the first non-empty of a list, "", "$" and
// "0" the display text. A view into the row, or an empty text.
std::string_view graph_capture_value(const model::ResultLine& row, std::string_view reference);

// The position of the i-th sampled row among n rows thinned to `limit`
// (0 or limit >= n: every row, so i itself).
inline std::uint64_t graph_sample_position(std::uint64_t n, std::uint64_t limit, std::uint64_t i) {
  if (limit == 0 || limit >= n) return i;
  return static_cast<std::uint64_t>((static_cast<double>(n) / static_cast<double>(limit)) *
                                    static_cast<double>(i));
}

// Number of rows left after thinning n rows to `limit`.
inline std::uint64_t graph_sample_count(std::uint64_t n, std::uint64_t limit) {
  return (limit == 0 || limit >= n) ? n : limit;
}

// The rows kept by thinning to `limit`, in row order, without copies.
std::vector<std::reference_wrapper<const model::ResultLine>> graph_sample(
    const std::vector<model::ResultLine>& rows, std::uint64_t limit);

// Orders doubles by the IEEE 754 total order (-NaN, -inf, ..., -0, +0, ...,
// +inf, +NaN).
inline bool total_order_less(double a, double b) {
  auto key = [](double v) {
    std::uint64_t u;
    static_assert(sizeof u == sizeof v);
    __builtin_memcpy(&u, &v, sizeof u);
    return (u >> 63) ? ~u : (u | (std::uint64_t{1} << 63));
  };
  return key(a) < key(b);
}

}  // namespace regex_analysis::charts
