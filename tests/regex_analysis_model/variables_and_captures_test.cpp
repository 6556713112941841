// The variable table's kinds and substitution limits, and the capture
// schema's named groups.
#include <gtest/gtest.h>

#include "regex_analysis/model/capture_schema.hpp"
#include "regex_analysis/model/variable_table.hpp"

namespace m = regex_analysis::model;
using regex_analysis::model::capture_helpers::CaptureSchema;

namespace {

TEST(VariableTable, KindsSurviveSetAndClear) {
  m::VariableTable t;
  t.set_user("%g:u%", "1");
  t.set("%g:u%", "2");
  t.set("%l:m%", "3");
  EXPECT_EQ(t.find("%g:u%")->kind, m::VarKind::user);
  EXPECT_EQ(t.find("%g:u%")->value, "2");
  EXPECT_EQ(t.find("%l:m%")->kind, m::VarKind::mapping);
  EXPECT_FALSE(t.delete_user("%l:m%"));
  EXPECT_TRUE(t.find("%l:m%"));
  t.clear();
  EXPECT_FALSE(t.find("%l:m%"));
  EXPECT_TRUE(t.find("%g:u%"));
  t.set("%l:m%", "4");
  t.set_user("%l:m%", "5");
  EXPECT_EQ(t.find("%l:m%")->kind, m::VarKind::user);
  EXPECT_TRUE(t.delete_user("%l:m%"));
  EXPECT_FALSE(t.delete_user("%l:m%"));
  EXPECT_EQ(t.get_all().size(), 1u);
}

TEST(VariableTable, SubstituteCases) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> vars;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "%g:a%", "%g:a%"},
      {{{"%g:a%", "x"}}, "[%g:a%|%g:a%|%g:b%]", "[x|x|%g:b%]"},
      {{{"%g:a%", "%g:a%"}}, "%g:a%", "%g:a%"},
      {{{"%g:a%", "<%g:b%>"}, {"%g:b%", "y"}}, "%g:a%", "<y>"},
      {{{"%g:a%", "(%g:a%)"}}, "%g:a%", std::string(16, '(') + "%g:a%" + std::string(16, ')')},
      {{{"%g:a%", "%g:b%"}, {"%g:b%", "%g:a%"}}, "%g:a%", "%g:a%"},
  };
  for (const auto& c : cases) {
    m::VariableTable t;
    for (const auto& [k, v] : c.vars) t.set(k, v);
    EXPECT_EQ(t.substitute(c.text), c.expected) << c.text;
  }
}

TEST(VariableTable, SubstituteStopsBeforePassingTheCap) {
  m::VariableTable t;
  const std::size_t cap = m::VariableTable::kMaxSubstitutedBytes;
  t.set("K", std::string(cap - 1, 'v'));
  EXPECT_EQ(t.substitute("Kx").size(), cap);       // exactly the cap is accepted
  EXPECT_EQ(t.substitute("Kxy"), "Kxy");           // one byte more is not
  m::VariableTable grow;
  grow.set("K", std::string(100'000, 'v') + "KK");
  const std::string out = grow.substitute("K");
  EXPECT_LE(out.size(), cap);
  EXPECT_NE(out.find('K'), std::string::npos);
}

TEST(CaptureSchema, NamedGroupsByNumber) {
  struct Case {
    const char* pattern;
    std::vector<CaptureSchema::Entry> entries;
  };
  const Case cases[] = {
      {"a(b)c", {}},
      {"(x)(?<name>y)", {{2, "name"}}},
      {"(?P<a>.)(?:z)(?<b>.)", {{1, "a"}, {2, "b"}}},
      {"(unclosed", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CaptureSchema::for_pattern(c.pattern).entries, c.entries) << c.pattern;
}

TEST(CaptureSchema, ExtractKeepsOnlyNonEmptyCaptures) {
  CaptureSchema s;
  s.entries = {{1, "a"}, {2, "b"}, {5, "far"}};
  auto map = s.extract({"", "x", "", "y"});
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"a", "x"}}));
  EXPECT_TRUE(CaptureSchema{}.extract({"", "x"}).empty());
}

}  // namespace
