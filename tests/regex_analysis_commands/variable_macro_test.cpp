// Variable and macro commands: the stored form of user-variable names, the
// rules of setting and deleting them, and the macro tables.
#include "commands_fixture.hpp"
#include "regex_analysis/commands/user_var_name.hpp"

namespace racmd_test {
namespace {

// Checks how user variables and macros are stored, and which odd inputs are quietly accepted and
// which give an error. Names are first tested alone through the normalising function, then through
// the set and delete commands, which build on the same stored form. The fixture opens session
// `ra_1` before each test, and the steps of a test build on each other's state. Most checks read
// the whole list back, because many commands answer null whether or not they changed something.
TEST(UserVarName, StoredForms) {
  // Worked example: `%l: Count %` loses its outer percent signs, then the scope `l:`, then the
  // spaces, and `Count` is stored as `%g:Count%`. Only one pair of signs is removed, so `%%x%%`
  // keeps an inner pair, and a bare `%%` is taken as a name. An unknown scope such as `x:` stays
  // part of the name. If nothing is left, the result is empty, without the `%g:` wrapping.
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {
      {"x", "%g:x%"},     {" %x% ", "%g:x%"},     {"g:x", "%g:x%"},     {"G:x", "%g:x%"},
      {"l:x", "%g:x%"},   {"u:x", "%g:x%"},       {"%l: Count %", "%g:Count%"},
      {"%%x%%", "%g:%x%%"}, {"%%", "%g:%%%"},     {"%x", "%g:%x%"},     {"x:y", "%g:x:y%"},
      {"", ""},           {"  \t", ""},           {"g:", ""},           {"%g:%", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(regex_analysis::commands::normalize_user_var_name(c.given), c.stored) << c.given;
}

class Variables : public CommandsTest {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on `ra_1`.
  void SetUp() override { ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")"); }
  std::string set(const std::string& sid, const std::string& name, const std::string& value) {
    return answer("ra_set_user_variable", {{"sessionId", sid}, {"name", name}, {"value", value}});
  }
  std::string del(const std::string& sid, const std::string& name) {
    return answer("ra_delete_user_variable", {{"sessionId", sid}, {"name", name}});
  }
  std::string vars() { return answer("ra_get_variables", {{"sessionId", "ra_1"}}); }
};

TEST_F(Variables, SetAndDeleteRules) {
  EXPECT_EQ(vars(), "[]");
  // Session and name are both bad here, and the name error wins: the name is checked before the
  // session is looked up.
  EXPECT_EQ(set("nope", " g: ", "1"), "error: Variable name cannot be empty");
  EXPECT_EQ(set("nope", "x", "1"), "error: Session 'nope' not found");
  EXPECT_EQ(set("ra_1", "x", "1"), "null");
  // `x` and `%g:x%` have the same stored form, so this overwrites the first value. Names are
  // trimmed but values are not.
  EXPECT_EQ(set("ra_1", "%g:x%", " two "), "null");
  EXPECT_EQ(vars(), R"([{"name":"%g:x%","value":" two ","varType":"user","readOnly":false}])");
  // Deleting an empty name is a no-op that does not even look for the session, whereas setting one
  // is an error.
  EXPECT_EQ(del("nope", ""), "null");
  EXPECT_EQ(del("nope", "x"), "error: Session 'nope' not found");
  // Names held outside the stored form (as filter files bring them) and
  // variables that a run assigned.
  with_tree("ra_1", [](auto& t) {
    // `%g:%` normalises to nothing and `plain` to `%g:plain%`, so neither could be found by its
    // stored form alone.
    t.variables.set_user("%g:%", "raw");
    t.variables.set_user("plain", "p");
    t.variables.set("%g:run%", "r");
    return 0;
  });
  // Works because the delete also tries the name exactly as given.
  EXPECT_EQ(del("ra_1", "%g:%"), "null");
  EXPECT_EQ(del("ra_1", "plain"), "null");
  // Answers null but removes nothing: `%g:run%` was assigned by a run, and the delete only touches
  // user variables. The list below still has it.
  EXPECT_EQ(del("ra_1", "run"), "null");
  EXPECT_EQ(vars(), R"([{"name":"%g:run%","value":"r","varType":"mapping","readOnly":false},)"
                    R"({"name":"%g:x%","value":" two ","varType":"user","readOnly":false}])");
  EXPECT_EQ(set("ra_1", "run", "u"), "null");  // a run's variable becomes a user variable
  EXPECT_EQ(del("ra_1", "%x%"), "null");
  EXPECT_EQ(vars(), R"([{"name":"%g:run%","value":"u","varType":"user","readOnly":false}])");
  EXPECT_TRUE(dirty("ra_1"));
}

// The final list proves the quiet rules. The empty name and the unknown `zz` created nothing, and
// the refused action list left `a` as it was. Renaming `a` to the existing `b` replaced `b`, which
// had no actions, with the action of `a`. The unclosed regex macro is stored without being
// compiled.
TEST_F(Variables, MacroTables) {
  const Json action = Json::parse(R"({"id":"m1","captureGroup":1,"actionType":"prefix","params":{"text":"<"}})");
  // Arguments are Json values here and not text, so that rows can embed `action`.
  struct Step {
    const char* command;
    Json args;
    const char* expected;
  } steps[] = {
      {"ra_get_macros", {{"sessionId", "ra_1"}}, "[]"},
      {"ra_get_macro_names", {{"sessionId", "ra_1"}}, "[]"},
      {"ra_get_regex_macros", {{"sessionId", "ra_1"}}, "{}"},
      {"ra_add_macro", {{"sessionId", "ra_1"}, {"name", "a"}}, "null"},
      {"ra_add_macro", {{"sessionId", "ra_1"}, {"name", ""}}, "null"},
      {"ra_update_macro", {{"sessionId", "ra_1"}, {"name", "a"}, {"actions", Json::array({action})}}, "null"},
      {"ra_update_macro", {{"sessionId", "ra_1"}, {"name", "zz"}, {"actions", Json::array({action})}}, "null"},
      {"ra_update_macro", {{"sessionId", "ra_1"}, {"name", "a"}, {"actions", Json::array({1})}},
       "error: invalid args `actions` for command `ra_update_macro`: invalid type: integer `1`, expected struct MappingAction"},
      {"ra_add_macro", {{"sessionId", "ra_1"}, {"name", "b"}}, "null"},
      {"ra_rename_macro", {{"sessionId", "ra_1"}, {"oldName", "a"}, {"newName", "b"}}, "null"},
      {"ra_rename_macro", {{"sessionId", "ra_1"}, {"oldName", "gone"}, {"newName", "b"}}, "null"},
      {"ra_delete_macro", {{"sessionId", "ra_1"}, {"name", ""}}, "null"},
      {"ra_get_macros", {{"sessionId", "ra_1"}},
       R"([{"name":"b","actions":[{"id":"m1","captureGroup":1,"actionType":"prefix","params":{"text":"<"}}]}])"},
      {"ra_set_regex_macro", {{"sessionId", "ra_1"}, {"name", "ip"}, {"pattern", "(unclosed"}}, "null"},
      {"ra_set_regex_macro", {{"sessionId", "ra_1"}, {"name", "n"}, {"pattern", "\\d+"}}, "null"},
      {"ra_delete_regex_macro", {{"sessionId", "ra_1"}, {"name", "n"}}, "null"},
      {"ra_delete_regex_macro", {{"sessionId", "ra_1"}, {"name", "none"}}, "null"},
      {"ra_get_regex_macros", {{"sessionId", "ra_1"}}, R"({"ip":"(unclosed"})"},
      {"ra_get_macro_names", {{"sessionId", "ra_2"}}, "error: Session 'ra_2' not found"},
  };
  for (auto& s : steps) EXPECT_EQ(answer(s.command, s.args), s.expected) << s.command << " " << s.args.dump();
}

}  // namespace
}  // namespace racmd_test
