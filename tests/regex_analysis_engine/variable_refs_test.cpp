// Reading variable references and finding the scoped ones in a text.
#include <gtest/gtest.h>

#include "regex_analysis/expressions/variable_refs.hpp"

using namespace regex_analysis::expressions;

TEST(VariableRefs, SplitVarCore) {
  struct Case {
    std::string in;
    std::optional<VarCore> out;
  };
  // The scope letter counts in either case and spaces around the name are dropped, so "  L: x "
  // gives Local "x". A scope with no name, or only blanks between the signs, gives nothing, while
  // "%" and "%%" with nothing inside stand as names themselves.
  const std::vector<Case> cases = {
      {"%g:Count%", VarCore{VarScope::Global, "Count"}},
      {"  L: x ", VarCore{VarScope::Local, "x"}},
      {"%%", VarCore{VarScope::None, "%%"}},
      {"g:", std::nullopt},
      {"%x%", VarCore{VarScope::None, "x"}},
      {"%", VarCore{VarScope::None, "%"}},
      {"   ", std::nullopt},
      {"% %", std::nullopt},
      {"G:Total", VarCore{VarScope::Global, "Total"}},
      {"name", VarCore{VarScope::None, "name"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_var_core(c.in), c.out) << c.in;
}

TEST(VariableRefs, CanonicalNameTakesScopeFromFlag) {
  // The flag wins over a scope already written: "%l:x%" with true turns global.
  EXPECT_EQ(canonical_var_name("%l:x%", true), "%g:x%");
  EXPECT_EQ(canonical_var_name("g:x", false), "%l:x%");
  EXPECT_EQ(canonical_var_name("total", true), "%g:total%");
  EXPECT_EQ(canonical_var_name("  ", true), std::nullopt);
}

TEST(VariableRefs, ExtractScopedRefs) {
  using S = ScopedRefSet;
  EXPECT_EQ(extract_scoped_var_refs("%g:a% and %g:a%"), (S{{ScopedVar::Global, "%g:a%"}}));
  EXPECT_EQ(extract_scoped_var_refs("100%"), S{});
  EXPECT_EQ(extract_scoped_var_refs("%x%%l:y%"), (S{{ScopedVar::Local, "%l:y%"}}));
  // Percent signs pair from the left: "%a %" closes first, which leaves "l:b%" without an opening
  // sign.
  EXPECT_EQ(extract_scoped_var_refs("%a %l:b%"), S{});
  // References come back in canonical spelling, with a lower-case scope and no inner spaces.
  EXPECT_EQ(extract_scoped_var_refs("x=%L:n% y=%g: m %"),
            (S{{ScopedVar::Local, "%l:n%"}, {ScopedVar::Global, "%g:m%"}}));
}
