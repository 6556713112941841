// The set-once port cell of the test mode and the host choice.
#include <gtest/gtest.h>

#include "app/cli_launch.hpp"
#include "app/test_mode.hpp"
#include "shell/bridge_token.hpp"
#include "shell/host_choice.hpp"

// The first call settles the cell even when it stores no port: after set(std::nullopt), set(1) is
// refused. get() alone cannot tell a cell that was never set from one settled without a port.
TEST(TestMode, ThePortCellKeepsItsFirstValue) {
  app::test_mode::PortCell cell;
  EXPECT_FALSE(cell.get());
  EXPECT_TRUE(cell.set(9000));
  EXPECT_FALSE(cell.set(9100));
  EXPECT_FALSE(cell.set(std::nullopt));
  EXPECT_EQ(cell.get(), 9000);
  app::test_mode::PortCell empty;
  EXPECT_TRUE(empty.set(std::nullopt));
  EXPECT_FALSE(empty.set(1));
  EXPECT_FALSE(empty.get());
}

// A named host wins over display and mode. With the variable unset or empty, mcpServer gets no
// host even with a display; the other modes get a window if there is a display, and without one
// only the batch mode runs headless.
TEST(HostChoice, TheVariableWinsElseTheDisplayDecides) {
  app::cli_launch::LaunchConfig normal, batch, mcp;
  batch.mode = "headlessBatchFile";
  batch.headless = true;
  mcp.mode = "mcpServer";
  mcp.headless = true;
  using shell::HostKind;
  struct Case {
    const char* env;
    bool display;
    const app::cli_launch::LaunchConfig* config;
    HostKind kind;
  } cases[] = {
      {"window", false, &normal, HostKind::Window},   {"headless", true, &normal, HostKind::Headless},
      {"none", true, &batch, HostKind::None},         {nullptr, true, &normal, HostKind::Window},
      {"", false, &normal, HostKind::None},           {nullptr, false, &batch, HostKind::Headless},
      {nullptr, false, &mcp, HostKind::None},         {nullptr, true, &batch, HostKind::Window},
      {nullptr, true, &mcp, HostKind::None},          {"window", true, &mcp, HostKind::Window},
  };
  for (auto& c : cases) {
    auto k = shell::choose_host(c.env, c.display, c.config->mode);
    ASSERT_TRUE(k);
    EXPECT_EQ(*k, c.kind) << (c.env ? c.env : "(unset)") << " " << c.config->mode;
  }
  // An unknown word is an error that quotes it, not a silent fall back to the display.
  auto bad = shell::choose_host("gtk", true, normal.mode);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "SABLEMOOR_SHELL must be window, headless or none, not \"gtk\"");
}

// 64 hex digits carry 32 bytes. Two empty strings compare as unequal, so a token that was never
// set matches nothing.
TEST(BridgeToken, TokensAreFreshHexAndCompareExactly) {
  std::string a = shell::bridge_token::generate(), b = shell::bridge_token::generate();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(shell::bridge_token::equal(a, a));
  EXPECT_FALSE(shell::bridge_token::equal(a, b));
  EXPECT_FALSE(shell::bridge_token::equal(a, a.substr(0, 63)));
  EXPECT_FALSE(shell::bridge_token::equal("", ""));
}
