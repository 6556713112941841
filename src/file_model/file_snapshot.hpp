// What a reader that reads a log by the offsets of its lines keeps of the
// file as it was when those offsets held: its size and its first bytes. A
// log truncated in place (rotated by copying it and truncating it), and
// perhaps written again since, no longer holds those lines; one that only
// grew still does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace file_model::file_snapshot {

// Bytes of the file's start that a snapshot keeps.
inline constexpr std::size_t kHeadBytes = 4096;

class FileSnapshot {
 public:
  FileSnapshot() = default;
  // The file open as `fd` as it is now; the error is the system's text.
  static std::expected<FileSnapshot, std::string> take(int fd);

  std::uint64_t size() const { return size_; }

  // Nothing while the file open as `fd` still holds what the snapshot saw
  // (it may have grown since); else the change in words: "truncated in
  // place (was {} bytes, now {} bytes)", "rewritten in place (was {} bytes,
  // now {} bytes)", or "unreadable ({})" with the system's text.
  std::optional<std::string> change(int fd) const;

 private:
  std::uint64_t size_ = 0;
  std::string head_;
};

}  // namespace file_model::file_snapshot
