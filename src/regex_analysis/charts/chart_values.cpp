// Capture-reference and sampling rules of the charts.
#include "regex_analysis/charts/chart_values.hpp"

#include "regex_analysis/tables/table_cell.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::charts {

namespace {

const std::string* scoped(const model::ResultLine& row, std::string_view name) {
  // The map is looked up with a std::string key, so a row without scoped captures leaves before
  // one is built.
  if (row.scopedCaptures.empty()) return nullptr;
  auto it = row.scopedCaptures.find(std::string(name));
  return it == row.scopedCaptures.end() ? nullptr : &it->second;
}

// The first non-empty of a list's items, each a scoped capture's name or a
// group number.
std::string_view first_of_list(const model::ResultLine& row, std::string_view inner) {
  // For "a,2" this tries the scoped capture "a" first and then, if that is missing or empty, group
  // 2. An item that is missing, out of range or empty only passes the turn to the next one.
  while (true) {
    auto comma = inner.find(',');
    std::string_view item = util::trim_unicode(inner.substr(0, comma));
    if (const std::string* sc = scoped(row, item); sc && !sc->empty()) return *sc;
    if (auto n = tables::parse_unsigned_decimal(item); n && *n < row.captures.size() && !row.captures[*n].empty()) {
      return row.captures[*n];
    } else if (n && *n == 0 && !row.displayText.empty()) {
      // The searches leave entry 0 empty: capture 0 is the row's text.
      return row.displayText;
    }
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  return {};
}

}  // namespace

CaptureRef decode_capture_ref(std::string_view reference) {
  const std::string_view t = util::trim_unicode(reference);
  std::string_view s = t;
  while (s.starts_with('$')) s.remove_prefix(1);
  // "$0" ends here as well, since its '$' is already gone.
  if (s.empty() || s == "0") return {};
  if (s.starts_with('[') && t.ends_with(']') && s.size() >= 2)
    return {CaptureRef::Kind::list, s.substr(1, s.size() - 2), std::nullopt};
  // `group` stays empty for a name that is no unsigned decimal, and graph_capture_value then has
  // no group to fall back on.
  return {CaptureRef::Kind::name, s, tables::parse_unsigned_decimal(s)};
}

std::string_view graph_capture_value(const model::ResultLine& row, std::string_view reference) {
  const CaptureRef ref = decode_capture_ref(reference);
  switch (ref.kind) {
    case CaptureRef::Kind::display: return row.displayText;
    case CaptureRef::Kind::list: return first_of_list(row, ref.text);
    case CaptureRef::Kind::name: break;
  }
  // Outside a list a scoped capture wins even when it is empty; only first_of_list skips empty
  // ones.
  if (const std::string* sc = scoped(row, ref.text)) return *sc;
  const auto n = ref.group;
  if (!n) return {};
  // With three entries in `captures`, "5" is out of range and gives the display text, as an empty
  // group does, whereas an unknown name such as "foo" gave an empty text above.
  if (*n >= 1 && *n < row.captures.size() && !row.captures[*n].empty()) return row.captures[*n];
  return row.displayText;
}

std::vector<std::reference_wrapper<const model::ResultLine>> graph_sample(
    const std::vector<model::ResultLine>& rows, std::uint64_t limit) {
  const std::uint64_t n = rows.size();
  const std::uint64_t k = graph_sample_count(n, limit);
  std::vector<std::reference_wrapper<const model::ResultLine>> out;
  out.reserve(k);
  // Ten rows thinned to 4 step by 2.5, which keeps positions 0, 2, 5 and 7. The references point
  // into `rows`, so the vector must outlive the sample and must not reallocate meanwhile.
  for (std::uint64_t i = 0; i < k; ++i) out.push_back(std::cref(rows[graph_sample_position(n, limit, i)]));
  return out;
}

}  // namespace regex_analysis::charts
