// A command registry over a fresh, empty preferences folder (and a home
// folder of its own), with the environment restored afterwards.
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

#include "app/cli_launch.hpp"
#include "app/command_setup.hpp"
#include "command_layer/command_registry.hpp"

namespace prefs_test {

namespace fs = std::filesystem;
using command_layer::Json;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole content. The parent folder must already exist, since opening a stream creates
// none.
inline void write_file(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

struct PrefsFixture : ::testing::Test {
  fs::path root;   // everything of the test lives here
  fs::path dir;    // WOX_TV_PREFS_DIR
  fs::path home;   // HOME
  command_layer::SharedState state;
  command_layer::NullEventSink events;
  // Built from state and events, so it has to be declared after them: members are constructed in
  // declaration order and destroyed in reverse.
  command_layer::CommandRegistry registry{state, events};
  // The value each variable had before the test first changed it; an empty optional means it was
  // not set and must be unset again.
  std::map<std::string, std::optional<std::string>> saved_env;

  void set_env(const char* name, std::optional<std::string> value) {
    // Only the first change of a name is recorded. A test that sets WOX_TV_PREFS_DIR again after
    // SetUp would otherwise store the fixture's folder as the value to restore.
    if (!saved_env.count(name)) {
      const char* old = std::getenv(name);
      saved_env[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

  void SetUp() override {
    root = fs::temp_directory_path() /
           ("sablemoor-prefs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    dir = root / "prefs";
    home = root / "home";
    fs::create_directories(dir);
    fs::create_directories(home);
    set_env("WOX_TV_PREFS_DIR", dir.string());
    set_env("HOME", home.string());
    set_env("USERPROFILE", std::nullopt);
    set_env("XDG_CONFIG_HOME", std::nullopt);
    // No session bus: the token goes to the file store, never to a keyring.
    set_env("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // The environment is in place before this point, so whatever the setup reads from it leads to
    // the test's folders and not to the user's.
    app::build_shared_state(state, app::cli_launch::LaunchConfig{});
    app::register_all_commands(registry);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_env) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    // With an error code the cleanup cannot throw. Owner rights are added to the root first, so a
    // test that took them away does not block its removal.
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  fs::path prefs_file() const { return dir / "preferences.tvpref"; }

  // gtest's ASSERT macros cannot be used in a function that returns a value, so a failed call is
  // recorded and null is returned, letting the test go on to its own comparison.
  Json call_ok(const std::string& name, Json args = Json::object()) {
    auto r = registry.call(name, std::move(args));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  }
  // The counterpart for calls that must fail: an unexpected success is recorded with its answer,
  // and the empty string returned then matches no expected message.
  std::string call_err(const std::string& name, Json args = Json::object()) {
    auto r = registry.call(name, std::move(args));
    EXPECT_FALSE(r) << name << " answered " << (r ? r->dump() : "");
    return r ? std::string() : r.error();
  }
};

}  // namespace prefs_test
