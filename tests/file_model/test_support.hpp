// Helpers of the log-file tests: a private temporary folder (with the
// index cache pointed into it), small files, and a command registry with
// the log-file commands over a fresh open-file registry.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "command_layer/command_registry.hpp"
#include "command_layer/events.hpp"
#include "command_layer/events_testing.hpp"
#include "command_layer/shared_state.hpp"
#include "commands/log_file_commands.hpp"
#include "file_model/index_cache.hpp"
#include "file_model/line_indexes.hpp"
#include "file_model/sidecar_writer.hpp"
#include "file_model/line_index_testing.hpp"
#include "file_model/session.hpp"

namespace test_support {

// Poisons the registry the way a failing command does: it throws while it
// holds the lock.
inline void poison(file_model::session::SessionRegistry& registry) {
  try {
    auto lock = registry.lock();
    throw std::runtime_error("a command failed inside");
  } catch (const std::runtime_error&) {
  }
}

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "sablemoor-fm-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
    ::setenv("WOX_TV_CACHE_DIR", (path_ / "cache").c_str(), 1);
    ::unsetenv("WOX_TV_CACHE_MAX_BYTES");
  }
  ~TempDir() {
    indexes_.sidecars.wait_all();  // they write into this folder
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // The line indexes of the buffers a test opens here.
  file_model::line_indexes::LineIndexes& indexes() const { return indexes_; }
  fs::path cache() const { return path_ / "cache" / "tvindex"; }
  fs::path write(const std::string& name, const std::string& bytes) const {
    fs::path p = path_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  fs::path path_;
  mutable file_model::line_indexes::LineIndexes indexes_;
};

inline std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sets the modification time of a file.
inline void set_mtime(const fs::path& p, time_t sec, long nsec) {
  timespec ts[2] = {{sec, nsec}, {sec, nsec}};
  ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

struct Commands {
  command_layer::SharedState state;
  command_layer::RecordingEventSink events;
  command_layer::CommandRegistry registry{state, events};
  std::shared_ptr<file_model::session::SessionRegistry> files =
      std::make_shared<file_model::session::SessionRegistry>();
  Commands() {
    state.put(files);
    commands::register_log_file_commands(registry);
  }
  command_layer::Reply call(const std::string& name, command_layer::Json args) { return registry.call(name, std::move(args)); }
  file_model::line_indexes::LineIndexes& indexes() {
    return *state.share_or_make<file_model::line_indexes::LineIndexes>();
  }
};

}  // namespace test_support
