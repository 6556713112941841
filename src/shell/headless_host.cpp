#include "shell/headless_host.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace shell {

std::expected<std::string, std::string> find_chromium() {
  if (const char* set = std::getenv("SABLEMOOR_CHROMIUM"); set && *set) {
    if (::access(set, X_OK) == 0) return std::string(set);
    return std::unexpected(fmt::format("SABLEMOOR_CHROMIUM names {}, which is not an executable", set));
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::size_t pos = 0;
    while (pos <= dirs.size()) {
      std::size_t end = dirs.find(':', pos);
      if (end == std::string_view::npos) end = dirs.size();
      std::string dir(dirs.substr(pos, end - pos));
      pos = end + 1;
      if (dir.empty()) continue;
      std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return std::unexpected(std::string("no chromium on PATH (SABLEMOOR_CHROMIUM may name one)"));
}

HeadlessHost::~HeadlessHost() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::expected<void, std::string> HeadlessHost::start(const std::string& url) {
  auto browser = find_chromium();
  if (!browser) return std::unexpected(browser.error());
  std::error_code ec;
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / "sablemoor-chromium-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return std::unexpected(fmt::format("no profile folder for chromium: {}", std::strerror(errno)));
  profile_ = buf.data();

  // A small shell stays between us and the browser: it gets SIGTERM when
  // this process ends (however it ends), ends the browser and removes the
  // profile folder. The folder and the browser's arguments are positional
  // parameters, never part of the script text.
  static constexpr const char* kGuard =
      "profile=$1; shift\n"
      "\"$@\" </dev/null >/dev/null 2>&1 &\n"
      "pid=$!\n"
      "trap 'kill -TERM $pid 2>/dev/null; wait $pid; rm -rf \"$profile\"; exit 143' TERM INT HUP\n"
      "wait $pid; status=$?\n"
      "rm -rf \"$profile\"\n"
      "exit $status\n";
  std::vector<std::string> args = {"/bin/sh", "-c", kGuard, "sablemoor-headless", profile_, *browser,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--window-size=1400,900",
                                   "--user-data-dir=" + profile_};
  // Chromium refuses to start as root with its sandbox on.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back(url);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(fmt::format("could not start chromium: {}", std::strerror(errno)));
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  pid_ = pid;
  return {};
}

std::string HeadlessHost::wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) return fmt::format("exit code {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("signal {}", WTERMSIG(status));
  return "unknown status";
}

}  // namespace shell
