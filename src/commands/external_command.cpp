#include "commands/external_command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "commands/random_uuid.hpp"
#include "util/atomic_fs.hpp"
#include "util/fd_io.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"
#include "util/unicode_space.hpp"
#include "util/unique_fd.hpp"

extern char** environ;

namespace commands::file_commands {
namespace {

using util::os_error;

constexpr auto kPoll = std::chrono::milliseconds(40);
// Once the interpreter has ended, how long programs it left in the
// background may keep the output pipes before the run answers what it read.
constexpr auto kPipeGrace = std::chrono::milliseconds(300);

// One output stream, drained by its own thread until the stream ends or the
// run's stop pipe becomes readable (cancel, time-out: programs that left the
// process group may hold the stream open for ever). Every reader is joined.
struct Reader {
  util::UniqueFd fd;
  int stop_fd = -1;
  std::string bytes;
  std::atomic<bool> done{false};
};

void drain(const std::shared_ptr<Reader>& r) {
  try {
    char buf[65536];
    pollfd fds[2] = {{r->fd.get(), POLLIN, 0}, {r->stop_fd, POLLIN, 0}};
    while (r->bytes.size() < kCommandOutputCap) {
      int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || fds[1].revents != 0) break;
      std::size_t want = std::min(sizeof buf, kCommandOutputCap - r->bytes.size());
      ssize_t n = ::read(r->fd.get(), buf, want);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      r->bytes.append(buf, static_cast<std::size_t>(n));
    }
    if (r->bytes.size() >= kCommandOutputCap)
      r->bytes += fmt::format("\n[command output truncated at {} bytes]\n", kCommandOutputCap);
  } catch (...) {
    r->bytes.clear();  // a reader that failed delivers nothing
  }
  r->fd.reset();
  r->done.store(true);
}

struct Pipe {
  util::UniqueFd read_end, write_end;
};

std::expected<void, std::string> unregister(CommandRunRegistry& registry, const std::string& run_id) {
  auto lock = registry.lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  (*lock)->clear(run_id);
  return {};
}

// Ends the command's whole process group and reaps the interpreter.
void end_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Ends the processes, other than this one, that hold the pipe with inode
// `ino` open: programs of the command that left its process group (setsid)
// and would keep a reader waiting.
void end_pipe_holders(ino_t ino) {
  const std::string link = fmt::format("pipe:[{}]", ino);
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    std::error_code fd_ec;
    for (std::filesystem::directory_iterator fd(it->path() / "fd", fd_ec), fd_end; !fd_ec && fd != fd_end;
         fd.increment(fd_ec)) {
      std::error_code link_ec;
      if (std::filesystem::read_symlink(fd->path(), link_ec).native() == link) {
        ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
        break;
      }
    }
  }
}

ino_t pipe_inode(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

std::string build_output(const std::string& out, const std::string& err, int code) {
  std::string text = util::to_valid_utf8(out);
  if (!err.empty()) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += util::to_valid_utf8(err);
  }
  if (text.empty() || text.back() != '\n') text += '\n';
  if (code != 0) text += fmt::format("[command exited with status {}]\n", code);
  return text;
}

// The run's entry in the registry: its cancel flag, cleared when the run answers.
struct RunSlot {
  CommandRunRegistry& registry;
  const std::string& run_id;
  std::shared_ptr<std::atomic<bool>> cancelled;

  std::expected<void, std::string> release() const { return unregister(registry, run_id); }
};

std::expected<std::shared_ptr<std::atomic<bool>>, std::string> register_run(CommandRunRegistry& registry,
                                                                            const std::string& run_id) {
  auto lock = registry.lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  auto& slot = (*lock)->runs[run_id];
  if (!slot) slot = std::make_shared<std::atomic<bool>>(false);
  slot->store(false);
  return slot;
}

// Opens a pipe whose ends close on exec; answers 0, or the error number.
int open_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  p.read_end.reset(fds[0]), p.write_end.reset(fds[1]);
  return 0;
}

// Starts `/bin/sh -c command` in a process group of its own, standard input
// from /dev/null and the output to the two descriptors; answers the pid, or
// the spawn's error number.
std::expected<pid_t, int> spawn_shell(const std::string& command, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  // Nothing else of this process reaches the command: not the bridge's
  // sockets, nor any descriptor a library opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string sh = "sh", dash_c = "-c", text = command;
  char* argv[] = {sh.data(), dash_c.data(), text.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(rc);
  return pid;
}

// The two output streams of one run, each drained on its own thread, and
// the pipe that tells the readers to stop. Every path joins both threads.
class StreamReaders {
 public:
  StreamReaders(util::UniqueFd out, util::UniqueFd err, Pipe stop) : stop_(std::move(stop)) {
    out_->fd = std::move(out);
    err_->fd = std::move(err);
    out_->stop_fd = err_->stop_fd = stop_.read_end.get();
    inodes_[0] = pipe_inode(out_->fd.get());
    inodes_[1] = pipe_inode(err_->fd.get());
    out_thread_ = std::thread(drain, out_);
    err_thread_ = std::thread(drain, err_);
  }

  bool done() const { return out_->done.load() && err_->done.load(); }

  // After the group has gone, what still holds a pipe left the group: it is
  // ended too, then the readers are told to stop and joined.
  void stop_and_join() {
    for (int i = 0; i < 5 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!out_->done.load() && inodes_[0]) end_pipe_holders(inodes_[0]);
    if (!err_->done.load() && inodes_[1]) end_pipe_holders(inodes_[1]);
    const char byte = 0;
    while (::write(stop_.write_end.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    join();
  }

  void join() {
    out_thread_.join();
    err_thread_.join();
  }

  std::string output(int code) const { return build_output(out_->bytes, err_->bytes, code); }

 private:
  std::shared_ptr<Reader> out_ = std::make_shared<Reader>();
  std::shared_ptr<Reader> err_ = std::make_shared<Reader>();
  Pipe stop_;
  ino_t inodes_[2] = {0, 0};
  std::thread out_thread_, err_thread_;
};

int exit_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

// Waits for the interpreter, watching for cancel and the time-out (0: none),
// and answers the run once it has ended and its output is read.
std::expected<std::string, std::string> supervise(pid_t pid, std::uint64_t limit, StreamReaders& readers,
                                                  const RunSlot& slot) {
  auto answer = [&](int code) -> std::expected<std::string, std::string> {
    if (auto u = slot.release(); !u) return std::unexpected(u.error());
    return readers.output(code);
  };
  auto stop = [&](std::string message) -> std::expected<std::string, std::string> {
    end_group(pid);
    readers.stop_and_join();
    if (auto u = slot.release(); !u) return std::unexpected(u.error());
    return std::unexpected(std::move(message));
  };

  const auto started = std::chrono::steady_clock::now();
  std::optional<int> code;
  std::chrono::steady_clock::time_point ended;
  for (;;) {
    if (slot.cancelled->load()) return stop("Command execution cancelled");
    if (code) {
      // The interpreter is done; what it left running gets a short grace
      // for the pipes and is then ended with its group, and the run answers
      // what was read.
      if (readers.done()) break;
      if (std::chrono::steady_clock::now() - ended >= kPipeGrace) {
        ::kill(-pid, SIGKILL);
        readers.stop_and_join();
        return answer(*code);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (limit != 0) {
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      if (static_cast<std::uint64_t>(elapsed.count()) > limit)
        return stop(fmt::format("Command timed out after {} ms", limit));
    }
    int status = 0;
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w < 0 && errno != EINTR) {
      int e = errno;
      ::kill(-pid, SIGKILL);
      readers.stop_and_join();
      (void)slot.release();
      return std::unexpected(fmt::format("Failed while waiting for command: {}", os_error(e)));
    }
    if (w == pid) {
      code = exit_code(status);
      ended = std::chrono::steady_clock::now();
      continue;
    }
    std::this_thread::sleep_for(kPoll);
  }
  readers.join();
  return answer(*code);
}

}  // namespace

std::expected<std::string, std::string> run_command_capture_internal(const std::string& command,
                                                                     std::optional<std::uint64_t> timeout_ms,
                                                                     const std::string& run_id,
                                                                     CommandRunRegistry& registry) {
  const std::uint64_t limit = timeout_ms.value_or(kDefaultCommandTimeoutMs);
  auto flag = register_run(registry, run_id);
  if (!flag) return std::unexpected(flag.error());
  const RunSlot slot{registry, run_id, std::move(*flag)};
  auto fail = [&](int e) -> std::expected<std::string, std::string> {
    (void)slot.release();
    return std::unexpected(fmt::format("Failed to execute command: {}", os_error(e)));
  };

  Pipe out, err, stop_readers;
  Pipe* const pipes[] = {&out, &err, &stop_readers};
  for (Pipe* p : pipes)
    if (int e = open_pipe(*p)) return fail(e);
  auto pid = spawn_shell(command, out.write_end.get(), err.write_end.get());
  if (!pid) return fail(pid.error());
  out.write_end.reset();
  err.write_end.reset();

  StreamReaders readers(std::move(out.read_end), std::move(err.read_end), std::move(stop_readers));
  return supervise(*pid, limit, readers, slot);
}

std::expected<std::string, std::string> run_command_capture(std::string_view command,
                                                            std::optional<std::uint64_t> timeout_ms,
                                                            std::optional<std::string> run_id,
                                                            CommandRunRegistry& registry) {
  std::string trimmed(util::trim_unicode(command));
  if (trimmed.empty()) return std::unexpected(std::string("Command cannot be empty"));
  std::string id = run_id ? std::move(*run_id) : random_uuid();
  return run_command_capture_internal(trimmed, timeout_ms, id, registry);
}

std::expected<std::filesystem::path, std::string> private_output_dir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(os_error(ec.value()));
  uid_t uid = ::geteuid();
  std::filesystem::path dir = base / fmt::format("sablemoor-{}", uid);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error(errno));
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(os_error(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
    return std::unexpected(fmt::format("{} is not a folder owned by this user", dir.string()));
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::unexpected(os_error(errno));
  return dir;
}

std::expected<std::string, std::string> run_command_to_temp_file(std::string_view command,
                                                                 std::optional<std::uint64_t> timeout_ms,
                                                                 std::optional<std::string> run_id,
                                                                 CommandRunRegistry& registry,
                                                                 command_layer::write_guard::VouchedFiles& vouched) {
  auto text = run_command_capture(command, timeout_ms, std::move(run_id), registry);
  if (!text) return text;
  auto fail = [](const std::string& why) {
    return std::unexpected(fmt::format("Failed to write command output file: {}", why));
  };
  auto dir = private_output_dir();
  if (!dir) return fail(dir.error());
  std::filesystem::path path = *dir / fmt::format("woxlog_cmd_{}.log", random_uuid());
  // Written whole through the one door, 0600, a link at the name refused.
  auto options = command_layer::write_guard::kCheckedWrite;
  options.folders = util::atomic_fs::Folders::Resolve;
  options.mode_rule = util::atomic_fs::ModeRule::New;
  options.mode = 0600;
  if (auto done = util::atomic_fs::write_file(path, *text, options); !done) return fail(done.error().reason);
  // The interface deletes the file when it is done with it.
  vouched.record_generated(path.string());
  return util::to_valid_utf8(path.string());
}

}  // namespace commands::file_commands
