// The command dispatcher: the fixed table of the interface's 132 command
// names, the handlers registered for them, and the call path. A synchronous
// handler runs on the thread that dispatches (the bridge keeps that one
// thread for all of them); an asynchronous one runs on a lane of the shared
// state's `CommandLanes` and answers when it ends: a quick one on the quick
// lane, a long one on a caller thread of its own. A name without a handler
// is "Command {} not found", like a name outside the table.
#pragma once

#include <array>
#include <atomic>
#include <expected>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "command_layer/command_args.hpp"
#include "command_layer/command_lanes.hpp"
#include "command_layer/events.hpp"
#include "command_layer/shared_state.hpp"
#include "command_layer/streamed_json.hpp"

namespace command_layer {

using Reply = std::expected<Json, std::string>;

struct CommandContext {
  SharedState& state;
  EventSink& events;
  // Set when the caller can send an answer as it renders (see StreamedJson).
  std::shared_ptr<StreamedSlot> streamed = nullptr;
  // The CPU pool of the registry's lanes, for the split work of the command
  // (held, since an answer sent as it renders may use it after the call).
  std::shared_ptr<util::thread_pool::ThreadPool> cpu = nullptr;
};

using Handler = std::function<Reply(const Args&, CommandContext&)>;
// Sync: on the dispatching thread. Quick: asynchronous and short (answered
// in milliseconds whatever else runs). Async: asynchronous and long, the
// caller of its own split work.
enum class Mode { Sync, Quick, Async };

inline constexpr std::size_t kCommandCount = 133;
// Every command name of the interface, in registration order.
extern const std::array<std::string_view, kCommandCount> kCommandNames;

std::string not_found(std::string_view name);  // "Command {} not found"

class CommandRegistry {
 public:
  // Asynchronous commands run on the shared state's lanes; without them
  // there the registry keeps lanes of its own, joined when it is destroyed.
  CommandRegistry(SharedState& state, EventSink& events);

  // Registers the handler of a name of the table; registering a name outside
  // the table, or twice, is a programming error (throws).
  void add(std::string_view name, Mode mode, Handler handler);

  // Runs the call. Answers false (and never calls `done`) for an unknown
  // name; otherwise `done` is called exactly once, from this thread for a
  // synchronous command or later from a worker for an asynchronous one.
  // An asynchronous command called from a worker of the lanes runs on that
  // worker (it never waits for a task queued behind it); once its lane has
  // shut down it answers "the program is shutting down".
  // `repeated`: the keys the payload's text gave twice (see `Args`);
  // `streamed`: where the command may leave a streamed answer.
  bool dispatch(const std::string& name, Json payload, std::function<void(Reply)> done,
                util::json::RepeatedKeys repeated = {}, std::shared_ptr<StreamedSlot> streamed = nullptr);

  // Convenience for tests and internal callers: waits for the answer;
  // an unknown name answers "Command {} not found".
  Reply call(const std::string& name, Json payload = Json::object());

  SharedState& state() { return state_; }
  // The CPU pool its commands' split work runs on.
  const std::shared_ptr<util::thread_pool::ThreadPool>& cpu_pool_of_lanes() const { return lanes_->cpu; }
  EventSink& events() { return events_; }
  void set_events(EventSink& events) { events_ref_.store(&events); }

 private:
  struct Entry {
    Mode mode;
    Handler handler;
  };
  EventSink& current_events() {
    EventSink* e = events_ref_.load();
    return e ? *e : events_;
  }
  SharedState& state_;
  EventSink& events_;
  std::atomic<EventSink*> events_ref_{nullptr};
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::shared_ptr<CommandLanes> lanes_;  // last: joined first when they are the registry's own
};

}  // namespace command_layer
