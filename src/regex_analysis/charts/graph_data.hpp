// The chart-data record that every chart computation answers, one variant per
// kind of chart plus the chart-level error, and its JSON form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/json_reader.hpp"

namespace regex_analysis::charts {

// Allocates as std::allocator does, but leaves the doubles that resize()
// adds as they are, for lists that are sized once and then written in full
// on all cores: each page is first touched by the thread that writes it.
template <class T>
struct UnzeroedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnzeroedAllocator<U>;
  };
  UnzeroedAllocator() = default;
  template <class U>
  UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The coordinates of a line series' points.
using PointList = std::vector<double, UnzeroedAllocator<double>>;

struct LineSeriesData {
  std::string label;
  PointList x;
  PointList y;
  bool operator==(const LineSeriesData&) const = default;
};

struct LineSeries {
  std::vector<LineSeriesData> series;
  std::string x_label;
  bool operator==(const LineSeries&) const = default;
};

struct Histogram {
  std::vector<double> edges;
  std::vector<std::uint64_t> counts;
  double p50 = 0, p95 = 0, p99 = 0;
  std::uint64_t total_count = 0;
  bool operator==(const Histogram&) const = default;
};

struct BarSeriesData {
  std::string label;
  std::vector<double> values;
  bool operator==(const BarSeriesData&) const = default;
};

struct CategoricalBar {
  std::vector<std::string> categories;
  std::vector<BarSeriesData> series;
  bool operator==(const CategoricalBar&) const = default;
};

struct BoxData {
  std::string label;
  double min = 0, q1 = 0, median = 0, q3 = 0, max = 0;
  std::vector<double> outliers;
  bool operator==(const BoxData&) const = default;
};

struct BoxPlot {
  std::vector<BoxData> boxes;
  bool operator==(const BoxPlot&) const = default;
};

struct TimelineEvent {
  double start = 0, end = 0;
  std::string label;
  std::optional<std::string> colorLabel;
  bool operator==(const TimelineEvent&) const = default;
};

struct TimelineLane {
  std::string label;
  std::vector<TimelineEvent> events;
  bool operator==(const TimelineLane&) const = default;
};

struct Timeline {
  std::vector<TimelineLane> lanes;
  double x_min = 0, x_max = 0;
  bool operator==(const Timeline&) const = default;
};

struct Heatmap2D {
  std::vector<double> x_edges;
  std::vector<std::string> x_labels;
  std::vector<double> y_edges;
  std::vector<std::string> y_labels;
  std::vector<std::vector<std::uint64_t>> z;  // one inner list per Y bin or label
  std::string x_label, y_label;
  bool operator==(const Heatmap2D&) const = default;
};

struct GraphError {
  std::string message;
  bool operator==(const GraphError&) const = default;
};

using GraphDataResult =
    std::variant<LineSeries, Histogram, CategoricalBar, BoxPlot, Timeline, Heatmap2D, GraphError>;

inline GraphDataResult graph_error(std::string message) { return GraphError{std::move(message)}; }

// The JSON object: "type" (the variant tag) first, then the variant's keys in
// record order; non-finite numbers are null; an absent colorLabel is left out.
util::json::Json to_json(const GraphDataResult& result);
// The same keys, values and nesting in a JSON value whose objects hold their
// keys sorted, as the agent tools answer.
nlohmann::json to_sorted_json(const GraphDataResult& result);

}  // namespace regex_analysis::charts
