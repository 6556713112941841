// A fresh preferences folder and home for each test, no session bus (the
// token goes to the file store, never to a keyring), and the environment
// restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace mcp_env {

namespace fs = std::filesystem;

// Base for tests that read or write user files. A derived SetUp calls this one first, and a
// derived TearDown calls this one last.
struct EnvFixture : ::testing::Test {
  fs::path root;
  fs::path prefs;
  // The value each variable had before the test; nullopt means it was unset, which differs from
  // set but empty.
  std::map<std::string, std::optional<std::string>> saved;

  void set_env(const char* name, std::optional<std::string> value) {
    // Remembers the first value alone, so setting a variable twice still restores the original.
    if (!saved.count(name)) {
      const char* old = std::getenv(name);
      saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

  void SetUp() override {
    // The process id and test name keep parallel runs apart. A leftover folder of the same name is
    // removed first.
    root = fs::temp_directory_path() / ("sablemoor-mcp-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    prefs = root / "prefs";
    fs::create_directories(prefs);
    fs::create_directories(root / "home");
    set_env("WOX_TV_PREFS_DIR", prefs.string());
    set_env("HOME", (root / "home").string());
    set_env("USERPROFILE", std::nullopt);
    set_env("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    set_env("TARNVALE_MCP_TOKEN", std::nullopt);
  }
  void TearDown() override {
    for (auto& [name, value] : saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::error_code ec;
    // The error code overload keeps a failed clean-up from throwing.
    fs::remove_all(root, ec);
  }

  fs::path token_file() const { return prefs / ".agent-token"; }
  // Gives nullopt if the file cannot be opened, otherwise its exact bytes, untrimmed.
  std::optional<std::string> stored_token() const {
    std::ifstream in(token_file(), std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Replaces earlier content; the parent folder must exist.
  void write(const fs::path& p, const std::string& text) const {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
  }
};

}  // namespace mcp_env
