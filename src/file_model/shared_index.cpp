/*
 * Lets buffers of the same unchanged file find one another's line index by canonical path. The
 * table holds weak pointers, so it never keeps an index alive itself.
 */
#include "file_model/shared_index.hpp"

namespace file_model::shared_index {

SharedIndex IndexTable::find(const std::filesystem::path& canonical, const file_stat::FileStat& st) const {
  // Without a modification time a change of the same size would go unnoticed, so such files are
  // neither found nor published.
  if (!st.modified_nanos) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(canonical.native());
  if (it == entries_.end()) return nullptr;
  if (it->second.stat.size != st.size || it->second.stat.modified_nanos != st.modified_nanos) return nullptr;
  // Null when the last holder has let go, even though the entry is still there.
  return it->second.index.lock();
}

void IndexTable::publish(const std::filesystem::path& canonical, const file_stat::FileStat& st,
                         const SharedIndex& index) {
  if (!st.modified_nanos) return;
  std::lock_guard lock(mutex_);
  // find leaves dead entries in place; this sweep is what removes them.
  std::erase_if(entries_, [](const auto& kv) { return kv.second.index.expired(); });
  entries_[canonical.native()] = Entry{st, index};
}

}  // namespace file_model::shared_index
