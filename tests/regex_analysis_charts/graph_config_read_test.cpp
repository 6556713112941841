/*
 * Feeds small JSON texts to the graph configuration reader and checks which are accepted, how each
 * refusal begins, and what the optional fields hold when left out. Parse errors get a prefix of
 * their own, so they cannot pass for a reader's refusal.
 */
#include <gtest/gtest.h>

#include "regex_analysis/formats/record_json.hpp"
#include "util/json_reader.hpp"

namespace {

namespace m = regex_analysis::model;

// The configuration reader as the chart commands use it.
std::string read(const char* text) {
  auto doc = util::json::parse(text);
  if (!doc) return "parse: " + doc.error();
  auto r = regex_analysis::formats::read_graph_config(doc->root(), &*doc);
  if (!r) return r.error();
  return "ok";
}

TEST(GraphConfigRead, RequiredDuplicateAndDefaults) {
  EXPECT_EQ(read(R"({"chartType":"line"})"), "ok");
  // Just the start of the message is compared, so whatever follows it may change freely; the full
  // text is printed on failure.
  EXPECT_TRUE(read(R"({"title":"x"})").starts_with("missing field `chartType`")) << read(R"({"title":"x"})");
  EXPECT_TRUE(read(R"({"chartType":"line","chartType":"bar"})").starts_with("duplicate field `chartType`"))
      << read(R"({"chartType":"line","chartType":"bar"})");
  EXPECT_TRUE(read(R"({"chartType":"pie"})").starts_with("unknown variant `pie`")) << read(R"({"chartType":"pie"})");

  auto doc = util::json::parse(R"({"chartType":"heatmap2D","xAxis":{"captureRef":"$1"},"binCount":7})");
  ASSERT_TRUE(doc);
  auto c = regex_analysis::formats::read_graph_config(doc->root(), &*doc);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->chartType, m::GraphChartType::heatmap2D);
  // The axis was given without a label, which must read as absent and not as an empty text.
  EXPECT_EQ(c->xAxis, (m::GraphAxisConfig{"$1", std::nullopt}));
  EXPECT_TRUE(c->yAxes.empty());
  EXPECT_EQ(c->binCount, 7u);
  EXPECT_FALSE(c->sampleLimit);
  EXPECT_FALSE(c->logScaleX);
  EXPECT_FALSE(c->title);
}

}  // namespace
