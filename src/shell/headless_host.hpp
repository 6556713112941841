// The page host for modes whose window stays hidden but whose page must
// run: headless Chromium (Debian's `chromium` on PATH, or the program that
// SABLEMOOR_CHROMIUM names) on the bridge address, with a fresh profile
// folder. Browser and folder go when this process ends.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

namespace shell {

// The browser to start, or an error naming what was looked for.
std::expected<std::string, std::string> find_chromium();

class HeadlessHost {
 public:
  ~HeadlessHost();
  // Starts the browser on `url`; answers once it runs.
  std::expected<void, std::string> start(const std::string& url);
  // Waits until the browser ends; answers its exit status text.
  std::string wait();

 private:
  pid_t pid_ = -1;
  std::string profile_;
};

}  // namespace shell
