#include "shell/gtk_thread.hpp"

#include <atomic>
#include <thread>

namespace shell::gtk_thread {

namespace {
std::atomic<std::thread::id> main_id{};
}

void mark_main_thread() { main_id.store(std::this_thread::get_id()); }

bool on_main_thread() { return main_id.load() == std::this_thread::get_id(); }

}  // namespace shell::gtk_thread
