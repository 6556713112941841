#include "file_model/shared_index.hpp"

#include <mutex>
#include <string>
#include <unordered_map>

namespace file_model::shared_index {

namespace {
struct Entry {
  file_stat::FileStat stat;
  std::weak_ptr<const file_model::line_index::LineIndex> index;
};
struct Table {
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
};
Table& table() {
  static Table t;
  return t;
}
}  // namespace

SharedIndex find(const std::filesystem::path& canonical, const file_stat::FileStat& st) {
  if (!st.modified_nanos) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.entries.find(canonical.native());
  if (it == t.entries.end()) return nullptr;
  if (it->second.stat.size != st.size || it->second.stat.modified_nanos != st.modified_nanos) return nullptr;
  return it->second.index.lock();
}

void publish(const std::filesystem::path& canonical, const file_stat::FileStat& st, const SharedIndex& index) {
  if (!st.modified_nanos) return;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::erase_if(t.entries, [](const auto& kv) { return kv.second.index.expired(); });
  t.entries[canonical.native()] = Entry{st, index};
}

}  // namespace file_model::shared_index
