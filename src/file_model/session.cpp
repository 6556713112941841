/*
 * Keeps the open buffers by file id and moves one out and back when a run borrows it. SessionState
 * does no locking of its own; with_buffer and DetachedBufferGuard call it under the registry's
 * lock. A loan goes through detach_for_run, work without the lock, then reinsert_after_run. What
 * happens meanwhile waits as a note for the return: closed_while_detached for a closed id,
 * pending_matches for search results. Long reads likewise take a private reader under the lock and
 * read after its release.
 */
#include "file_model/session.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/guarded.hpp"

namespace file_model::session {

TextBuffer* SessionState::get(const std::string& file_id) {
  auto it = buffers.find(file_id);
  return it == buffers.end() ? nullptr : it->second.get();
}

BufferPtr SessionState::remove(const std::string& file_id) {
  BufferPtr out;
  if (auto it = buffers.find(file_id); it != buffers.end()) {
    out = std::move(it->second);
    buffers.erase(it);
  }
  // Only a lent id gets the mark, which reinsert_after_run uses up. Without it the returning
  // buffer would be registered again and the closed source would reappear.
  if (auto it = detach_counts.find(file_id); it != detach_counts.end() && it->second > 0)
    closed_while_detached.insert(file_id);
  pending_matches.erase(file_id);
  return out;
}

void SessionState::register_buffer(const std::string& file_id, BufferPtr buffer) {
  closed_while_detached.erase(file_id);
  buffers[file_id] = std::move(buffer);
}

BufferPtr SessionState::detach_for_run(const std::string& file_id) {
  auto it = buffers.find(file_id);
  if (it == buffers.end()) return nullptr;
  BufferPtr out = std::move(it->second);
  buffers.erase(it);
  // A missing entry starts at 0, so the first loan makes the count 1.
  ++detach_counts[file_id];
  return out;
}

BufferPtr SessionState::reinsert_after_run(const std::string& file_id, BufferPtr buffer) {
  if (auto it = detach_counts.find(file_id); it != detach_counts.end()) {
    // The last return drops the entry instead of leaving a 0, so the map holds just the ids on
    // loan.
    if (it->second <= 1) detach_counts.erase(it);
    else --it->second;
  }
  // The erase both tests the mark and clears it. A closed source's buffer goes back to the caller
  // before any waiting matches are looked at.
  if (closed_while_detached.erase(file_id) > 0) return buffer;
  if (auto it = pending_matches.find(file_id); it != pending_matches.end()) {
    // Must come before the buffer is moved into the map, after which the pointer here is null.
    // Matches found in a different buffer are dropped.
    if (it->second.source == buffer.get()) buffer->set_search_results(std::move(it->second.matches));
    pending_matches.erase(it);
  }
  buffers[file_id] = std::move(buffer);
  return nullptr;
}

// Gives the matches to the buffer they were found in, known by its address. A registered buffer
// takes them at once; for a lent one they wait in pending_matches until it returns. False means
// they were dropped: the id now names another buffer, or is neither registered nor on loan, or was
// closed during the loan.
bool SessionState::store_search_results(const std::string& file_id, const TextBuffer* source,
                                        std::vector<SearchMatch> matches) {
  if (auto it = buffers.find(file_id); it != buffers.end()) {
    if (it->second.get() != source) return false;
    it->second->set_search_results(std::move(matches));
    return true;
  }
  auto lent = detach_counts.find(file_id);
  if (lent == detach_counts.end() || lent->second == 0 || closed_while_detached.contains(file_id)) return false;
  // A second store during the same loan replaces the first.
  pending_matches[file_id] = PendingMatches{source, std::move(matches)};
  return true;
}

std::expected<PrivateReader, std::string> take_private_reader(SessionRegistry& registry, const std::string& file_id,
                                                              std::string_view not_found) {
  // The buffer's address travels with the reader so that a later store_search_results can tell
  // whether the id still names the same buffer.
  return with_buffer(registry, file_id, not_found, [](TextBuffer& buffer) -> std::expected<PrivateReader, std::string> {
    return PrivateReader{buffer.private_reader(), &buffer};
  });
}

std::expected<buffer_trait::Lines, std::string> read_source_lines(SessionRegistry& registry,
                                                                  const std::string& file_id,
                                                                  std::string_view not_found, std::uint64_t start,
                                                                  std::uint64_t end) {
  std::unique_ptr<SourceReader> long_read;
  auto short_read = with_buffer(registry, file_id, not_found,
                                [&](TextBuffer& buffer) -> std::expected<buffer_trait::Lines, std::string> {
    // Measures the lines that exist, not those asked for: start 10 and end 1000 in a 50-line
    // source count as 40. Testing stop <= start first keeps the unsigned subtraction from
    // wrapping.
    const std::uint64_t stop = std::min(end, buffer.metadata().line_count);
    if (stop <= start || stop - start <= kLongReadLines) return buffer.read_lines_direct(start, end);
    long_read = buffer.private_reader();
    return buffer_trait::Lines{};
  });
  // An error or a finished short read ends here. With long_read set, the empty Lines was just a
  // filler, and the real read follows with the registry's lock already released.
  if (!short_read || !long_read) return short_read;
  return long_read->read_lines(start, end);
}

std::expected<DetachedBufferGuard, LendError> DetachedBufferGuard::detach(std::shared_ptr<SessionRegistry> registry,
                                                                          std::string file_id) {
  BufferPtr buffer;
  {
    auto lock = registry->lock_for_command();
    if (!lock) return std::unexpected(LendError{LendError::Kind::LockPoisoned, lock.error()});
    buffer = (*lock)->detach_for_run(file_id);
  }
  if (!buffer)
    return std::unexpected(
        LendError{LendError::Kind::NotAvailable, fmt::format(fmt::runtime(kBufferNotAvailable), file_id)});
  return DetachedBufferGuard(std::move(file_id), std::move(registry), std::move(buffer));
}

DetachedBufferGuard& DetachedBufferGuard::operator=(DetachedBufferGuard&& other) noexcept {
  if (this != &other) {
    // The loan held so far goes back first; overwriting lent_buffer_ would destroy that buffer and
    // leave its id counted as lent.
    give_back();
    file_id_ = std::move(other.file_id_);
    registry_ = std::move(other.registry_);
    lent_buffer_ = std::move(other.lent_buffer_);
  }
  return *this;
}

void DetachedBufferGuard::give_back() {
  if (!lent_buffer_ || !registry_) return;
  // Emptying the member first makes a second call, from commit or the destructor, stop at the
  // check above.
  BufferPtr buffer = std::move(lent_buffer_);
  auto lock = registry_->lock_even_if_poisoned();
  BufferPtr discard = lock->reinsert_after_run(file_id_, std::move(buffer));
  discard.reset();  // before the lock is released
}

}  // namespace file_model::session
