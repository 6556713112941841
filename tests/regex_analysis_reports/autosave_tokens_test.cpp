/*
 * Checks how autosave paths are made: one function cleans a single path component, the other
 * expands report_autosave tokens in a template. Token values such as the user name or a variable
 * are cleaned before they are inserted, while the report folder keeps its separators.
 */
#include "regex_analysis/reports/autosave_tokens.hpp"

#include <gtest/gtest.h>

namespace regex_analysis::reports {
namespace {

TEST(AutosaveTokens, SanitisesOneName) {
  // The explicit length 7 keeps the NUL inside the string. The two-byte control character \xc2\x85
  // becomes one underscore, and reserved device names get a leading underscore in either case,
  // with or without an extension.
  const std::pair<std::string, std::string> cases[] = {
      {"app.log", "app.log"},
      {R"(a/b\c:d*e?f"g<h>i|j)", "a_b_c_d_e_f_g_h_i_j"},
      {std::string("t\tn\nz\0x", 7), "t_n_z_x"},
      {"del\x7f" "c1\xc2\x85" "é", "del_c1_é"},
      {"CON", "_CON"}, {"con.txt", "_con.txt"}, {"Lpt9.a.b", "_Lpt9.a.b"}, {"nul", "_nul"},
      {"CON1", "CON1"}, {"COM0", "COM0"}, {"con ", "con "}, {"", ""},
      {"..", ".."}, {"  spaced  ", "  spaced  "},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sanitize_path_component(in), want) << in;
}

TEST(AutosaveTokens, ExpandsPathTemplate) {
  ReportTokenSource src;
  src.log_path = "/var/log/app:1.log";
  src.filter_path = "C:\\f\\web.tvsession";
  src.variables = {{"%g:env%", "prod/eu"}, {"%g:two words%", "x"}};
  std::tm now{};
  // tm_mon counts from 0, so 4 is May and the date reads 2024_05_17.
  now.tm_year = 2024 - 1900;
  now.tm_mon = 4;
  now.tm_mday = 17;
  now.tm_hour = 8;
  now.tm_min = 3;
  now.tm_sec = 59;
  ReportTokenContext ctx = make_report_token_context(src, now, "a<b");

  struct Case {
    const char* tpl;
    const char* dir;
    const char* want;
  };
  // An unknown variable expands to nothing, but an empty name or a wrongly cased token stays as
  // written.
  const Case cases[] = {
      {"{{report_autosave:reportDir}}/{{report_autosave:date}}/daily", " D:\\Reports\\/ ", "D:\\Reports/2024_05_17/daily"},
      {"{{report_autosave:time}}-{{report_autosave:username}}-{{report_autosave:logFilename}}", "", "08_03-a_b-app_1.log"},
      {"{{report_autosave:sessionFilename}}", "", "web.tvsession"},
      {R"(/r/{{report_autosave:globalVar name="env"}}/{{report_autosave:globalVar  name="g:two words" }})", "", "/r/prod_eu/x"},
      {R"(/r/{{report_autosave:globalVar name="missing"}}.)", "", "/r/."},
      {R"({{report_autosave:globalVar name=""}}{{report_autosave:Date}}{{report:date}})", "",
       R"({{report_autosave:globalVar name=""}}{{report_autosave:Date}}{{report:date}})"},
      {" /keep/{{report_autosave:reportDir}} ", "", " /keep/ "},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_autosave_tokens(c.tpl, c.dir, ctx, now), c.want) << c.tpl;
}

}  // namespace
}  // namespace regex_analysis::reports
