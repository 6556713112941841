// JSON form of the chart-data record.
#include "regex_analysis/charts/graph_data.hpp"

#include <cmath>

namespace regex_analysis::charts {

namespace {

using util::json::Json;

Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

template <class List>
Json numbers(const List& vs) {
  Json a = Json::array();
  auto& items = a.get_ref<Json::array_t&>();
  items.reserve(vs.size());
  for (double v : vs) items.push_back(number(v));
  return a;
}

Json counts(const std::vector<std::uint64_t>& vs) {
  Json a = Json::array();
  for (auto v : vs) a.push_back(v);
  return a;
}

Json texts(const std::vector<std::string>& vs) {
  Json a = Json::array();
  for (const auto& v : vs) a.push_back(v);
  return a;
}

Json tagged(const char* tag) {
  Json o = Json::object();
  o["type"] = tag;
  return o;
}

Json body(const LineSeries& v) {
  Json o = tagged("lineSeries");
  Json series = Json::array();
  for (const auto& s : v.series) {
    Json e = Json::object();
    e["label"] = s.label;
    e["x"] = numbers(s.x);
    e["y"] = numbers(s.y);
    series.push_back(std::move(e));
  }
  o["series"] = std::move(series);
  o["x_label"] = v.x_label;
  return o;
}

Json body(const Histogram& v) {
  Json o = tagged("histogram");
  o["edges"] = numbers(v.edges);
  o["counts"] = counts(v.counts);
  o["p50"] = number(v.p50);
  o["p95"] = number(v.p95);
  o["p99"] = number(v.p99);
  o["total_count"] = v.total_count;
  return o;
}

Json body(const CategoricalBar& v) {
  Json o = tagged("categoricalBar");
  o["categories"] = texts(v.categories);
  Json series = Json::array();
  for (const auto& s : v.series) {
    Json e = Json::object();
    e["label"] = s.label;
    e["values"] = numbers(s.values);
    series.push_back(std::move(e));
  }
  o["series"] = std::move(series);
  return o;
}

Json body(const BoxPlot& v) {
  Json o = tagged("boxPlot");
  Json boxes = Json::array();
  for (const auto& b : v.boxes) {
    Json e = Json::object();
    e["label"] = b.label;
    e["min"] = number(b.min);
    e["q1"] = number(b.q1);
    e["median"] = number(b.median);
    e["q3"] = number(b.q3);
    e["max"] = number(b.max);
    e["outliers"] = numbers(b.outliers);
    boxes.push_back(std::move(e));
  }
  o["boxes"] = std::move(boxes);
  return o;
}

Json body(const Timeline& v) {
  Json o = tagged("timeline");
  Json lanes = Json::array();
  for (const auto& l : v.lanes) {
    Json lane = Json::object();
    lane["label"] = l.label;
    Json events = Json::array();
    for (const auto& ev : l.events) {
      Json e = Json::object();
      e["start"] = number(ev.start);
      e["end"] = number(ev.end);
      e["label"] = ev.label;
      if (ev.colorLabel) e["colorLabel"] = *ev.colorLabel;
      events.push_back(std::move(e));
    }
    lane["events"] = std::move(events);
    lanes.push_back(std::move(lane));
  }
  o["lanes"] = std::move(lanes);
  o["x_min"] = number(v.x_min);
  o["x_max"] = number(v.x_max);
  return o;
}

Json body(const Heatmap2D& v) {
  Json o = tagged("heatmap2D");
  o["x_edges"] = numbers(v.x_edges);
  o["x_labels"] = texts(v.x_labels);
  o["y_edges"] = numbers(v.y_edges);
  o["y_labels"] = texts(v.y_labels);
  Json z = Json::array();
  for (const auto& row : v.z) z.push_back(counts(row));
  o["z"] = std::move(z);
  o["x_label"] = v.x_label;
  o["y_label"] = v.y_label;
  return o;
}

Json body(const GraphError& v) {
  Json o = tagged("graphError");
  o["message"] = v.message;
  return o;
}

}  // namespace

Json to_json(const GraphDataResult& result) {
  return std::visit([](const auto& v) { return body(v); }, result);
}

}  // namespace regex_analysis::charts
