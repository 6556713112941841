// The page host for modes whose window stays hidden but whose page must
// run: headless Chromium (Debian's `chromium` on PATH, or the program that
// SABLEMOOR_CHROMIUM names) on the bridge address, with a fresh profile
// folder. Browser and folder go before this process ends: every process
// of the browser's group has ended and the folder is removed.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <expected>
#include <mutex>
#include <string>

namespace shell {

// The browser to start, or an error naming what was looked for.
std::expected<std::string, std::string> find_chromium();

class HeadlessHost {
 public:
  ~HeadlessHost();
  // Starts the browser on `url`; answers once it runs.
  std::expected<void, std::string> start(const std::string& url);
  // Waits until the browser ends; answers its exit status text. Never
  // answers once stop() has begun: that path ends the program.
  std::string wait();
  // Ends the browser's whole process group and waits until none of its
  // processes runs any more, then removes the profile folder, and joins
  // the thread that watches for end signals. Safe to call from any thread,
  // more than once.
  void stop();

 private:
  void end_browser();
  pid_t pid_ = -1;
  std::string profile_;
  std::atomic<bool> stopping_{false};
  std::mutex stop_mutex_;
};

// Stops the headless browser of this process, if one runs (see
// HeadlessHost::stop); for the paths that end the program without
// unwinding, such as the page's exit request.
void stop_headless_host();

}  // namespace shell
