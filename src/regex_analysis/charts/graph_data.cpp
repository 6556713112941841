// JSON form of the chart-data record.
#include "regex_analysis/charts/graph_data.hpp"

#include <cmath>

namespace regex_analysis::charts {

namespace {

// Every writer is a template over the JSON type: the ordered one keeps the
// record's key order, the plain one holds its keys sorted.
template <class Json>
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// `List` is a parameter of its own because line points use a vector with another allocator than
// the other lists. A non-finite item becomes null rather than being dropped, so x and y keep equal
// positions.
template <class Json, class List>
Json numbers(const List& vs) {
  Json a = Json::array();
  // The JSON value has no reserve() of its own, so the array inside it is reached to allocate once
  // for long lists.
  auto& items = a.template get_ref<typename Json::array_t&>();
  items.reserve(vs.size());
  for (double v : vs) items.push_back(number<Json>(v));
  return a;
}

// Counts stay unsigned integers in the JSON, so 3 is written as 3, where numbers() would give 3.0.
template <class Json>
Json counts(const std::vector<std::uint64_t>& vs) {
  Json a = Json::array();
  for (auto v : vs) a.push_back(v);
  return a;
}

template <class Json>
Json texts(const std::vector<std::string>& vs) {
  Json a = Json::array();
  for (const auto& v : vs) a.push_back(v);
  return a;
}

// Starts each record's object. The tag has to be inserted before the other keys, because the
// ordered JSON type keeps insertion order.
template <class Json>
Json tagged(const char* tag) {
  Json o = Json::object();
  o["type"] = tag;
  return o;
}

// The order of the assignments in every body() is the key order of the text. The writers in
// graph_data_text.cpp repeat it by hand, so a key added, renamed or moved here has to change there
// too.
template <class Json>
Json body(const LineSeries& v) {
  Json o = tagged<Json>("lineSeries");
  Json series = Json::array();
  for (const auto& s : v.series) {
    Json e = Json::object();
    e["label"] = s.label;
    e["x"] = numbers<Json>(s.x);
    e["y"] = numbers<Json>(s.y);
    // Moved, since a copy would duplicate the whole point arrays just built.
    series.push_back(std::move(e));
  }
  o["series"] = std::move(series);
  o["x_label"] = v.x_label;
  return o;
}

// The edges and percentiles pass through number(), so a non-finite one becomes null, while the
// counts and the total are integers and need no such test.
template <class Json>
Json body(const Histogram& v) {
  Json o = tagged<Json>("histogram");
  o["edges"] = numbers<Json>(v.edges);
  o["counts"] = counts<Json>(v.counts);
  o["p50"] = number<Json>(v.p50);
  o["p95"] = number<Json>(v.p95);
  o["p99"] = number<Json>(v.p99);
  o["total_count"] = v.total_count;
  return o;
}

template <class Json>
Json body(const CategoricalBar& v) {
  Json o = tagged<Json>("categoricalBar");
  o["categories"] = texts<Json>(v.categories);
  Json series = Json::array();
  for (const auto& s : v.series) {
    Json e = Json::object();
    e["label"] = s.label;
    e["values"] = numbers<Json>(s.values);
    series.push_back(std::move(e));
  }
  o["series"] = std::move(series);
  return o;
}

// Each box is an object with its five figures under fixed keys; `outliers` is written even when
// empty, as an empty array.
template <class Json>
Json body(const BoxPlot& v) {
  Json o = tagged<Json>("boxPlot");
  Json boxes = Json::array();
  for (const auto& b : v.boxes) {
    Json e = Json::object();
    e["label"] = b.label;
    e["min"] = number<Json>(b.min);
    e["q1"] = number<Json>(b.q1);
    e["median"] = number<Json>(b.median);
    e["q3"] = number<Json>(b.q3);
    e["max"] = number<Json>(b.max);
    e["outliers"] = numbers<Json>(b.outliers);
    boxes.push_back(std::move(e));
  }
  o["boxes"] = std::move(boxes);
  return o;
}

template <class Json>
Json body(const Timeline& v) {
  Json o = tagged<Json>("timeline");
  Json lanes = Json::array();
  for (const auto& l : v.lanes) {
    Json lane = Json::object();
    lane["label"] = l.label;
    Json events = Json::array();
    for (const auto& ev : l.events) {
      Json e = Json::object();
      e["start"] = number<Json>(ev.start);
      e["end"] = number<Json>(ev.end);
      e["label"] = ev.label;
      // Tested before the access, because `e["colorLabel"]` alone would already insert the key
      // with a null value.
      if (ev.colorLabel) e["colorLabel"] = *ev.colorLabel;
      events.push_back(std::move(e));
    }
    lane["events"] = std::move(events);
    lanes.push_back(std::move(lane));
  }
  o["lanes"] = std::move(lanes);
  o["x_min"] = number<Json>(v.x_min);
  o["x_max"] = number<Json>(v.x_max);
  return o;
}

// Edges and labels are all written, whichever pair the chart filled; the unused lists come out as
// empty arrays.
template <class Json>
Json body(const Heatmap2D& v) {
  Json o = tagged<Json>("heatmap2D");
  o["x_edges"] = numbers<Json>(v.x_edges);
  o["x_labels"] = texts<Json>(v.x_labels);
  o["y_edges"] = numbers<Json>(v.y_edges);
  o["y_labels"] = texts<Json>(v.y_labels);
  Json z = Json::array();
  // One inner array per row of `z`, so a reader indexes the result as z[y][x].
  for (const auto& row : v.z) z.push_back(counts<Json>(row));
  o["z"] = std::move(z);
  o["x_label"] = v.x_label;
  o["y_label"] = v.y_label;
  return o;
}

template <class Json>
Json body(const GraphError& v) {
  Json o = tagged<Json>("graphError");
  o["message"] = v.message;
  return o;
}

}  // namespace

// The visitor picks the body() overload by the variant's held type. A new alternative in
// GraphDataResult therefore fails to compile until it has a body() here. `Json` cannot be deduced
// from the argument, so it is named explicitly.
util::json::Json to_json(const GraphDataResult& result) {
  return std::visit([](const auto& v) { return body<util::json::Json>(v); }, result);
}

// The same writers filling a sorted object: a histogram's keys come out as counts, edges, p50,
// p95, p99, total_count, type, with the tag last instead of first.
nlohmann::json to_sorted_json(const GraphDataResult& result) {
  return std::visit([](const auto& v) { return body<nlohmann::json>(v); }, result);
}

}  // namespace regex_analysis::charts
