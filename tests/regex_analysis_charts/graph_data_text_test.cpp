// The chart answer written straight as text against its JSON value's dump,
// byte for byte, on records of awkward values of every kind and on lists
// long enough to be written in parts on all cores; and the sorted form the
// agent tools answer against the ordered one read back.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "regex_analysis/charts/graph_data_text.hpp"

namespace {

namespace c = regex_analysis::charts;
using Limits = std::numeric_limits<double>;

// The bytes of the answer as the bridge writes the JSON value today.
std::string value_dump(const c::GraphDataResult& r) {
  // Compact output with non-ASCII text left unescaped. The replace handler is needed because the
  // default one throws on invalid UTF-8, which several of kTexts contain.
  return c::to_json(r).dump(-1, ' ', false, util::json::Json::error_handler_t::replace);
}

// Each call builds its own pool and copies the bytes into a string, so that the result compares
// directly with value_dump.
std::string text(const c::GraphDataResult& r) {
  util::thread_pool::ThreadPool pool(4, "chart-test");
  auto bytes = c::to_json_text(r, &pool);
  return std::string(bytes.begin(), bytes.end());
}

// Signed zeros, both NaN signs, the limits of the type and powers of ten far apart in size.
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is stored as 9007199254740992.
// random_doubles draws from this list as well.
const std::vector<double> kNumbers = {0.0,
                                      -0.0,
                                      1.0,
                                      -1.5,
                                      0.1,
                                      100.0,
                                      1e-7,
                                      1e-5,
                                      1e15,
                                      1e16,
                                      1e17,
                                      123456789012345680000.0,
                                      Limits::max(),
                                      -Limits::max(),
                                      Limits::min(),
                                      Limits::denorm_min(),
                                      -Limits::denorm_min(),
                                      Limits::epsilon(),
                                      Limits::quiet_NaN(),
                                      -Limits::quiet_NaN(),
                                      Limits::infinity(),
                                      -Limits::infinity(),
                                      5e-324,
                                      9007199254740993.0,
                                      2.5e-300};

// Escapes, control characters and several kinds of malformed UTF-8. The text with a NUL inside
// passes its length of 10, since construction from a plain literal would stop at the NUL.
// LongListsWrittenInPartsGiveTheValuesBytes takes entries by position, so reordering the list
// changes which texts label its lanes.
const std::vector<std::string> kTexts = {"",
                                         "plain",
                                         "quote \" backslash \\ slash /",
                                         "\b\f\n\r\t\x01\x1f\x7f",
                                         std::string("nul\0inside", 10),
                                         "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9d\x84\x9e",
                                         "bad \xff\xfe end",
                                         "cut \xc3",
                                         "overlong \xc0\xaf",
                                         "surrogate \xed\xa0\x80",
                                         "past max \xf4\x90\x80\x80",
                                         "\xe2\x80\xa8 line separator"};

c::PointList points(const std::vector<double>& vs) { return c::PointList(vs.begin(), vs.end()); }

// Awkward records of every kind, empty lists among them.
std::vector<c::GraphDataResult> awkward_records() {
  std::vector<c::GraphDataResult> out;
  for (const std::string& t : kTexts) {
    // The reversed list makes x and y differ, so a writer that swapped them would be caught.
    std::vector<double> rev(kNumbers.rbegin(), kNumbers.rend());
    out.push_back(c::LineSeries{{{t, points(kNumbers), points(rev)}, {"", {}, {}}}, t});
    // The largest count is 2^64 - 1, which a writer going through a signed type would turn into
    // -1.
    out.push_back(c::Histogram{kNumbers, {0, 1, std::numeric_limits<std::uint64_t>::max()}, Limits::quiet_NaN(),
                               -0.0, Limits::infinity(), 18446744073709551615ull});
    // The 12 categories stand beside series of 25 and 0 values: list lengths within a record need
    // not agree here.
    out.push_back(c::CategoricalBar{kTexts, {{t, kNumbers}, {"", {}}}});
    out.push_back(c::BoxPlot{{{t, -0.0, Limits::quiet_NaN(), 1e-7, Limits::infinity(), Limits::max(), kNumbers},
                              {"", 0, 0, 0, 0, 0, {}}}});
    // The three events cover a colour that is absent, empty and filled, which must stay distinct
    // in the text.
    out.push_back(c::Timeline{{{t,
                                {{Limits::quiet_NaN(), -0.0, t, std::nullopt},
                                 {1e300, Limits::infinity(), "", std::string()},
                                 {Limits::denorm_min(), 2.0, t, t}}},
                               {"", {}}},
                              Limits::max(),
                              -Limits::infinity()});
    out.push_back(c::Heatmap2D{kNumbers, kTexts, {}, {t}, {{1, 2, 3}, {}, {0}}, t, ""});
    out.push_back(c::graph_error(t));
  }
  // Default-built records have no elements in their lists, so the brackets must come out right
  // with nothing between them.
  out.push_back(c::LineSeries{});
  out.push_back(c::Histogram{});
  out.push_back(c::CategoricalBar{});
  out.push_back(c::BoxPlot{});
  out.push_back(c::Timeline{});
  out.push_back(c::Heatmap2D{});
  return out;
}

// Doubles of every bit pattern, NaNs and infinities among them.
std::vector<double> random_doubles(std::size_t n, std::uint64_t seed) {
  // The standard fixes this generator's sequence, so a seed gives the same values on every run and
  // a failure can be repeated.
  std::mt19937_64 rng(seed);
  std::vector<double> out(n);
  for (auto& v : out) {
    const std::uint64_t bits = rng();
    // The remainder picks the kind of value: a raw bit pattern, a whole number whose size varies
    // with the shift, thousandths from 0.002 to 99.998, or an entry of kNumbers. The raw patterns
    // alone would rarely give short decimals or whole numbers of ordinary size.
    switch (bits % 4) {
      case 0: v = std::bit_cast<double>(bits); break;
      case 1: v = static_cast<double>(static_cast<std::int64_t>(bits) >> (bits % 50)); break;
      case 2: v = static_cast<double>(bits % 100000) / 1000.0; break;
      default: v = kNumbers[bits % kNumbers.size()];
    }
  }
  return out;
}

TEST(ChartJsonText, AwkwardRecordsOfEveryKindGiveTheValuesBytes) {
  for (const auto& r : awkward_records()) {
    const std::string want = value_dump(r);
    EXPECT_EQ(text(r), want) << want;
  }
}

TEST(ChartJsonText, LongListsWrittenInPartsGiveTheValuesBytes) {
  const auto xs = random_doubles(300001, 1), ys = random_doubles(300001, 2);
  c::LineSeries line{{{"a", points(xs), points(ys)}, {"b \xff", points(ys), points(xs)}, {"", {}, {}}}, "x"};
  c::Timeline timeline;
  for (int l = 0; l < 3; ++l) {
    // Entries 4 to 6 put a NUL, non-ASCII text and invalid bytes into the lane labels.
    c::TimelineLane lane{kTexts[l + 4], {}};
    for (std::size_t i = 0; i < 70001; ++i) {
      c::TimelineEvent ev{xs[i], ys[i], kTexts[i % kTexts.size()], std::nullopt};
      // Every third event has no colour. The others advance through the texts once per three
      // events, so labels and colours drift apart and meet in many pairings.
      if (i % 3) ev.colorLabel = kTexts[(i / 3) % kTexts.size()];
      lane.events.push_back(std::move(ev));
    }
    timeline.lanes.push_back(std::move(lane));
  }
  // An empty lane after the long ones checks the separators where a long list is followed by one
  // with nothing to write.
  timeline.lanes.push_back({"empty", {}});
  c::Heatmap2D heatmap;
  // 1001 edges bound the 1000 cells on each axis. They are random and unsorted, which is enough
  // here because only the writing is tested.
  heatmap.x_edges.assign(xs.begin(), xs.begin() + 1001);
  heatmap.y_edges.assign(ys.begin(), ys.begin() + 1001);
  std::mt19937_64 rng(3);
  for (int y = 0; y < 1000; ++y) {
    std::vector<std::uint64_t> row(1000);
    // The random shift, at most 63, spreads the counts from a single digit up to 20 digits. The
    // left draw happens before the right one since C++17, so the values do not depend on the
    // compiler.
    for (auto& cell : row) cell = rng() >> (rng() % 64);
    heatmap.z.push_back(std::move(row));
  }
  c::BoxPlot box{{{"long", 1, 2, 3, 4, 5, std::vector<double>(xs.begin(), xs.end())}}};
  for (const c::GraphDataResult& r : {c::GraphDataResult(line), c::GraphDataResult(timeline),
                                      c::GraphDataResult(heatmap), c::GraphDataResult(box)}) {
    const std::string got = text(r), want = value_dump(r);
    // Sizes are compared first, and the texts with a plain ==, so that a mismatch does not print
    // both huge strings. The index tells which kind of chart failed.
    ASSERT_EQ(got.size(), want.size()) << r.index();
    EXPECT_TRUE(got == want) << r.index();
  }
}

// The sorted form read back as text is the ordered form's text read back:
// the same keys, values and nesting, invalid UTF-8 replaced as both are written.
TEST(ChartSortedJson, HoldsWhatTheOrderedFormHolds) {
  for (const auto& r : awkward_records()) {
    const nlohmann::json sorted = c::to_sorted_json(r);
    // nlohmann::json keeps object keys sorted, so parsing the ordered text into it removes the
    // difference in key order.
    const nlohmann::json ordered_read = nlohmann::json::parse(value_dump(r));
    // Dumps are compared instead of values because a non-finite number is written as null and is
    // read back as null, not as a number. Bytes already replaced in the parsed side are valid
    // UTF-8, so the second replacement leaves them alone.
    EXPECT_EQ(sorted.dump(2, ' ', false, nlohmann::json::error_handler_t::replace),
              ordered_read.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

}  // namespace
