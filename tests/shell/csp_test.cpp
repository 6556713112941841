// The page's security policy: completion for HTML responses and the
// test-mode relaxation of script-src.
#include <gtest/gtest.h>

#include "app/test_mode.hpp"
#include "shell/csp.hpp"

// The third argument becomes the script nonce and the fourth the style nonce. Hashes go only to
// script-src, placed after its own sources and before the nonce, so two hashes and "7" give
// 'self', both hashes, then 'nonce-7'.
TEST(Csp, CompletionAddsHashesAndNoncesToTheirDirectivesOnly) {
  EXPECT_EQ(shell::csp::complete_for_html("default-src 'self'; script-src 'self'; style-src 'self'",
                                          {"'sha256-AAA='", "'sha256-BBB='"}, "7", "9"),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB=' 'nonce-7'; "
            "style-src 'self' 'nonce-9'");
  // Blank segments and outer spaces are dropped when the policy is put together again. A hash is
  // passed here, yet no script-src appears: completion extends directives that exist and adds
  // none.
  EXPECT_EQ(shell::csp::complete_for_html(" img-src data: ;; object-src 'none' ", {"'sha256-A='"}),
            "img-src data:; object-src 'none'");
}

TEST(Csp, ThePolicyKeepsItsDirectivesInOrder) {
  std::string_view p = shell::csp::kPolicy;
  const char* order[] = {"default-src", "script-src 'self';", "style-src 'self' 'unsafe-inline'",
                         "img-src", "font-src", "connect-src", "worker-src", "frame-src", "child-src",
                         "object-src 'none'", "base-uri 'self'", "frame-ancestors 'none'"};
  // Each search starts where the last directive was found, so one that has moved ahead of its
  // predecessor is missed and reported by name.
  std::size_t at = 0;
  for (const char* d : order) {
    std::size_t found = p.find(d, at);
    ASSERT_NE(found, std::string_view::npos) << d;
    at = found;
  }
  // The shipped policy must not allow eval by itself; the relaxation is what adds it.
  EXPECT_EQ(p.find("unsafe-eval"), std::string_view::npos);
}

// The text is edited in place: 'unsafe-eval' goes first in every script-src, and the separators
// stay as written. Without a script-src, one is appended with 'self' first. A policy that already
// names 'unsafe-eval', even under default-src, comes back unchanged.
TEST(Csp, RelaxingATextPolicy) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"default-src 'self'; script-src 'self'", "default-src 'self'; script-src 'unsafe-eval' 'self'"},
      // Only the directive itself: script-src-elem keeps its sources.
      {"script-src 'self'; script-src-elem 'self'", "script-src 'unsafe-eval' 'self'; script-src-elem 'self'"},
      {"script-src 'self';script-src 'none'", "script-src 'unsafe-eval' 'self';script-src 'unsafe-eval' 'none'"},
      {"img-src data:; script-src", "img-src data:; script-src 'unsafe-eval'"},
      {"default-src 'self'; script-src-elem 'self'",
       "default-src 'self'; script-src-elem 'self'; script-src 'self' 'unsafe-eval'"},
      {"default-src 'self'", "default-src 'self'; script-src 'self' 'unsafe-eval'"},
      {"default-src 'self' 'unsafe-eval'; script-src 'self'", "default-src 'self' 'unsafe-eval'; script-src 'self'"},
  };
  for (auto& c : cases) {
    std::optional<shell::csp::Csp> csp = shell::csp::Csp(std::string(c.in));
    shell::csp::relax_csp_for_bridge(csp);
    EXPECT_EQ(std::get<std::string>(*csp), c.out) << c.in;
  }
  // An absent policy must stay absent rather than turn into a new one.
  std::optional<shell::csp::Csp> none;
  shell::csp::relax_csp_for_bridge(none);
  EXPECT_FALSE(none);
}

TEST(Csp, TheContextPolicyReadsUnsafeEvalBeforeSelfOnceRelaxed) {
  std::optional<shell::csp::Csp> csp = shell::csp::Csp(std::string(shell::csp::kPolicy));
  shell::csp::relax_csp_for_bridge(csp);
  shell::csp::relax_csp_for_bridge(csp);  // a second pass changes nothing
  std::string relaxed = std::get<std::string>(*csp);
  std::string expected(shell::csp::kPolicy);
  // 17 is the length of script-src 'self' (10 + 1 + 6), so the sources behind it survive the
  // replacement.
  expected.replace(expected.find("script-src 'self'"), 17, "script-src 'unsafe-eval' 'self'");
  EXPECT_EQ(relaxed, expected);
}

TEST(Csp, RelaxingAMapPolicy) {
  using shell::csp::CspMap;
  using List = std::vector<std::string>;
  {
    // A missing script-src is added as a list with 'self' first, and default-src keeps both its
    // value and its string form. std::get throws on the wrong alternative, so the form is checked
    // too.
    std::optional<shell::csp::Csp> csp(std::in_place, CspMap{{"default-src", std::string("'self'")}});
    shell::csp::relax_csp_for_bridge(csp);
    auto& m = std::get<CspMap>(*csp);
    EXPECT_EQ(std::get<List>(m.at("script-src")), (List{"'self'", "'unsafe-eval'"}));
    EXPECT_EQ(std::get<std::string>(m.at("default-src")), "'self'");
  }
  {
    // A list that already holds the source keeps its order and gains no duplicate.
    std::optional<shell::csp::Csp> csp(std::in_place, CspMap{{"script-src", List{"'unsafe-eval'", "'self'"}}});
    shell::csp::relax_csp_for_bridge(csp);
    EXPECT_EQ(std::get<List>(std::get<CspMap>(*csp).at("script-src")), (List{"'unsafe-eval'", "'self'"}));
  }
  {
    // A string value stays a string and gets the source at its end, unlike the text policy where
    // it goes first. The second call must not append it again.
    std::optional<shell::csp::Csp> csp(std::in_place, CspMap{{"script-src", std::string("'self'")}});
    shell::csp::relax_csp_for_bridge(csp);
    shell::csp::relax_csp_for_bridge(csp);
    EXPECT_EQ(std::get<std::string>(std::get<CspMap>(*csp).at("script-src")), "'self' 'unsafe-eval'");
  }
}
