// Atomic replacement of a file's whole content: the bytes go to the sibling
// "<target>.tv-tmp", are synced to disk and then renamed over the target, so
// a reader sees the old content or the new one, never a part.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace util::atomic_fs {

std::expected<void, std::string> write_atomic(const std::filesystem::path& target,
                                              std::string_view bytes);

}  // namespace util::atomic_fs
