#include "shell/headless_host.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "util/os_error.hpp"
#include "util/remove_tree.hpp"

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

namespace {

std::atomic<HeadlessHost*> running_host{nullptr};
int signal_pipe[2] = {-1, -1};
constexpr unsigned char kStopWatching = 0;  // no signal has the number 0

// True while a process of the browser still runs: one of group `pgid`, or
// one that names the profile folder (the crash handler leaves the group).
// A zombie has ended (it writes nothing any more); orphaned ones wait for
// the system to reap them.
bool browser_runs(pid_t pgid, const std::string& profile) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(it->path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // "pid (comm) state ppid pgrp ...": comm may hold spaces and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
    if (state == 'Z' || state == 'X') continue;
    if (pgrp == pgid) return true;
    std::ifstream cmd(it->path() / "cmdline");
    std::string words((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    if (words.find(profile) != std::string::npos) return true;
  }
  return false;
}

// Waits up to `limit` for the group to end; answers whether it did.
bool browser_ends_within(pid_t pgid, const std::string& profile, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (!browser_runs(pgid, profile)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void on_end_signal(int sig) {
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] auto n = ::write(signal_pipe[1], &byte, 1);
}

// A request to end (SIGTERM, SIGINT, SIGHUP) first ends the browser, then
// ends this process by the same signal, as it would have without a browser.
// The watcher thread reads the signal pipe; stopping it gives the signals
// their default action back and joins it.
class EndSignalWatcher {
 public:
  void start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC) != 0)) return;
    thread_ = std::thread([] {
      unsigned char byte = kStopWatching;
      while (::read(signal_pipe[0], &byte, 1) < 0 && errno == EINTR) {
      }
      if (byte == kStopWatching) return;
      stop_headless_host();
      ::signal(byte, SIG_DFL);
      ::kill(::getpid(), byte);
      for (;;) ::pause();
    });
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
  }

  // From the watcher itself (a signal is ending the program) nothing is
  // joined: the signal ends the process.
  void stop() {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    for (int sig : kSignals) ::signal(sig, SIG_DFL);
    const unsigned char byte = kStopWatching;
    while (::write(signal_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  ~EndSignalWatcher() { stop(); }

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  std::mutex mutex_;
  std::thread thread_;
};

EndSignalWatcher end_signals;

}  // namespace

void stop_headless_host() {
  if (HeadlessHost* host = running_host.load()) host->stop();
}

HeadlessHost::~HeadlessHost() {
  stop();
  HeadlessHost* self = this;
  running_host.compare_exchange_strong(self, nullptr);
}

void HeadlessHost::stop() {
  end_browser();
  end_signals.stop();
}


namespace {

// Removes a folder of this process's own (the browser's profile, its socket
// folder) with no link followed inside it; the folder above it is taken as
// the system resolves it.
void remove_own_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto parent = std::filesystem::canonical(folder.parent_path(), ec);
  if (ec) return;
  util::remove_tree((parent / folder.filename()).string());
}

}  // namespace

void HeadlessHost::end_browser() {
  std::lock_guard lock(stop_mutex_);
  if (pid_ <= 0 || stopping_.exchange(true)) return;
  // The guard shell leads the group, with the browser and its helpers; the
  // crash handler ends by itself once the browser has gone.
  // The browser's single-instance socket lives in a folder of its own in
  // the temporary folder, named by a link in the profile.
  std::error_code ec;
  std::filesystem::path socket_dir = std::filesystem::read_symlink(std::filesystem::path(profile_) / "SingletonSocket", ec).parent_path();
  if (ec || !socket_dir.filename().string().starts_with("org.chromium.")) socket_dir.clear();
  ::kill(-pid_, SIGTERM);
  if (!browser_ends_within(pid_, profile_, std::chrono::seconds(5))) {
    std::fprintf(stderr, "[shell] headless Chromium did not end on SIGTERM; killing it\n");
    ::kill(-pid_, SIGKILL);
    browser_ends_within(pid_, profile_, std::chrono::seconds(5));
  }
  // Reaps the guard unless wait() on the main thread already did.
  ::waitpid(pid_, nullptr, WNOHANG);
  // The guard removes the folder as it ends; a guard that was killed, or a
  // helper that wrote after it, leaves something behind.
  remove_own_folder(profile_);
  if (!socket_dir.empty()) remove_own_folder(socket_dir);
}

std::expected<void, std::string> HeadlessHost::start(const std::string& url) {
  auto browser = find_chromium();
  if (!browser) return std::unexpected(browser.error());
  std::error_code ec;
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / "sablemoor-chromium-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return std::unexpected(fmt::format("no profile folder for chromium: {}", util::os_error(errno)));
  profile_ = buf.data();

  // A small shell stays between us and the browser: it gets SIGTERM when
  // this process ends (however it ends), ends the browser and removes the
  // profile folder. The folder and the browser's arguments are positional
  // parameters, never part of the script text.
  static constexpr const char* kGuard =
      "profile=$1; shift\n"
      "XDG_CONFIG_HOME=$profile/config XDG_CACHE_HOME=$profile/cache \"$@\" </dev/null >/dev/null 2>&1 &\n"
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
  if (pid < 0) return std::unexpected(fmt::format("could not start chromium: {}", util::os_error(errno)));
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
    // The browser gets none of this process's other descriptors (the
    // bridge's sockets among them).
    ::close_range(3, ~0u, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  pid_ = pid;
  running_host.store(this);
  end_signals.start();
  return {};
}

std::string HeadlessHost::wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // stop() ended the browser and the program ends on its thread.
  if (stopping_.load())
    for (;;) ::pause();
  if (WIFEXITED(status)) return fmt::format("exit code {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("signal {}", WTERMSIG(status));
  return "unknown status";
}

}  // namespace shell
