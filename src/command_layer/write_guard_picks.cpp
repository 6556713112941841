#include "command_layer/write_guard_picks.hpp"
#include "command_layer/write_guard_picks_testing.hpp"

#include <deque>
#include <mutex>
#include <set>

#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_normalize.hpp"

namespace command_layer::write_guard {

namespace {

// Enough for every dialog of a long session; the oldest picks drop out.
constexpr std::size_t kMaxPicks = 256;

struct Records {
  std::mutex mutex;
  std::deque<std::string> open_picks;
  std::deque<std::string> save_picks;
  std::set<std::string> generated;
};

Records& records() {
  static Records r;
  return r;
}

std::string resolved_form(std::string_view path) {
  std::string norm = lexical_normalize(path);
  if (norm.empty() || norm.front() != '/') return {};
  return resolve_existing(norm);
}

}  // namespace

void record_dialog_pick(std::string_view path, Pick kind) {
  std::string r = resolved_form(path);
  if (r.empty()) return;
  auto& rec = records();
  std::lock_guard lock(rec.mutex);
  auto& list = kind == Pick::Open ? rec.open_picks : rec.save_picks;
  list.push_back(std::move(r));
  if (list.size() > kMaxPicks) list.pop_front();
}

void record_dialog_answer(const util::json::Json& answer, Pick kind) {
  if (answer.is_string()) {
    record_dialog_pick(answer.get_ref<const std::string&>(), kind);
  } else if (answer.is_array()) {
    for (const auto& item : answer)
      if (item.is_string()) record_dialog_pick(item.get_ref<const std::string&>(), kind);
  }
}

bool is_dialog_pick(const std::string& resolved, Pick kind) {
  auto& rec = records();
  std::lock_guard lock(rec.mutex);
  const auto& list = kind == Pick::Open ? rec.open_picks : rec.save_picks;
  for (const auto& pick : list) {
    if (resolved == pick) return true;
    // "report" picked, "report.html" written.
    if (kind == Pick::Save && resolved.size() > pick.size() + 1 && resolved.starts_with(pick) &&
        resolved[pick.size()] == '.') {
      std::string_view ext = std::string_view(resolved).substr(pick.size() + 1);
      if (ext.find('/') == std::string_view::npos && ext.find('.') == std::string_view::npos &&
          has_document_extension(resolved))
        return true;
    }
  }
  return false;
}

void record_generated(std::string_view path) {
  std::string r = resolved_form(path);
  if (r.empty()) return;
  auto& rec = records();
  std::lock_guard lock(rec.mutex);
  rec.generated.insert(std::move(r));
}

bool is_generated(const std::string& resolved) {
  auto& rec = records();
  std::lock_guard lock(rec.mutex);
  return rec.generated.count(resolved) > 0;
}

void forget_generated(const std::string& resolved) {
  auto& rec = records();
  std::lock_guard lock(rec.mutex);
  rec.generated.erase(resolved);
}

void clear_records_for_test() {
  auto& rec = records();
  std::lock_guard lock(rec.mutex);
  rec.open_picks.clear();
  rec.save_picks.clear();
  rec.generated.clear();
}

}  // namespace command_layer::write_guard
