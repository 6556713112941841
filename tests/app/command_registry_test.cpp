/*
 * Checks the command table and how CommandRegistry looks up, checks and runs commands. The Fixture
 * tests start from a registry with the real commands in it, and a test that needs a handler of its
 * own under a real name builds a second, empty registry. The AsyncCommands tests fill or shut down
 * the thread pools behind the calls, to show that a call neither waits for a busy worker nor
 * leaves threads behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "app/cli_launch.hpp"
#include "app/command_setup.hpp"
#include "command_layer/command_registry.hpp"
#include "util/run_parts.hpp"
#include "util/thread_pool.hpp"
#include "../util/live_threads.hpp"

namespace {

using command_layer::Json;

TEST(CommandTable, HoldsOneHundredThirtyOneDistinctNames) {
  // A set drops duplicates, so a name listed twice would make the size fall short of
  // kCommandCount.
  std::set<std::string_view> names(command_layer::kCommandNames.begin(), command_layer::kCommandNames.end());
  EXPECT_EQ(names.size(), command_layer::kCommandCount);
  for (auto n : command_layer::kCommandNames) {
    EXPECT_GE(n.size(), 6u) << n;
    EXPECT_LE(n.size(), 35u) << n;
  }
  EXPECT_TRUE(names.count("ra_run"));
  EXPECT_TRUE(names.count("ra_get_table_column_distinct_values"));
}

// The registry is built from state and events, so it is declared after them: members are built in
// this order and destroyed in reverse, and it is gone before what it was given.
struct Fixture : ::testing::Test {
  command_layer::SharedState state;
  command_layer::NullEventSink events;
  command_layer::CommandRegistry registry{state, events};
  void SetUp() override {
    app::build_shared_state(state, app::cli_launch::LaunchConfig{});
    app::register_all_commands(registry);
  }
};

TEST_F(Fixture, UnknownNamesAreNotFoundExactly) {
  // Near misses of ra_run and get_launch_config: other case, one letter short, a trailing blank.
  // Lookup does not trim or fold case, and the message repeats the name as given.
  for (std::string name : {"RA_RUN", "ra_ru", "get_launch_config ", "no_such_command"}) {
    auto r = registry.call(name, Json::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Command " + name + " not found");
  }
}

TEST_F(Fixture, ArgumentErrorsNameKeyAndCommand) {
  // A registry of its own: the real ra_get_tree is registered in `registry`.
  command_layer::CommandRegistry registry{state, events};
  registry.add("ra_get_tree", command_layer::Mode::Sync, [](const command_layer::Args& a, command_layer::CommandContext&) -> command_layer::Reply {
    SABLEMOOR_TRY(auto id, a.required<std::string>("sessionId"));
    SABLEMOOR_TRY(auto limit, a.optional_or<std::uint32_t>("limit", 7));
    return Json{{"id", id}, {"limit", limit}};
  });
  struct Case {
    Json payload;
    std::string answer;
  };
  // An array as payload counts as an object without keys. A null sessionId is a wrong type, but a
  // null limit means the default 7, and an unknown key is ignored. For limit, -1 is an integer
  // outside the range and so an invalid value, whereas 1.5 has the wrong type.
  const std::vector<Case> cases = {
      {Json::object(),
       "invalid args `sessionId` for command `ra_get_tree`: command ra_get_tree missing required key sessionId"},
      {Json::array(),
       "invalid args `sessionId` for command `ra_get_tree`: command ra_get_tree missing required key sessionId"},
      {Json{{"sessionId", nullptr}},
       "invalid args `sessionId` for command `ra_get_tree`: invalid type: null, expected a string"},
      {Json{{"sessionId", 5}},
       "invalid args `sessionId` for command `ra_get_tree`: invalid type: integer `5`, expected a string"},
      {Json{{"sessionId", "ra_1"}, {"limit", -1}},
       "invalid args `limit` for command `ra_get_tree`: invalid value: integer `-1`, expected u32"},
      {Json{{"sessionId", "ra_1"}, {"limit", 1.5}},
       "invalid args `limit` for command `ra_get_tree`: invalid type: floating point `1.5`, expected u32"},
      {Json{{"sessionId", "ra_1"}, {"limit", nullptr}, {"extra", true}}, R"({"id":"ra_1","limit":7})"},
      {Json{{"sessionId", "ra_1"}, {"limit", 3}}, R"({"id":"ra_1","limit":3})"},
  };
  for (const auto& c : cases) {
    auto r = registry.call("ra_get_tree", c.payload);
    EXPECT_EQ(r ? r->dump() : r.error(), c.answer) << c.payload.dump();
  }
}

TEST_F(Fixture, RegisteringOutsideTheTableOrTwiceIsRefused) {
  auto h = [](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply { return nullptr; };
  // The first name is not in the table; the second was registered by SetUp. Both throw, unlike a
  // failed call, which returns its error.
  EXPECT_THROW(registry.add("not_a_command", command_layer::Mode::Sync, h), std::logic_error);
  EXPECT_THROW(registry.add("get_launch_config", command_layer::Mode::Sync, h), std::logic_error);
}

TEST_F(Fixture, AsynchronousCommandAnswersFromAnotherThread) {
  auto caller = std::this_thread::get_id();
  command_layer::CommandRegistry registry{state, events};  // the real ra_run is registered in the fixture's
  registry.add("ra_run", command_layer::Mode::Async, [caller](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply {
    // The handler runs elsewhere, so its reply carries the comparison back as a JSON boolean; call
    // waits for it.
    return std::this_thread::get_id() != caller;
  });
  auto r = registry.call("ra_run", Json::object());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json(true));
}

using test_threads::live_threads;

// With every worker of the pool taken, an asynchronous command that calls
// another one runs it itself instead of waiting behind it in the queue; once
// the pool has shut down an asynchronous call answers at once.
TEST(AsyncCommands, ACallFromAWorkerNeverWaitsForTheQueue) {
  using namespace command_layer;
  SharedState state;
  // One thread in the pool: ra_run takes it, so the open_file call inside would wait for ever if
  // it were only queued.
  state.put(std::make_shared<CommandLanes>(std::make_shared<util::thread_pool::ThreadPool>(1), 1, 1));
  NullEventSink events;
  CommandRegistry registry{state, events};
  registry.add("open_file", Mode::Async, [](const Args&, CommandContext&) -> Reply { return Json("opened"); });
  registry.add("ra_run", Mode::Async, [&registry](const Args&, CommandContext&) -> Reply {
    auto inner = registry.call("open_file");
    return inner ? *inner : Json(inner.error());
  });
  // Shared between the test and the callback, so that it is still there if the reply comes after a
  // failed assertion has left the test.
  auto answer = std::make_shared<std::promise<Reply>>();
  auto future = answer->get_future();
  ASSERT_TRUE(registry.dispatch("ra_run", Json::object(), [answer](Reply r) { answer->set_value(std::move(r)); }));
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto r = future.get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Json("opened"));

  state.get<CommandLanes>().shutdown();
  // The call must come back with an error rather than wait for a pool that takes no more work.
  auto late = registry.call("open_file");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the program is shutting down");
}

// Every worker of the CPU pool is held and more parts wait in its queue (a
// run on every core): a quick command is answered, and a long one begins at
// once and ends, running its own parts, before any of them is let go.
TEST(AsyncCommands, CommandsDoNotWaitBehindTheCpuPoolsQueue) {
  using namespace command_layer;
  auto cpu = std::make_shared<util::thread_pool::ThreadPool>(2);
  SharedState state;
  state.put(std::make_shared<CommandLanes>(cpu, 1, 2));
  NullEventSink events;
  CommandRegistry registry{state, events};
  registry.add("open_file", Mode::Quick, [](const Args&, CommandContext&) -> Reply { return Json("opened"); });
  registry.add("ra_run", Mode::Async, [cpu](const Args&, CommandContext&) -> Reply {
    std::atomic<int> parts{0};
    util::thread_pool::parallel_for(*cpu, 8, [&](std::size_t) { ++parts; });
    return Json(parts.load());
  });

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Six tasks for two workers: two are held and four stay queued. The test goes on once held is 2,
  // when no worker is free.
  std::atomic<int> held{0};
  for (int i = 0; i < 6; ++i) cpu->submit([released, &held] {
    ++held;
    released.wait();
  });
  while (held.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto start = [&](const std::string& name) {
    auto answer = std::make_shared<std::promise<Reply>>();
    auto future = answer->get_future();
    EXPECT_TRUE(registry.dispatch(name, Json::object(), [answer](Reply r) { answer->set_value(std::move(r)); }));
    return future;
  };
  auto opened = start("open_file");
  auto ran = start("ra_run");
  // Both answers are noted while the workers are still held; after the release they would prove
  // nothing. The assertions come after it, so a failed one does not leave the workers waiting.
  const bool opened_first = opened.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const bool ran_first = ran.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(opened_first) << "the quick command waited for the pool's queue";
  ASSERT_TRUE(ran_first) << "the long command waited for the pool's queue";
  EXPECT_EQ(*opened.get(), Json("opened"));
  EXPECT_EQ(*ran.get(), Json(8));
  // The tasks count through a reference to held, so the workers are joined while it still exists.
  cpu->shutdown();
}

TEST(AsyncCommands, ARegistryWithoutASharedPoolJoinsItsOwn) {
  using namespace command_layer;
  const std::size_t before = test_threads::settled_threads();
  {
    // No CommandLanes is put into state here, so the registry has to provide its own threads.
    SharedState state;
    NullEventSink events;
    CommandRegistry registry{state, events};
    registry.add("open_file", Mode::Async, [](const Args&, CommandContext&) -> Reply {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return nullptr;
    });
    std::vector<std::future<Reply>> calls;
    for (int i = 0; i < 6; ++i) calls.push_back(std::async(std::launch::async, [&] { return registry.call("open_file"); }));
    for (auto& c : calls) EXPECT_TRUE(c.get());
    // The replies are in, but threads beyond the first count remain until the block ends and
    // destroys the registry; the check after it shows that they are gone.
    EXPECT_GT(live_threads(), before);
  }
  EXPECT_EQ(test_threads::threads_back_to(before), before);
}

TEST_F(Fixture, LaunchCommands) {
  auto cfg = registry.call("get_launch_config");
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->dump(), app::cli_launch::to_json(app::cli_launch::LaunchConfig{}).dump());
  auto log = registry.call("headless_log_error", Json{{"message", "boom"}});
  ASSERT_TRUE(log);
  EXPECT_TRUE(log->is_null());
  // The argument is refused before the command can act, so the test process lives on to check the
  // message.
  auto bad = registry.call("exit_app", Json{{"code", "x"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid args `code` for command `exit_app`: invalid type: string \"x\", expected i32");
}

}  // namespace
