#include "app/pool_arenas.hpp"

#include <cstddef>
#include <optional>
#include <thread>

// jemalloc's control call, present when the program is linked with it.
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_size, void* new_value,
                       std::size_t new_size) __attribute__((weak));

namespace app::pool_arenas {

namespace {

// One arena and no more: each arena keeps the address space of its own
// high-water mark, so a second one for the pool would grow it run by run.
std::optional<unsigned> pool_arena() {
  static const std::optional<unsigned> made = []() -> std::optional<unsigned> {
    if (!mallctl) return std::nullopt;
    unsigned index = 0;
    std::size_t size = sizeof index;
    if (mallctl("arenas.create", &index, &size, nullptr, 0) != 0) return std::nullopt;
    return index;
  }();
  return made;
}

void move_to_pool_arena() {
  if (auto index = pool_arena()) {
    unsigned value = *index;
    mallctl("thread.arena", nullptr, nullptr, &value, sizeof value);
  }
}

}  // namespace

util::thread_pool::ThreadPool::Starter pool_thread_starter() {
  return [](std::function<void()> body) {
    return std::thread([body = std::move(body)] {
      move_to_pool_arena();
      body();
    });
  };
}

}  // namespace app::pool_arenas
