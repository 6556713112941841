/*
 * Pins the exact messages, with line and column, of the JSON reader and of ObjectReader, which
 * reads the fields of one object. The reader takes a value together with the document it came
 * from, and the document supplies the place that ends a message. A changed wording or a column off
 * by one therefore fails here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "util/json_reader.hpp"

namespace {

using util::json::Json;

// Answers "ok" for a text that parses, so that valid and invalid texts can share one table.
std::string parse_error(std::string_view text) {
  auto d = util::json::parse(text);
  return d ? std::string("ok") : d.error();
}

TEST(JsonReader, ParseErrorsGiveLineAndColumn) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\n  \"a\": tru }", "expected ident at line 2 column 11"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[01]", "invalid number at line 1 column 3"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"[-1e400]", "number out of range at line 1 column 7"},
      {"[1e-400, 123456789012345678901234567890]", "ok"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"{\"a\":1}\n\n x", "trailing characters at line 3 column 2"},
      {" {\"k\": [true, null, -1.5e3, \"\\u00e9\\ud83d\\ude00\"]} \n", "ok"},
  };
  for (const auto& [text, err] : cases) EXPECT_EQ(parse_error(text), err) << text;
}

TEST(JsonReader, TinyNumbersUnderflowToZero) {
  auto d = util::json::parse("[1e-400,-1e-400]");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->root()[0].get<double>(), 0.0);
  // Negative zero compares equal to zero, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(d->root()[1].get<double>()));
}

TEST(JsonReader, KeepsKeyOrderNumbersAndUnicode) {
  // The value of "m" is the largest unsigned 64-bit integer, which neither a signed one nor a
  // double can hold exactly.
  auto d = util::json::parse(R"({"z":1,"a":-2,"m":18446744073709551615,"f":2.5,"s":"\u00e9\ud83d\ude00"})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->root().dump(), "{\"z\":1,\"a\":-2,\"m\":18446744073709551615,\"f\":2.5,\"s\":\"é😀\"}");
}

TEST(ObjectReader, FieldMessagesCarryTheObjectEnd) {
  auto d = util::json::parse("{\n \"name\": \"x\",\n \"count\": \"7\",\n \"name\": \"y\"\n}");
  ASSERT_TRUE(d);
  util::json::ObjectReader r(d->root(), &*d, "Thing");
  auto dup = r.check({"name", "count"});
  ASSERT_TRUE(dup);
  EXPECT_EQ(*dup, "duplicate field `name` at line 5 column 1");
  auto missing = r.required<std::string>("size");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "missing field `size` at line 5 column 1");
  auto wrong = r.required<std::uint32_t>("count");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "invalid type: string \"7\", expected u32 at line 3 column 13");
  // "flag" is absent, so the fallback comes back.
  EXPECT_EQ(*r.optional<bool>("flag", true), true);

  auto arr = util::json::parse("[1]");
  util::json::ObjectReader notobj(arr->root(), &*arr, "Thing");
  // Even with no field names to check, a value that is not an object is refused.
  EXPECT_EQ(*notobj.check({}), "invalid type: sequence, expected struct Thing at line 1 column 3");
}

TEST(ObjectReader, PositionsOfNestedValuesSurviveLargeContainers) {
  std::string text = "[";
  for (int i = 0; i < 200; ++i) text += "{\"v\":" + std::to_string(i) + "},";
  // The last item lacks "v" and ends one character before the closing bracket, at column size - 1.
  // A place lost or taken from one of the 200 items before it would give another column.
  text += "{\"w\":true}]";
  auto d = util::json::parse(text);
  ASSERT_TRUE(d);
  const Json& last = d->root().back();
  util::json::ObjectReader r(last, &*d, "Item");
  EXPECT_EQ(r.required<std::uint32_t>("v").error(),
            "missing field `v` at line 1 column " + std::to_string(text.size() - 1));
}

// A value whose own text reads like a position still gets the place where
// it ended: whether a message is placed follows from where it came from.
TEST(ObjectReader, AValueThatReadsLikeAPositionIsStillPlaced) {
  auto d = util::json::parse("{\"count\": \"7 at line 9 column 9\"}");
  ASSERT_TRUE(d);
  util::json::ObjectReader r(d->root(), &*d, "Thing");
  EXPECT_EQ(r.required<std::uint32_t>("count").error(),
            "invalid type: string \"7 at line 9 column 9\", expected u32 at line 1 column 32");
  auto s = util::json::parse("\"x at line 2\"");
  ASSERT_TRUE(s);
  util::json::ObjectReader notobj(s->root(), &*s, "Thing");
  EXPECT_EQ(*notobj.check({}), "invalid type: string \"x at line 2\", expected struct Thing at line 1 column 13");
}

}  // namespace
