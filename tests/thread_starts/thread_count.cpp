// Counts the threads this test binary starts: pthread_create is taken over
// here and hands on to the C library's, so every std::thread (the pool's
// workers too) goes through it.
#include "thread_count.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <filesystem>

namespace {
std::atomic<std::size_t> g_started{0};
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "pthread_create"));
  g_started.fetch_add(1);
  return real(thread, attr, start, arg);
}

namespace thread_starts {

std::size_t threads_started() { return g_started.load(); }

std::size_t live_threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

}  // namespace thread_starts
