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

#include "command_layer/write_guard_picks.hpp"
#include "commands/random_uuid.hpp"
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

}  // namespace

std::expected<std::string, std::string> run_command_capture_internal(const std::string& command,
                                                                     std::optional<std::uint64_t> timeout_ms,
                                                                     const std::string& run_id,
                                                                     CommandRunRegistry& registry) {
  const std::uint64_t limit = timeout_ms.value_or(kDefaultCommandTimeoutMs);

  std::shared_ptr<std::atomic<bool>> flag;
  {
    auto lock = registry.lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    auto& slot = (*lock)->runs[run_id];
    if (!slot) slot = std::make_shared<std::atomic<bool>>(false);
    slot->store(false);
    flag = slot;
  }

  Pipe out, err;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    int e = errno;
    (void)unregister(registry, run_id);
    return std::unexpected(fmt::format("Failed to execute command: {}", os_error(e)));
  }
  out.read_end.reset(fds[0]), out.write_end.reset(fds[1]);
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    int e = errno;
    (void)unregister(registry, run_id);
    return std::unexpected(fmt::format("Failed to execute command: {}", os_error(e)));
  }
  err.read_end.reset(fds[0]), err.write_end.reset(fds[1]);
  Pipe stop_readers;
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    int e = errno;
    (void)unregister(registry, run_id);
    return std::unexpected(fmt::format("Failed to execute command: {}", os_error(e)));
  }
  stop_readers.read_end.reset(fds[0]), stop_readers.write_end.reset(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write_end.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.write_end.get(), 2);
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
  if (rc != 0) {
    (void)unregister(registry, run_id);
    return std::unexpected(fmt::format("Failed to execute command: {}", os_error(rc)));
  }
  out.write_end.reset();
  err.write_end.reset();

  auto out_reader = std::make_shared<Reader>();
  auto err_reader = std::make_shared<Reader>();
  out_reader->fd = std::move(out.read_end);
  err_reader->fd = std::move(err.read_end);
  out_reader->stop_fd = err_reader->stop_fd = stop_readers.read_end.get();
  const ino_t pipe_inodes[2] = {pipe_inode(out_reader->fd.get()), pipe_inode(err_reader->fd.get())};
  std::thread out_thread(drain, out_reader);
  std::thread err_thread(drain, err_reader);
  // After the group has gone, what still holds a pipe left the group: it is
  // ended too, then the readers are told to stop and joined.
  auto join_readers = [&] {
    for (int i = 0; i < 5 && !(out_reader->done.load() && err_reader->done.load()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!out_reader->done.load() && pipe_inodes[0]) end_pipe_holders(pipe_inodes[0]);
    if (!err_reader->done.load() && pipe_inodes[1]) end_pipe_holders(pipe_inodes[1]);
    const char byte = 0;
    while (::write(stop_readers.write_end.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    out_thread.join();
    err_thread.join();
  };

  auto stop = [&](std::string message) -> std::expected<std::string, std::string> {
    end_group(pid);
    join_readers();
    if (auto u = unregister(registry, run_id); !u) return std::unexpected(u.error());
    return std::unexpected(std::move(message));
  };

  const auto started = std::chrono::steady_clock::now();
  std::optional<int> code;
  std::chrono::steady_clock::time_point ended;
  for (;;) {
    if (flag->load()) return stop("Command execution cancelled");
    if (code) {
      // The interpreter is done; what it left running gets a short grace
      // for the pipes and is then ended with its group, and the run answers
      // what was read.
      if (out_reader->done.load() && err_reader->done.load()) break;
      if (std::chrono::steady_clock::now() - ended >= kPipeGrace) {
        ::kill(-pid, SIGKILL);
        join_readers();
        if (auto u = unregister(registry, run_id); !u) return std::unexpected(u.error());
        return build_output(out_reader->bytes, err_reader->bytes, *code);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (limit != 0) {
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      if (static_cast<std::uint64_t>(elapsed.count()) > limit)
        return stop(fmt::format("Command timed out after {} ms", limit));
    }
    if (!code) {
      int status = 0;
      pid_t w = ::waitpid(pid, &status, WNOHANG);
      if (w < 0 && errno != EINTR) {
        int e = errno;
        ::kill(-pid, SIGKILL);
        join_readers();
        (void)unregister(registry, run_id);
        return std::unexpected(fmt::format("Failed while waiting for command: {}", os_error(e)));
      }
      if (w == pid) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
        ended = std::chrono::steady_clock::now();
        continue;
      }
    }
    std::this_thread::sleep_for(kPoll);
  }
  out_thread.join();
  err_thread.join();
  if (auto u = unregister(registry, run_id); !u) return std::unexpected(u.error());
  return build_output(out_reader->bytes, err_reader->bytes, *code);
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
  util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail(os_error(errno));
  if (int e = util::write_all(fd.get(), *text)) return fail(os_error(e));
  if (int e = fd.close()) return fail(os_error(e));
  // The interface deletes the file when it is done with it.
  vouched.record_generated(path.string());
  return util::to_valid_utf8(path.string());
}

}  // namespace commands::file_commands
