#include "pdf/font_sets.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace pdf_builder {

namespace {

// What a set is made of: each file's path, family, size and change time,
// so that a font file replaced under the same name gets a set of its own.
void add_file(std::string& key, const std::optional<LoadedFont>& font) {
  if (!font) {
    key += '\n';
    return;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(font->path, ec);
  const auto changed = std::filesystem::last_write_time(font->path, ec).time_since_epoch().count();
  key += fmt::format("{}\t{}\t{}\t{}\n", font->path.string(), font->family, ec ? 0 : size, ec ? 0 : changed);
}

std::string key_of(const FontFamily& family) {
  std::string key;
  add_file(key, family.regular);
  add_file(key, family.bold);
  add_file(key, family.fallback);
  return key;
}

}  // namespace

const std::vector<LoadedFont>& FontSets::fallbacks() {
  std::call_once(fallbacks_once_, [this] { fallbacks_ = find_script_fallback_fonts(); });
  return fallbacks_;
}

std::shared_ptr<const FontSet> FontSets::lend(const FontFamily& family) {
  std::string key = key_of(family);
  std::unique_ptr<FontSet> set;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(idle_.rbegin(), idle_.rend(), [&](const Idle& i) { return i.key == key; });
    if (it != idle_.rend()) {
      set = std::move(it->set);
      idle_.erase(std::next(it).base());
    }
  }
  if (!set) set = std::make_unique<FontSet>(family, fallbacks());
  return std::shared_ptr<FontSet>(set.release(), [owner = weak_from_this(), key = std::move(key)](FontSet* s) {
    std::unique_ptr<FontSet> own(s);
    if (auto sets = owner.lock()) sets->give_back(key, std::move(own));
  });
}

void FontSets::give_back(std::string key, std::unique_ptr<FontSet> set) noexcept {
  std::unique_ptr<FontSet> dropped;  // destroyed off the lock
  std::lock_guard lock(mutex_);
  try {
    if (idle_.size() >= kIdleCap) {
      dropped = std::move(idle_.front().set);
      idle_.erase(idle_.begin());
    }
    idle_.push_back({std::move(key), std::move(set)});
  } catch (...) {
    // Without room for it, the set is dropped with its document.
  }
}

}  // namespace pdf_builder
