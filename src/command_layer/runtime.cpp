/*
 * Hands each call on to the thread pool in util and keeps no state, so the setting lives in one
 * place.
 */
#include "command_layer/runtime.hpp"

#include "util/cpu_pool.hpp"

namespace command_layer::runtime {

void set_thread_count(std::size_t n) { util::thread_pool::set_thread_setting(n); }

std::optional<std::size_t> thread_cap() { return util::thread_pool::thread_setting(); }

std::size_t async_pool_bound() { return util::thread_pool::pool_bound(); }

}  // namespace command_layer::runtime
