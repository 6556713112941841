// Temporary log files and buffers over them for the engine tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_model/buffer_manager.hpp"
#include "file_model/in_memory_buffer_manager.hpp"

namespace engine_test {

// A folder removed with the object; the line-index cache goes there too.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "engine-test-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
    ::setenv("WOX_TV_CACHE_DIR", (path / "cache").c_str(), 1);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    auto p = path / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
};

// The line indexes of every log the engine tests open: one for the test
// program, as a process has one.
inline file_model::line_indexes::LineIndexes& test_line_indexes() {
  static file_model::line_indexes::LineIndexes indexes;
  return indexes;
}

inline file_model::buffer_manager::BufferManager open_log(const std::filesystem::path& p) {
  auto b = file_model::buffer_manager::BufferManager::open(test_line_indexes(), "file-1", p);
  if (!b) throw std::runtime_error(b.error());
  return std::move(*b);
}

inline file_model::in_memory_buffer_manager::InMemoryBufferManager memory_log(const std::string& text) {
  return file_model::in_memory_buffer_manager::InMemoryBufferManager::from_text("mem-1", "pasted", text);
}

// "line {i}" for i in [0, n), with "hit {i}" where `hit(i)` holds.
template <class F>
std::string numbered_log(std::size_t n, F&& hit) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (hit(i) ? "hit " : "line ") + std::to_string(i) + "\n";
  return s;
}

}  // namespace engine_test
