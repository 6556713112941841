// Compact JSON text of the chart-data record, written by hand with the JSON
// library's own number writer so that every byte is the library's.
#include "regex_analysis/charts/graph_data_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "regex_analysis/charts/text_pieces.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "util/text.hpp"

namespace regex_analysis::charts {

namespace {

using util::json::Json;

// Items of a list written by one part, about a few hundred kilobytes of text.
constexpr std::size_t kNumbersPart = 32768;
// An event carries two numbers, a label and their keys, so a part holds fewer events than numbers.
constexpr std::size_t kEventsPart = 8192;

// Must give the bytes of the library's own dump: a double 3 is "3.0" here, where put_count writes
// "3". Non-finite values leave first, because the library's to_chars takes finite ones only.
void put_number(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  // to_chars does not end the text with a null character, so the end pointer sets the length.
  out.append(buf, end);
}

// The largest 64-bit count has 20 digits, so the buffer always suffices and the error code can be
// ignored.
void put_count(std::string& out, std::uint64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

// Valid UTF-8 has the record escapes; anything else goes through the
// library's writer, which replaces what is invalid.
void put_text(std::string& out, std::string_view text) {
  if (util::is_valid_utf8(text)) return model::append_json_string(out, text);
  out.append(Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The callback writes bare items, as the commas between them are left to items(). Here and in the
// writers below, tail() is asked again after every items() call; a reference taken before one is
// not used after it.
void put_numbers(TextPieces& t, const auto& vs) {
  t.tail().push_back('[');
  t.items(vs.size(), kNumbersPart, [&](std::string& out, std::size_t i) { put_number(out, vs[i]); });
  t.tail().push_back(']');
}

// Writes to a plain string without items(), so it can itself run as one item of a heat map's `z`,
// and a caller's reference to the tail stays usable across it.
void put_counts(std::string& out, const std::vector<std::uint64_t>& vs) {
  out.push_back('[');
  for (std::size_t i = 0; i < vs.size(); ++i) {
    if (i) out.push_back(',');
    put_count(out, vs[i]);
  }
  out.push_back(']');
}

void put_texts(std::string& out, const std::vector<std::string>& vs) {
  out.push_back('[');
  for (std::size_t i = 0; i < vs.size(); ++i) {
    if (i) out.push_back(',');
    put_text(out, vs[i]);
  }
  out.push_back(']');
}

// `"key":`, the key being one of the record's own plain names.
void key(std::string& out, std::string_view name, bool first = false) {
  // Keys after the tag need a comma before them; `first` is set for the opening key of a nested
  // object, which follows its brace directly.
  if (!first) out.push_back(',');
  out.push_back('"');
  out.append(name);
  out.append("\":");
}

// Leaves the object open after the tag. Each body() goes on with a comma and its keys, and
// to_json_text adds the closing brace once for all kinds.
void open(TextPieces& t, std::string_view tag) {
  std::string& out = t.tail();
  out.append("{\"type\":\"");
  out.append(tag);
  out.push_back('"');
}

// One series "a" with the point (1, 2) and the axis label "t" gives
// {"type":"lineSeries","series":[{"label":"a","x":[1.0],"y":[2.0]}],"x_label":"t"}, the final
// brace coming from to_json_text.
void body(TextPieces& t, const LineSeries& v) {
  open(t, "lineSeries");
  key(t.tail(), "series");
  t.tail().push_back('[');
  for (std::size_t i = 0; i < v.series.size(); ++i) {
    const auto& s = v.series[i];
    if (i) t.tail().push_back(',');
    key(t.tail().append("{"), "label", true);
    put_text(t.tail(), s.label);
    key(t.tail(), "x");
    put_numbers(t, s.x);
    key(t.tail(), "y");
    put_numbers(t, s.y);
    t.tail().push_back('}');
  }
  t.tail().push_back(']');
  key(t.tail(), "x_label");
  put_text(t.tail(), v.x_label);
}

void body(TextPieces& t, const Histogram& v) {
  open(t, "histogram");
  key(t.tail(), "edges");
  put_numbers(t, v.edges);
  // Taken only now, after the edges went through items(); everything from here on is written
  // straight to this one string.
  std::string& out = t.tail();
  key(out, "counts");
  put_counts(out, v.counts);
  key(out, "p50");
  put_number(out, v.p50);
  key(out, "p95");
  put_number(out, v.p95);
  key(out, "p99");
  put_number(out, v.p99);
  key(out, "total_count");
  put_count(out, v.total_count);
}

void body(TextPieces& t, const CategoricalBar& v) {
  open(t, "categoricalBar");
  key(t.tail(), "categories");
  put_texts(t.tail(), v.categories);
  key(t.tail(), "series");
  t.tail().push_back('[');
  for (std::size_t i = 0; i < v.series.size(); ++i) {
    const auto& s = v.series[i];
    if (i) t.tail().push_back(',');
    // append() returns the tail itself, so the key lands right behind the brace.
    key(t.tail().append("{"), "label", true);
    put_text(t.tail(), s.label);
    key(t.tail(), "values");
    put_numbers(t, s.values);
    t.tail().push_back('}');
  }
  t.tail().push_back(']');
}

void body(TextPieces& t, const BoxPlot& v) {
  open(t, "boxPlot");
  key(t.tail(), "boxes");
  t.tail().push_back('[');
  for (std::size_t i = 0; i < v.boxes.size(); ++i) {
    const auto& b = v.boxes[i];
    std::string& out = t.tail();
    if (i) out.push_back(',');
    key(out.append("{"), "label", true);
    put_text(out, b.label);
    // The table's order is the key order of to_json's box object and must stay the same as there.
    const std::pair<std::string_view, double> fields[] = {
        {"min", b.min}, {"q1", b.q1}, {"median", b.median}, {"q3", b.q3}, {"max", b.max}};
    for (const auto& [name, value] : fields) {
      key(out, name);
      put_number(out, value);
    }
    key(out, "outliers");
    put_numbers(t, b.outliers);
    // `out` dates from before put_numbers, so the tail is fetched anew.
    t.tail().push_back('}');
  }
  t.tail().push_back(']');
}

// Takes the string of the part being written rather than the pieces, since items() calls it once
// per event, possibly on a pool thread. It reads the event and changes nothing but `out`.
void put_event(std::string& out, const TimelineEvent& ev) {
  key(out.append("{"), "start", true);
  put_number(out, ev.start);
  key(out, "end");
  put_number(out, ev.end);
  key(out, "label");
  put_text(out, ev.label);
  if (ev.colorLabel) {
    key(out, "colorLabel");
    put_text(out, *ev.colorLabel);
  }
  out.push_back('}');
}

void body(TextPieces& t, const Timeline& v) {
  open(t, "timeline");
  key(t.tail(), "lanes");
  t.tail().push_back('[');
  for (std::size_t i = 0; i < v.lanes.size(); ++i) {
    const auto& lane = v.lanes[i];
    if (i) t.tail().push_back(',');
    key(t.tail().append("{"), "label", true);
    put_text(t.tail(), lane.label);
    key(t.tail(), "events");
    t.tail().push_back('[');
    t.items(lane.events.size(), kEventsPart, [&](std::string& out, std::size_t e) { put_event(out, lane.events[e]); });
    // Closes the events array and then the lane object.
    t.tail().append("]}");
  }
  t.tail().push_back(']');
  std::string& out = t.tail();
  key(out, "x_min");
  put_number(out, v.x_min);
  key(out, "x_max");
  put_number(out, v.x_max);
}

void body(TextPieces& t, const Heatmap2D& v) {
  open(t, "heatmap2D");
  key(t.tail(), "x_edges");
  put_numbers(t, v.x_edges);
  key(t.tail(), "x_labels");
  put_texts(t.tail(), v.x_labels);
  key(t.tail(), "y_edges");
  put_numbers(t, v.y_edges);
  key(t.tail(), "y_labels");
  put_texts(t.tail(), v.y_labels);
  key(t.tail(), "z");
  t.tail().push_back('[');
  // Rows of cells are cut into parts of about as many cells as a part of numbers.
  const std::size_t width = v.z.empty() ? 1 : std::max<std::size_t>(v.z.front().size(), 1);
  // A grid 100 cells wide gives parts of 327 rows. The lower bound of 1 on the width keeps an
  // empty first row from dividing by zero.
  t.items(v.z.size(), kNumbersPart / width, [&](std::string& out, std::size_t r) { put_counts(out, v.z[r]); });
  t.tail().push_back(']');
  std::string& out = t.tail();
  key(out, "x_label");
  put_text(out, v.x_label);
  key(out, "y_label");
  put_text(out, v.y_label);
}

// An error is a record like any other, so its message goes through the same escaping as the
// labels.
void body(TextPieces& t, const GraphError& v) {
  open(t, "graphError");
  key(t.tail(), "message");
  put_text(t.tail(), v.message);
}

}  // namespace

// The text must equal the compact dump of to_json, so key order, nulls and the omitted colorLabel
// have to agree with the writers in graph_data.cpp.
std::vector<std::uint8_t> to_json_text(const GraphDataResult& result, util::thread_pool::ThreadPool* pool) {
  TextPieces t(pool);
  std::visit([&](const auto& v) { body(t, v); }, result);
  // Closes the object that open() began, and has to come before join() gathers the pieces.
  t.tail().push_back('}');
  return t.join();
}

}  // namespace regex_analysis::charts
