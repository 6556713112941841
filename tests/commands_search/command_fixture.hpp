// A command registry with this area's shared state and commands, for tests.
#pragma once

#include <gtest/gtest.h>

#include "command_layer/command_registry.hpp"
#include "command_layer/events.hpp"
#include "command_layer/shared_state.hpp"
#include "commands/log_file_commands.hpp"
#include "commands/search_and_external_setup.hpp"
#include "file_model/session.hpp"

struct CommandFixture : ::testing::Test {
  command_layer::SharedState state;
  command_layer::NullEventSink events;
  command_layer::CommandRegistry registry{state, events};

  CommandFixture() {
    state.put(std::make_shared<file_model::session::SessionRegistry>());
    commands::put_command_run_registry(state);
    commands::register_log_file_commands(registry);
    commands::register_search_and_external_commands(registry);
  }

  // Opens a memory buffer and answers its file id.
  std::string open_text(const std::string& content) {
    auto r = registry.call("open_memory_buffer", {{"sourceLabel", "test"}, {"content", content}});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? (*r)["fileId"].get<std::string>() : std::string();
  }
};
