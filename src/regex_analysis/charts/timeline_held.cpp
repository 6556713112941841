// The timeline over the columns of rows held in memory, in two passes on
// all cores: each part counts its events per lane and finds its range and
// the lanes' first events; then each part writes its events into their
// lanes at the places the counts of the parts before it leave.
#include <algorithm>
#include <limits>

#include "regex_analysis/charts/chart_columns.hpp"
#include "regex_analysis/charts/held_charts.hpp"

namespace regex_analysis::charts {

namespace {

constexpr double kMax = std::numeric_limits<double>::max();

struct PartEvents {
  std::vector<std::uint64_t> counts;  // by lane code
  double lo = kMax, hi = -kMax;
};

}  // namespace

std::optional<GraphDataResult> held_timeline(const HeldRows& held, const model::GraphConfig& config) {
  const SampledRows s(held, config.sampleLimit.value_or(0));
  const auto lanes = config.laneAxis ? chart_text_column(s.rows, config.laneAxis->captureRef) : nullptr;
  const auto colors = config.colorAxis ? chart_text_column(s.rows, config.colorAxis->captureRef) : nullptr;
  if ((lanes && !lanes->coded) || (colors && !colors->coded)) return std::nullopt;
  const auto starts = number_column(s.rows, config.xAxis->captureRef);
  const auto ends = number_column(s.rows, config.endAxis->captureRef);
  const double* sv = starts->values.data();
  const double* ev = ends->values.data();
  const std::uint32_t* lc = lanes ? lanes->codes.data() : nullptr;
  const std::uint32_t* cc = colors ? colors->codes.data() : nullptr;
  const std::uint64_t lane_codes = lanes ? lanes->texts.size() : 1;

  const auto ranges = tables::split_rows(s.count);
  std::vector<PartEvents> parts(ranges.size());
  std::vector<FirstSeen> seen;
  for (const auto& r : ranges) seen.emplace_back(lane_codes, r.to - r.from);
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    PartEvents f;
    f.counts.assign(lane_codes, 0);
    FirstSeen& first = seen[part];
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = s.at(i);
      if (p == SampledRows::kNone || !is_number(sv[p]) || !is_number(ev[p])) continue;
      const std::uint32_t lane = lc ? lc[p] : 0;
      first.take(lane, i);
      ++f.counts[lane];
      if (sv[p] < f.lo) f.lo = sv[p];
      if (ev[p] > f.hi) f.hi = ev[p];
    }
    parts[part] = std::move(f);
  });

  Timeline t;
  double lo = kMax, hi = -kMax;
  for (const auto& f : parts) {
    if (f.lo < lo) lo = f.lo;
    if (f.hi > hi) hi = f.hi;
  }
  t.x_min = lo == kMax ? 0.0 : lo;
  t.x_max = hi == -kMax ? 0.0 : hi;
  // Each lane's events, and where each part's events of it begin.
  const auto order = join_first_seen(seen, lane_codes);
  std::vector<std::uint32_t> lane_at(lane_codes, 0);
  std::vector<std::uint64_t> sizes;
  for (std::uint32_t l = 0; l < order.size(); ++l) {
    const std::uint32_t code = order[l].code;
    lane_at[code] = l;
    std::uint64_t total = 0;
    for (auto& f : parts) {
      const std::uint64_t c = f.counts[code];
      f.counts[code] = total;
      total += c;
    }
    t.lanes.push_back({lanes ? lanes->texts[code] : std::string("Events"), {}});
    sizes.push_back(total);
  }
  // The events are made (and their pages first touched) a lane per thread.
  tables::run_row_parts(std::max<std::size_t>(1, t.lanes.size()), [&](std::size_t l) {
    if (l < t.lanes.size()) t.lanes[l].events.resize(sizes[l]);
  });
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    std::vector<std::uint64_t>& next = parts[part].counts;
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = s.at(i);
      if (p == SampledRows::kNone || !is_number(sv[p]) || !is_number(ev[p])) continue;
      const std::uint32_t lane = lc ? lc[p] : 0;
      TimelineEvent& e = t.lanes[lane_at[lane]].events[next[lane]++];
      e.start = sv[p];
      e.end = ev[p];
      if (cc) {
        e.label = colors->texts[cc[p]];
        e.colorLabel = e.label;
      }
    }
  });
  return t;
}

}  // namespace regex_analysis::charts
