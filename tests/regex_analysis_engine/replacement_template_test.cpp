// The left-to-right template filler: texts and output positions.
#include <gtest/gtest.h>

#include "regex_analysis/engine/replacement_template.hpp"

using namespace regex_analysis::engine;

namespace {

// One table entry, filled by position, so the field order must match the braces below. The first
// fields are inputs to the call; `text` and `spans` are what it must return.
struct Case {
  const char* name;
  std::string tmpl;
  std::vector<std::string> captures;
  // Runs parallel to `captures`: index i holds the name of group i, and nullopt marks a group
  // without one. With {nullopt, "host", "port"}, `$port` reads group 2 and its span is recorded
  // under "2", not under "port".
  std::vector<std::optional<std::string>> names;
  NamedValues named;
  // Stands in for `$0` when capture 0 exists but is empty. With no captures at all, `$0` stays in
  // the output as plain text.
  std::string fallback;
  std::string text;
  // Half-open byte ranges in the finished text, keyed by group number or by named value. In "[db]
  // 5432" group 1 covers 1 to 3 and group 2 covers 5 to 9. A reference left as text records no
  // span.
  OutputSpans spans;
};

TEST(SubstituteWithPositions, TableOfTemplates) {
  const std::vector<std::optional<std::string>> none;
  const std::vector<Case> cases = {
      {"numbers", "[$1] $2", {"", "db", "5432"}, none, {}, "", "[db] 5432", {{"1", {{1, 3}}}, {"2", {{5, 9}}}}},
      {"repeat", "$1-$1", {"", "x"}, none, {}, "", "x-x", {{"1", {{0, 1}, {2, 3}}}}},
      {"zero uses fallback", "<$0>", {""}, none, {}, "whole", "<whole>", {{"0", {{1, 6}}}}},
      {"zero without captures stays", "$0", {}, none, {}, "whole", "$0", {}},
      {"missing number stays", "$9", {"", "a", "b"}, none, {}, "", "$9", {}},
      {"unknown name stays", "$x", {"", "a"}, none, {}, "", "$x", {}},
      {"dollar at end and before space", "a$ b$", {"", "a"}, none, {}, "", "a$ b$", {}},
      {"name resolves to number key", "$port", {"", "h", "80"}, {std::nullopt, "host", "port"}, {}, "", "80",
       {{"2", {{0, 2}}}}},
      {"scoped named value", "$a.port!", {}, none, {{"a.port", "8080"}}, "", "8080!", {{"a.port", {{0, 4}}}}},
      {"copy without value is capture then text", "$1.2", {"", "v"}, none, {}, "", "v.2", {{"1", {{0, 1}}}}},
      {"copy with value", "$1.2", {"", "v"}, none, {{"1.2", "V"}}, "", "V", {{"1.2", {{0, 1}}}}},
      {"value is not expanded again", "$1", {"", "$2", "no"}, none, {}, "", "$2", {{"1", {{0, 2}}}}},
      {"digits are greedy", "$10", {"", "one"}, none, {}, "", "$10", {}},
      {"ten is ten", "$10", {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, none, {}, "", "ten",
       {{"10", {{0, 3}}}}},
      {"leading zeros record plain number", "$01", {"", "a"}, none, {}, "", "a", {{"1", {{0, 1}}}}},
      {"double dollar", "$$1", {"", "a"}, none, {}, "", "$a", {{"1", {{1, 2}}}}},
      {"no brace form", "${host}", {"", "a"}, {std::nullopt, "host"}, {}, "", "${host}", {}},
      {"multibyte shifts by bytes", "\xc3\xa9$1", {"", "ab"}, none, {}, "", "\xc3\xa9" "ab", {{"1", {{2, 4}}}}},
      {"scoped miss falls back to name", "$a.host", {"", "v"}, {std::nullopt, "a"}, {}, "", "v.host",
       {{"1", {{0, 1}}}}},
      {"group beats named value", "$host", {"", "grp"}, {std::nullopt, "host"}, {{"host", "nv"}}, "", "grp",
       {{"1", {{0, 3}}}}},
      {"split key not reachable by digits", "$1.s1", {"", "v"}, none, {{"1.s1", "p"}}, "", "v.s1",
       {{"1", {{0, 1}}}}},
      {"prefix split key by name", "$f1", {"", "v"}, none, {{"f1", "p"}}, "", "p", {{"f1", {{0, 1}}}}},
      {"huge number is text", "$99999999999999999999", {"", "a"}, none, {}, "", "$99999999999999999999", {}},
      {"scoped digits trailing dot dropped", "$a.1.", {}, none, {{"a.1", "X"}}, "", "X.", {{"a.1", {{0, 1}}}}},
  };
  for (const auto& c : cases) {
    // The empty braces are the compositions, which no table entry uses; the test below covers
    // them.
    auto r = substitute_with_positions(c.tmpl, c.captures, c.names, {}, c.named, c.fallback);
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.output_spans, c.spans) << c.name;
  }
}

TEST(SubstituteWithPositions, CompositionRecordsItsParts) {
  Compositions comp;
  // The composed text replaces the plain capture "db", and its part offsets count from the start
  // of "dbDB". The "x" before it takes one byte, so 0 to 2 becomes 1 to 3 and 2 to 4 becomes 3 to
  // 5.
  comp[1] = BaseComposition{"dbDB", {{"1", 0, 2}, {"1.1", 2, 4}}};
  auto r = substitute_with_positions("x$1", {"", "db"}, {}, comp, NamedValues{}, "");
  EXPECT_EQ(r.text, "xdbDB");
  OutputSpans want{{"1", {{1, 3}}}, {"1.1", {{3, 5}}}};
  EXPECT_EQ(r.output_spans, want);
}

}  // namespace
