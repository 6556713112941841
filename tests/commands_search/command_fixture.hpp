// A command registry with this area's shared state and commands, for tests.
#pragma once

#include <gtest/gtest.h>

#include "app/command_registry.hpp"
#include "app/events.hpp"
#include "app/shared_state.hpp"
#include "commands/search_and_external_setup.hpp"

struct CommandFixture : ::testing::Test {
  app::SharedState state;
  app::NullEventSink events;
  app::CommandRegistry registry{state, events};

  CommandFixture() {
    commands::put_command_run_registry(state);
    commands::register_search_and_external_commands(registry);
  }
};
