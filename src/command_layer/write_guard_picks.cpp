/*
 * Keeps the picked and generated paths in resolved form behind one mutex, so that a lookup is a
 * plain string comparison. Recording resolves the raw path itself, while the lookups expect a path
 * the caller has already resolved, as check_write and check_read do. Open and save picks sit in
 * separate lists, so a file picked for reading does not count as a save target.
 */
#include "command_layer/write_guard_picks.hpp"

#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_normalize.hpp"

namespace command_layer::write_guard {

namespace {

// Enough for every dialog of a long session; the oldest picks drop out.
constexpr std::size_t kMaxPicks = 256;

// Empty for an empty or relative path, which the recorders take as nothing to record.
std::string resolved_form(std::string_view path) {
  std::string norm = lexical_normalize(path);
  if (norm.empty() || norm.front() != '/') return {};
  return resolve_existing(norm);
}

}  // namespace

void VouchedFiles::record_dialog_pick(std::string_view path, Pick kind) {
  std::string r = resolved_form(path);
  if (r.empty()) return;
  // Locked only after the path is resolved, so the file system work does not hold up other
  // callers.
  std::lock_guard lock(mutex_);
  auto& list = kind == Pick::Open ? open_picks_ : save_picks_;
  list.push_back(std::move(r));
  if (list.size() > kMaxPicks) list.pop_front();
}

void VouchedFiles::record_dialog_answer(const util::json::Json& answer, Pick kind) {
  if (answer.is_string()) {
    record_dialog_pick(answer.get_ref<const std::string&>(), kind);
  } else if (answer.is_array()) {
    for (const auto& item : answer)
      if (item.is_string()) record_dialog_pick(item.get_ref<const std::string&>(), kind);
  }
}

bool VouchedFiles::is_dialog_pick(const std::string& resolved, Pick kind) const {
  std::lock_guard lock(mutex_);
  const auto& list = kind == Pick::Open ? open_picks_ : save_picks_;
  for (const auto& pick : list) {
    if (resolved == pick) return true;
    // "report" picked, "report.html" written.
    if (kind == Pick::Save && resolved.size() > pick.size() + 1 && resolved.starts_with(pick) &&
        resolved[pick.size()] == '.') {
      // What follows the dot must be one plain extension: with "/r/report" picked,
      // "/r/report.html" passes, but "/r/report.tar.html" and "/r/report.d/x.html" do not.
      std::string_view ext = std::string_view(resolved).substr(pick.size() + 1);
      if (ext.find('/') == std::string_view::npos && ext.find('.') == std::string_view::npos &&
          has_document_extension(resolved))
        return true;
    }
  }
  return false;
}

void VouchedFiles::record_generated(std::string_view path) {
  std::string r = resolved_form(path);
  if (r.empty()) return;
  std::lock_guard lock(mutex_);
  generated_.insert(std::move(r));
}

bool VouchedFiles::is_generated(const std::string& resolved) const {
  std::lock_guard lock(mutex_);
  return generated_.count(resolved) > 0;
}

void VouchedFiles::forget_generated(const std::string& resolved) {
  std::lock_guard lock(mutex_);
  generated_.erase(resolved);
}

}  // namespace command_layer::write_guard
