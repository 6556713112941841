#include "regex_analysis/spill/orphan_sweep.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "regex_analysis/spill/launch_lock.hpp"
#include "regex_analysis/spill/launch_prefix.hpp"
#include "util/link_free_walk.hpp"
#include "util/text.hpp"

namespace regex_analysis::spill {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTv = "tv_";
constexpr std::string_view kLockSuffix = ".lock";

bool is_spill_name(std::string_view n) {
  return n.starts_with(kTv) && (n.ends_with(".jsonl") || n.ends_with(".jsonl.idx"));
}

bool is_lock_name(std::string_view n) {
  return n.starts_with(kTv) && n.ends_with(kLockSuffix) && n.size() > kTv.size() + kLockSuffix.size();
}

// Lock state per launch key, probed once per sweep. Locks that turned out
// free stay taken by this sweep until it ends.
class LockBook {
 public:
  explicit LockBook(const fs::path& folder) : folder_(folder) {}
  LockProbe probe(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      Entry e;
      e.state = probe_launch_lock(folder_ / lock_file_name(key), e.fd);
      it = entries_.emplace(key, std::move(e)).first;
    }
    return it->second.state;
  }

 private:
  struct Entry {
    LockProbe state = LockProbe::Absent;
    util::UniqueFd fd;
  };
  fs::path folder_;
  std::map<std::string, Entry> entries_;
};

}  // namespace

std::optional<std::uint64_t> spill_name_launch_time(std::string_view name) {
  if (!name.starts_with(kTv)) return std::nullopt;
  std::string_view t = name.substr(kTv.size());
  if (const auto us = t.find('_'); us != std::string_view::npos) t = t.substr(0, us);
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::uint64_t sweep_orphan_spill_files_at(const fs::path& folder, std::uint64_t max_age_secs,
                                          std::optional<std::uint64_t> now,
                                          std::string_view own_prefix,
                                          std::string_view own_key) {
  // The folder is opened once, with no link followed below where it was
  // resolved; it is listed and its files removed in that very folder.
  std::error_code abs_ec;
  const fs::path absolute = fs::absolute(folder, abs_ec).lexically_normal();
  if (abs_ec) return 0;
  auto dir = util::link_free::open_folder(util::link_free::resolve_existing(absolute.string()));
  if (!dir) return 0;
  auto listed = util::link_free::list_names(dir->get());
  if (!listed) return 0;
  std::vector<std::string> names;
  for (auto& n : *listed)
    if (util::is_valid_utf8(n)) names.push_back(std::move(n));
  if (!now) return 0;
  const std::uint64_t cutoff = max_age_secs > *now ? 0 : *now - max_age_secs;
  const std::string own = fmt::format("tv_{}_", own_prefix);
  const std::string own_lock = lock_file_name(own_key);

  LockBook locks(folder);
  std::uint64_t deleted = 0;
  std::vector<std::string> stale_locks;
  for (const auto& n : names) {
    const bool spill = is_spill_name(n);
    const bool lock = !spill && is_lock_name(n);
    if (!spill && !lock) continue;
    if (spill ? n.starts_with(own) : n == own_lock) continue;
    const auto launched = spill_name_launch_time(n);
    if (!launched || *launched >= cutoff) continue;
    std::string after_tv = n.substr(kTv.size());
    if (lock) after_tv = after_tv.substr(0, after_tv.size() - kLockSuffix.size()) + "_";
    const auto key = launch_key_of(after_tv);
    if (lock) {
      if (key && locks.probe(*key) == LockProbe::Free) stale_locks.push_back(n);
      continue;
    }
    // A launch that still holds its lock is alive, however long ago it began.
    if (key && locks.probe(*key) == LockProbe::Held) continue;
    // unlink, not remove: a folder that happens to carry such a name stays.
    if (::unlinkat(dir->get(), n.c_str(), 0) == 0) ++deleted;
  }
  // Lock files of dead launches go last, while this sweep still holds them.
  for (const auto& n : stale_locks) ::unlinkat(dir->get(), n.c_str(), 0);
  if (deleted > 0)
    std::fprintf(stderr, "%s\n",
                 fmt::format("[spill] swept {} orphan file(s) older than {}s from {}", deleted,
                             max_age_secs, folder.string())
                     .c_str());
  return deleted;
}

std::uint64_t sweep_orphan_spill_files(const fs::path& folder, std::uint64_t max_age_secs) {
  // Seconds since the epoch; a clock before it gives a negative count.
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  std::optional<std::uint64_t> now;
  if (secs >= 0) now = static_cast<std::uint64_t>(secs);
  return sweep_orphan_spill_files_at(folder, max_age_secs, now, launch_prefix(), own_launch_key());
}

}  // namespace regex_analysis::spill
