/*
 * Checks how the tokens of a report template are found and filled, from building the values to
 * replacing the text. A fixed time and a fixed set of variables go through the real context
 * builder, and the common token test expands its templates with the result. Tokens with attributes
 * are tested apart, first for where they are found and then for how a callback replaces them. The
 * user name test changes the process environment and puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "regex_analysis/reports/common_tokens.hpp"
#include "regex_analysis/reports/pragma_tokens.hpp"
#include "regex_analysis/reports/token_context.hpp"
#include "regex_analysis/reports/var_names.hpp"

namespace regex_analysis::reports {
namespace {

// Stands for 2024-03-07 09:05:03: tm_year counts from 1900 and tm_mon from 0, so 2 is March. The
// one-digit parts make missing zero padding show up.
std::tm instant() {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  return t;
}

// The values are picked to be awkward: a backslash path with HTML characters in its file name, a
// local variable named like a global one, and a value that itself holds a token. Time and user
// name are passed in, so results do not depend on the machine.
ReportTokenContext context() {
  ReportTokenSource src;
  src.log_path = "C:\\logs\\a&<b>.log";
  src.filter_path = "/home/u/filters/web.tvsession";
  src.variables = {{"%g:count%", "5"},
                   {"%g:two words%", "2w"},
                   {"%l:count%", "local"},
                   {"%G:Upper%", "up"},
                   {"%g:html%", "<b>&'\"</b>"},
                   {"%g:nested%", "[{{var:count}}]"}};
  return make_report_token_context(src, instant(), "ann");
}

TEST(ReportTokenContext, BuildsNamesDateTimeAndOnlyGlobalVariables) {
  ReportTokenContext ctx = context();
  EXPECT_EQ(ctx.log_filename, "a&<b>.log");
  EXPECT_EQ(ctx.session_filename, "web.tvsession");
  EXPECT_EQ(ctx.date, "2024-03-07");
  EXPECT_EQ(ctx.time, "09:05:03");
  EXPECT_EQ(ctx.username, "ann");
  // Six variables go in and "%l:count%" is left out; the prefix test accepts both "%g:" and "%G:",
  // which leaves five.
  EXPECT_EQ(ctx.global_vars.size(), 5u);
  EXPECT_EQ(ctx.global_vars.count("%l:count%"), 0u);
  EXPECT_EQ(ctx.global_vars.at("%G:Upper%"), "up");  // key kept as stored

  // An empty source gives an empty log name, but the session name falls back to a fixed text.
  ReportTokenContext bare = make_report_token_context({}, instant(), "");
  EXPECT_EQ(bare.log_filename, "");
  EXPECT_EQ(bare.session_filename, "unsaved.tvsession");
}

// Both slash kinds separate parts, whatever the platform. Trailing separators and a last "." are
// skipped, so "logs\.\" gives "logs". A path with no usable last part, such as a root or one
// ending in "..", comes back whole.
TEST(ReportTokenContext, BasenameOfPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\logs\\app.log", "app.log"}, {"/var/log/app.log", "app.log"},
      {"/var/log/", "log"},             {"logs\\.\\", "logs"},
      {"app.log", "app.log"},           {"", ""},
      {"/", "/"},                       {"C:\\", "C:\\"},
      {"/var/..", "/var/.."},           {"[command] ls -l /tmp", "tmp"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(basename(path), want) << path;
}

TEST(ReportTokenContext, UserNameFromUserThenUsername) {
  const char* old_user = std::getenv("USER");
  const char* old_name = std::getenv("USERNAME");
  // The values are copied before the first setenv, which may invalidate what getenv returned.
  // After that the old pointers are only compared with null.
  std::string keep_user = old_user ? old_user : "";
  std::string keep_name = old_name ? old_name : "";
  setenv("USER", "", 1);
  setenv("USERNAME", "other", 1);
  EXPECT_EQ(report_username(), "");  // empty USER counts; USERNAME not read
  // The bytes 0xff and 0xfe cannot occur in UTF-8, so this value is passed over and USERNAME is
  // read.
  setenv("USER", "\xff\xfe", 1);
  EXPECT_EQ(report_username(), "other");  // not UTF-8 counts as absent
  unsetenv("USER");
  unsetenv("USERNAME");
  EXPECT_EQ(report_username(), "unknown");
  // Both variables are unset by now, so one that was absent at the start needs no step. The checks
  // above are EXPECT, not ASSERT, so a failure still reaches this point.
  if (old_user) setenv("USER", keep_user.c_str(), 1);
  if (old_name) setenv("USERNAME", keep_name.c_str(), 1);
}

// Blanks are trimmed, one enclosing pair of percent signs is removed, then one scope prefix, and
// the rest is wrapped as a global key: "% count %" becomes "count", then "%g:count%". Only one
// pair goes, so "%%g:x%%" keeps its inner signs. An l: or u: prefix also leads to the global key,
// an unknown one such as "x:" stays in the name, and an empty name gives an empty key.
TEST(UserVarName, NormalisesToTheStoredKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"count", "%g:count%"},      {"  count ", "%g:count%"},  {"g:count", "%g:count%"},
      {"G:count", "%g:count%"},    {"l:count", "%g:count%"},   {"u: count", "%g:count%"},
      {"%g:count%", "%g:count%"},  {"% count %", "%g:count%"}, {"Two Words", "%g:Two Words%"},
      {"%%", "%g:%%%"},            {"%g:%", ""},               {"%%g:x%%", "%g:%g:x%%"},
      {"g:", ""},                  {"   ", ""},                 {"x:y", "%g:x:y%"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(normalize_user_var_name(name), want) << name;
}

struct ExpandCase {
  const char* text;
  const char* html;   // escape on
  const char* plain;  // escape off
};

// A well-formed token whose variable is unknown becomes empty text, while a malformed or unknown
// token stays as written. Variable names are case-sensitive, so "Count" finds nothing. "l:count"
// yields 5 and not "local", because local variables never enter the context.
TEST(CommonTokens, ExpandsEveryFormOnBothRoads) {
  const ExpandCase cases[] = {
      {"no tokens <b>&</b>", "no tokens <b>&</b>", "no tokens <b>&</b>"},
      {"{{report:date}} {{report:time}}", "2024-03-07 09:05:03", "2024-03-07 09:05:03"},
      {"<p>{{report:logFilename}}</p>", "<p>a&amp;&lt;b&gt;.log</p>", "<p>a&<b>.log</p>"},
      {"{{report:sessionFilename}}/{{report:username}}", "web.tvsession/ann", "web.tvsession/ann"},
      // Fixed tokens are exact and case-sensitive.
      {"{{report:Date}}{{ report:date}}{{report:date }}", "{{report:Date}}{{ report:date}}{{report:date }}",
       "{{report:Date}}{{ report:date}}{{report:date }}"},
      {"{{var:count}}|{{var: count }}|{{var:g:count}}|{{var:%g:count%}}|{{var:G:count}}|{{var:l:count}}",
       "5|5|5|5|5|5", "5|5|5|5|5|5"},
      {R"({{report:globalVar name="count"}}|{{report:globalVar  name="count" }})", "5|5", "5|5"},
      {"[{{var:Count}}]", "[]", "[]"},
      {"[{{var:missing}}]", "[]", "[]"},
      {"[{{var:g:}}]", "[]", "[]"},
      // A blank inside a name needs the long form.
      {R"({{report:globalVar name="two words"}})", "2w", "2w"},
      {"{{var:two words}}", "{{var:two words}}", "{{var:two words}}"},
      // Malformed tokens stay as written.
      {R"({{report:globalVar name=""}})", R"({{report:globalVar name=""}})", R"({{report:globalVar name=""}})"},
      {R"({{report:globalVarname="count"}})", R"({{report:globalVarname="count"}})",
       R"({{report:globalVarname="count"}})"},
      {"{{var:}}{{var:count}", "{{var:}}{{var:count}", "{{var:}}{{var:count}"},
      {"{{unknown:count}} {{report:whatever}}", "{{unknown:count}} {{report:whatever}}",
       "{{unknown:count}} {{report:whatever}}"},
      // Values are escaped on the HTML road only; the template is not.
      {"<i>{{var:html}}</i>", "<i>&lt;b&gt;&amp;&#39;&quot;&lt;/b&gt;</i>", "<i><b>&'\"</b></i>"},
      // A value inserted by the long form is seen by the short form.
      {R"({{report:globalVar name="nested"}})", "[5]", "[5]"},
      // A short-form name may hold "{": the leftmost match takes it all.
      {"{{var:{{var:count}}", "", ""},
  };
  ReportTokenContext ctx = context();
  for (const ExpandCase& c : cases) {
    EXPECT_EQ(replace_common_tokens(c.text, ctx, true), c.html) << c.text;
    EXPECT_EQ(replace_common_tokens(c.text, ctx, false), c.plain) << c.text;
  }
}

// The matches come back in text order with the kinds mixed. The id is read from nodeId for search
// results and graphs, and from markerId for markers.
TEST(PragmaTokens, FindsEveryAttributeTokenWithItsAttributes) {
  std::string text =
      R"(<p>{{report:searchResults nodeId="node_4" mode="table" pdf_fontsize="7" html_fontsize="9"}}</p>)"
      R"({{report:marker markerId="mk_2" html_fontsize="8"}} x {{report:graph nodeId="node_9" width="600"}})"
      R"({{report:searchResults   html_fontsize="9"   nodeId="node_5"}})";
  std::vector<PragmaToken> found = find_pragma_tokens(text);
  // ASSERT stops the test here, since the indexing below needs four entries.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].kind, PragmaKind::SearchResults);
  ASSERT_NE(found[0].target(), nullptr);
  EXPECT_EQ(*found[0].target(), "node_4");
  EXPECT_EQ(*found[0].attr("pdf_fontsize"), "7");
  EXPECT_EQ(*found[0].attr("mode"), "table");
  // Calling rfind with position 0 is a starts-with test. Together with the next check it fixes the
  // range as half-open: begin is at the first brace and end is one past the last.
  EXPECT_EQ(text.substr(found[0].begin, found[0].end - found[0].begin).rfind("{{report:searchResults", 0), 0u);
  EXPECT_EQ(text.substr(found[0].end - 2, 2), "}}");
  EXPECT_EQ(found[1].kind, PragmaKind::Marker);
  EXPECT_EQ(*found[1].target(), "mk_2");
  EXPECT_EQ(found[2].kind, PragmaKind::Graph);
  EXPECT_EQ(*found[2].target(), "node_9");
  EXPECT_EQ(*found[3].target(), "node_5");  // attribute order does not matter
}

TEST(PragmaTokens, RejectsWhatIsNoAttributeToken) {
  const char* none[] = {
      R"({{report:searchResultsX nodeId="a"}})",  // name must end at a non-word character
      R"({{report:SearchResults nodeId="a"}})",   // case-sensitive
      R"({{report:graph nodeId="a"})",            // one closing brace
      R"({{report:graph nodeId="a" } }})",        // "}" ends the token
      R"({{report:table nodeId="a"}})",           // unknown token
      R"({{ report:graph nodeId="a"}})",
      "{{report:marker",
  };
  for (const char* t : none) EXPECT_TRUE(find_pragma_tokens(t).empty()) << t;

  // Without attributes or with an empty id the token is found, with no target.
  std::vector<PragmaToken> bare = find_pragma_tokens(R"({{report:graph}}{{report:marker markerId=""}})");
  // A null target covers both an absent and an empty id, so callers must test it before
  // dereferencing.
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_EQ(bare[0].target(), nullptr);
  EXPECT_EQ(bare[1].target(), nullptr);
}

TEST(PragmaTokens, ReplacesTokensAndLeavesDeclinedOnesInPlace) {
  std::string text = R"(a{{report:graph nodeId="g1" mode="x"}}b{{report:searchResults nodeId="n1"}}c)";
  // Returning nullopt keeps the token's own text, while a string takes the place of the whole
  // token, braces included.
  std::string out = replace_pragma_tokens(text, [](const PragmaToken& t) -> std::optional<std::string> {
    if (t.kind == PragmaKind::Graph) return std::nullopt;
    // Only the search results token gets here, and it has an id, so target() is not null.
    return "[" + *t.target() + "]";
  });
  // The trailing "c" shows that copying resumes right after a token whose replacement has another
  // length.
  EXPECT_EQ(out, R"(a{{report:graph nodeId="g1" mode="x"}}b[n1]c)");
}

}  // namespace
}  // namespace regex_analysis::reports
