// Which token a start uses, what gets stored, and the shape of a minted token.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "env_fixture.hpp"
#include "mcp/token.hpp"

namespace mcp_token_test {
namespace {

// Letters, digits, "-" and "_" pass through a query string unchanged, so a minted token reads the
// same with and without percent-encoding.
bool is_minted(const std::string& t) {
  if (t.size() != 43) return false;
  for (char c : t)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

TEST(McpToken, MintedTokensAre43UrlSafeCharactersAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string t = mcp::generate_token();
    ASSERT_TRUE(is_minted(t)) << t;
    seen.insert(t);
  }
  // A set drops duplicates, so a size of 200 means that no token came twice.
  EXPECT_EQ(seen.size(), 200u);
}

struct McpTokenRules : mcp_env::EnvFixture {};

// The rows give the order of the sources: a usable environment value, then the switch that mints
// anew, then the stored token, then the one in the preferences file, and at last a freshly minted
// one. Only that last case writes to the store.
TEST_F(McpTokenRules, ResolutionTable) {
  struct Case {
    const char* name;
    std::optional<std::string> env;
    bool regenerate;
    std::optional<std::string> stored;       // in the credential store
    std::optional<std::string> file_token;   // left in the preferences file by an older version
    std::optional<std::string> want;         // none: a freshly minted token
    bool minted_is_stored;                   // when minted: stored afterwards
  } cases[] = {
      {"env trimmed, not stored", "  from-env\t", false, "kept", {}, "from-env", false},
      {"env blank is unset", "   ", false, "kept", {}, "kept", false},
      {"env not UTF-8 is unset", "\xFF\xFE", false, "kept", {}, "kept", false},
      {"switch mints, store unchanged", {}, true, "kept", {}, {}, false},
      {"stored token", {}, false, "kept", {}, "kept", false},
      {"stored token trimmed", {}, false, "  kept \n", {}, "kept", false},
      {"blank stored token is none", {}, false, "  ", {}, {}, true},
      {"token of the preferences file", {}, false, {}, "legacy", "legacy", false},
      {"nothing stored: minted and stored", {}, false, {}, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files go before each row, or a token left by the row before would answer for this one.
    std::filesystem::remove(token_file());
    std::filesystem::remove(prefs / "preferences.tvpref");
    set_env("TARNVALE_MCP_TOKEN", c.env);
    if (c.stored) write(token_file(), *c.stored);
    // The nested braces build objects, here {"mcp":{"regenerate_token_each_start":false}}.
    nlohmann::json file = {{"mcp", {{"regenerate_token_each_start", c.regenerate}}}};
    if (c.file_token) file["mcp"]["token"] = *c.file_token;
    write(prefs / "preferences.tvpref", file.dump());

    std::string token = mcp::resolve_and_persist_mcp_token();
    if (c.want) {
      EXPECT_EQ(token, *c.want);
    } else {
      EXPECT_TRUE(is_minted(token)) << token;
    }
    if (c.want || !c.minted_is_stored) {
      // The store must be as the row left it, byte for byte: "  kept \n" is used trimmed but stays
      // untrimmed on disk, and the preferences file's token is not copied into the store.
      EXPECT_EQ(stored_token(), c.stored);
    } else {
      EXPECT_EQ(stored_token(), token);
      EXPECT_EQ(mcp::resolve_and_persist_mcp_token(), token) << "the next start uses the stored token";
    }
  }
}

TEST_F(McpTokenRules, WithoutAPreferencesFileTheStoredTokenIsStillUsed) {
  ASSERT_FALSE(std::filesystem::exists(prefs / "preferences.tvpref"));
  // With neither file nor stored token this mints one and stores it, which gives the later calls
  // something to find.
  std::string first = mcp::resolve_and_persist_mcp_token();
  EXPECT_EQ(stored_token(), first);
  EXPECT_EQ(mcp::resolve_and_persist_mcp_token(), first);
  // An unreadable file counts as defaults, and the store still answers.
  write(prefs / "preferences.tvpref", "{not json");
  EXPECT_EQ(mcp::resolve_and_persist_mcp_token(), first);
}

TEST_F(McpTokenRules, SwitchGivesANewTokenEveryStart) {
  write(prefs / "preferences.tvpref", R"({"mcp":{"regenerate_token_each_start":true}})");
  std::string a = mcp::resolve_and_persist_mcp_token(), b = mcp::resolve_and_persist_mcp_token();
  EXPECT_NE(a, b);
  // Tokens minted because of the switch live for one start only and never reach the store.
  EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(McpTokenRules, RegenerateStoresTheNewTokenOrAnswersTheStoreError) {
  // The variable has no say here: regenerating mints and stores a token even while the environment
  // names another.
  set_env("TARNVALE_MCP_TOKEN", "ignored");
  auto first = mcp::regenerate_token();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(stored_token(), *first);
  auto second = mcp::regenerate_token();
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);

  // A file where the preferences folder should be: nothing can be stored.
  std::filesystem::path blocked = root / "blocked";
  // A regular file cannot have a folder below it, so creating the preferences folder under this
  // path fails.
  write(blocked, "x");
  set_env("WOX_TV_PREFS_DIR", (blocked / "prefs").string());
  auto failed = mcp::regenerate_token();
  ASSERT_FALSE(failed);
  // Only the prefix is fixed, since the rest of the message depends on the cause of the failure.
  EXPECT_TRUE(failed.error().starts_with("store agent token: ")) << failed.error();
}

}  // namespace
}  // namespace mcp_token_test
