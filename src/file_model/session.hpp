// The open-file registry: every open text source under its file id, shared
// behind one mutex; the protocol that lends a source's buffer to an analysis
// run (taken out under the lock, used without it, given back); and private
// readers for long reads that must not hold the lock.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "file_model/buffer_trait.hpp"
#include "file_model/source_reader.hpp"
#include "util/guarded.hpp"

namespace file_model::session {

using buffer_trait::SearchMatch;
using buffer_trait::TextBuffer;
using source_reader::SourceReader;
using BufferPtr = std::unique_ptr<TextBuffer>;

struct SessionState {
  // Matches found in a source while it was lent to a run, stored on it when
  // it comes back (when it is still the buffer they were found in).
  struct PendingMatches {
    const TextBuffer* source = nullptr;
    std::vector<SearchMatch> matches;
  };

  std::unordered_map<std::string, BufferPtr> buffers;
  std::unordered_set<std::string> closed_while_detached;
  std::unordered_map<std::string, std::uint64_t> detach_counts;
  std::unordered_map<std::string, PendingMatches> pending_matches;

  // The registered buffer, or null (also while it is lent to a run).
  TextBuffer* get(const std::string& file_id);
  // Takes the buffer out for the caller to discard; marks a lent id closed.
  BufferPtr remove(const std::string& file_id);
  // Registers a newly opened or rebuilt source, replacing any under the id.
  void register_buffer(const std::string& file_id, BufferPtr buffer);
  // Lending protocol (see DetachedBufferGuard).
  BufferPtr detach_for_run(const std::string& file_id);
  // Null when the buffer was registered again; the buffer itself when the
  // source was closed meanwhile and the caller must discard it.
  BufferPtr reinsert_after_run(const std::string& file_id, BufferPtr buffer);
  // Stores matches found through a private reader of `source`: on the
  // registered buffer when that is still `source`, on its return when it is
  // lent to a run. False when the source was closed or replaced meanwhile.
  bool store_search_results(const std::string& file_id, const TextBuffer* source, std::vector<SearchMatch> matches);
};

// The shared registry: a SessionState behind one poisonable mutex (see
// util::Guarded; `lock_even_if_poisoned` serves giving a buffer back).
// Start-up puts one in the shared state (`state.share<SessionRegistry>()`).
using SessionRegistry = util::Guarded<SessionState>;

inline constexpr const char* kFileNotFound = "File not found: {}";

// Runs `fn(TextBuffer&)` on the buffer registered as `file_id` under the
// registry's lock ("Lock error: {}" when it is poisoned); without such a
// buffer it answers `not_found` ("... {}") with the id. `fn` answers a
// std::expected with a string error.
template <class Fn>
std::invoke_result_t<Fn&, TextBuffer&> with_buffer(SessionRegistry& registry, const std::string& file_id,
                                                   std::string_view not_found, Fn&& fn) {
  auto lock = registry.lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  TextBuffer* buffer = (*lock)->get(file_id);
  if (!buffer) return std::unexpected(fmt::format(fmt::runtime(not_found), file_id));
  return fn(*buffer);
}

// A private reader of a registered source and the buffer it reads (to give
// matches back with `store_search_results`).
struct PrivateReader {
  std::unique_ptr<SourceReader> reader;
  const TextBuffer* source = nullptr;
};

// The private reader of the source registered as `file_id`, taken under the
// lock ("Lock error: {}"); `not_found` with the id without such a source.
std::expected<PrivateReader, std::string> take_private_reader(SessionRegistry& registry, const std::string& file_id,
                                                              std::string_view not_found);

// Reads longer than this many lines go through a private reader.
inline constexpr std::uint64_t kLongReadLines = 20'000;

// Lines [start, end) read straight from the source registered as `file_id`
// (`TextBuffer::read_lines_direct`): a short range under the lock with the
// buffer's own reader, a longer one through a private reader after the lock
// is let go. Errors as `with_buffer` gives them, then the read's own.
std::expected<buffer_trait::Lines, std::string> read_source_lines(SessionRegistry& registry,
                                                                  const std::string& file_id,
                                                                  std::string_view not_found, std::uint64_t start,
                                                                  std::uint64_t end);

inline constexpr const char* kBufferNotAvailable =
    "File buffer not available for '{}' (another run may be active, or the file was closed).";

// Why a buffer could not be lent, with the text to show.
struct LendError {
  enum class Kind {
    LockPoisoned,  // "Lock error: {}"
    NotAvailable,  // kBufferNotAvailable: lent to another run, closed, or never opened
  };
  Kind kind;
  std::string text;
};

// A buffer on loan to a run. Destroying the guard gives the buffer back as
// `commit` does, so a run that fails early still returns it.
class DetachedBufferGuard {
 public:
  static std::expected<DetachedBufferGuard, LendError> detach(std::shared_ptr<SessionRegistry> registry,
                                                              std::string file_id);
  DetachedBufferGuard(DetachedBufferGuard&&) noexcept = default;
  DetachedBufferGuard& operator=(DetachedBufferGuard&& other) noexcept;
  ~DetachedBufferGuard() { give_back(); }

  // Gives the buffer back now; later calls and the destructor do nothing.
  void commit() { give_back(); }

  TextBuffer& operator*() { return *lent_buffer_; }
  TextBuffer* operator->() { return lent_buffer_.get(); }
  const std::string& file_id() const { return file_id_; }

 private:
  DetachedBufferGuard(std::string id, std::shared_ptr<SessionRegistry> r, BufferPtr b)
      : file_id_(std::move(id)), registry_(std::move(r)), lent_buffer_(std::move(b)) {}
  void give_back();
  std::string file_id_;
  std::shared_ptr<SessionRegistry> registry_;
  BufferPtr lent_buffer_;
};

}  // namespace file_model::session
