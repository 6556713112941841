// A command registry with the analysis commands over a fresh shared state,
// with helpers that answer a call as the text a reader compares against:
// the compact JSON of the answer, or "error: " and the error text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/command_setup.hpp"
#include "command_layer/events_testing.hpp"
#include "command_layer/written_json.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace racmd_test {

using Json = command_layer::Json;

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() : registry(state, events) {
    // The preferences folder (and the list of chosen files in it) is the
    // test's own, never the user's.
    const char* old = std::getenv("WOX_TV_PREFS_DIR");
    old_prefs_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("WOX_TV_PREFS_DIR", (tmp() / "prefs").c_str(), 1);
    app::build_shared_state(state, app::cli_launch::LaunchConfig{});
    regex_analysis::commands::register_regex_analysis_commands(registry);
  }

  ~CommandsTest() override {
    if (old_prefs_) ::setenv("WOX_TV_PREFS_DIR", old_prefs_->c_str(), 1);
    else ::unsetenv("WOX_TV_PREFS_DIR");
    std::error_code ec;
    if (!tmp_.empty()) std::filesystem::remove_all(tmp_, ec);
  }

  command_layer::Reply call(const std::string& name, Json args = Json::object()) { return registry.call(name, std::move(args)); }

  // The answer as compact JSON (an answer written as text, as it was
  // written), or "error: {text}".
  std::string answer(const std::string& name, Json args = Json::object()) {
    auto r = call(name, std::move(args));
    if (!r) return "error: " + r.error();
    if (const auto* text = command_layer::written_json_text(*r)) return std::string(text->begin(), text->end());
    return r->dump();
  }

  // Runs `f(tree)` on a session's tree under the registry's lock.
  template <class F>
  auto with_tree(const std::string& sessionId, F&& f) {
    auto lock = state.get<regex_analysis::session::SharedSessions>().lock();
    auto* s = (*lock)->get_session(sessionId);
    if (!s) throw std::runtime_error("no session " + sessionId);
    return f(s->tree);
  }

  bool dirty(const std::string& sessionId) { return call("ra_is_dirty", {{"sessionId", sessionId}})->get<bool>(); }

  // A private folder for files of the test, removed afterwards.
  const std::filesystem::path& tmp() {
    if (tmp_.empty()) {
      char templ[] = "/tmp/racmd-test-XXXXXX";
      tmp_ = ::mkdtemp(templ);
    }
    return tmp_;
  }

  command_layer::SharedState state;
  command_layer::RecordingEventSink events;
  command_layer::CommandRegistry registry;

 private:
  std::filesystem::path tmp_;
  std::optional<std::string> old_prefs_;
};

}  // namespace racmd_test
