// Runs work on the GTK main thread (the thread of the event loop) and waits
// for its answer; on that thread itself the work runs at once.
#pragma once

#include <glib.h>

#include <functional>
#include <future>
#include <memory>

namespace shell::gtk_thread {

void mark_main_thread();
bool on_main_thread();

template <class F>
auto run(F work) -> decltype(work()) {
  using R = decltype(work());
  if (on_main_thread()) return work();
  struct Job {
    F work;
    std::promise<R> promise;
  };
  auto* job = new Job{std::move(work), {}};
  auto future = job->promise.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Job> j(static_cast<Job*>(data));
        try {
          if constexpr (std::is_void_v<R>) {
            j->work();
            j->promise.set_value();
          } else {
            j->promise.set_value(j->work());
          }
        } catch (...) {
          j->promise.set_exception(std::current_exception());
        }
        return G_SOURCE_REMOVE;
      },
      job);
  return future.get();
}

}  // namespace shell::gtk_thread
