/*
 * Keeps count of which spill files are being read and puts off deleting those until the last
 * reader is done. A hold records its files twice, by hold id and in a multiset of names;
 * `remove_pair` consults the multiset and either deletes at once or parks the name in `deferred_`,
 * which `release` later sweeps. One mutex guards these containers, while the deletions themselves
 * run after it is let go. `delete_subtree` ties this to tree edits.
 */
#include "regex_analysis/commands/spill_file_ledger.hpp"

#include "regex_analysis/model/tree_walk.hpp"

#include <deque>
#include <system_error>
#include <unordered_set>

namespace regex_analysis::commands {

void delete_spill_files(const std::filesystem::path& rowsFile) {
  std::error_code ec;
  std::filesystem::remove(rowsFile, ec);
  std::filesystem::path idx = rowsFile;
  // `+=` appends to the name without a separator: `a/r.bin` gives `a/r.bin.idx`. The index is
  // tried even if the first removal failed.
  idx += ".idx";
  std::filesystem::remove(idx, ec);
}

SpillFileLedger& spill_ledger_of(command_layer::SharedState& state) { return *state.share_or_make<SpillFileLedger>(); }

std::uint64_t SpillFileLedger::hold(const model::RegexTree& tree) {
  std::vector<std::filesystem::path> files;
  for (const auto& [id, node] : tree.nodes)
    if (node.spill) files.push_back(node.spill->rows_file);
  return hold_files(std::move(files));
}

std::uint64_t SpillFileLedger::hold(const model::DiskResults& pair) { return hold_files({pair.rows_file}); }

std::uint64_t SpillFileLedger::hold_files(std::vector<std::filesystem::path> files) {
  std::lock_guard lock(mutex_);
  const std::uint64_t holdId = nextHold_++;
  // Counted before `files` is moved into `holds_`, which leaves it empty.
  for (const auto& f : files) heldFiles_.insert(f);
  holds_.emplace(holdId, std::move(files));
  return holdId;
}

void SpillFileLedger::release(std::uint64_t holdId) {
  std::vector<std::filesystem::path> now;
  {
    std::lock_guard lock(mutex_);
    auto it = holds_.find(holdId);
    if (it == holds_.end()) return;
    for (const auto& f : it->second) {
      // Erasing by iterator takes out one entry; erasing by value would drop the other holds'
      // entries too. With two holds on a file, the first release leaves one entry and the file
      // stays.
      auto h = heldFiles_.find(f);
      if (h != heldFiles_.end()) heldFiles_.erase(h);
    }
    holds_.erase(it);
    for (auto d = deferred_.begin(); d != deferred_.end();) {
      if (heldFiles_.contains(*d)) {
        ++d;
        continue;
      }
      now.push_back(*d);
      d = deferred_.erase(d);
    }
  }
  // Slow disk work, done without the mutex.
  for (const auto& f : now) delete_spill_files(f);
}

void SpillFileLedger::remove_pair(const model::DiskResults& handle) {
  {
    std::lock_guard lock(mutex_);
    if (heldFiles_.contains(handle.rows_file)) {
      deferred_.insert(handle.rows_file);
      return;
    }
  }
  delete_spill_files(handle.rows_file);
}

bool SpillFileLedger::held(const std::filesystem::path& rowsFile) const {
  std::lock_guard lock(mutex_);
  return heldFiles_.contains(rowsFile);
}

std::vector<model::DiskResults> spilled_in_subtree(const model::RegexTree& tree,
                                                          const std::string& nodeId) {
  std::vector<model::DiskResults> out;
  std::deque<std::string> queue{nodeId};
  std::unordered_set<std::string> seen;
  while (!queue.empty()) {
    std::string id = std::move(queue.front());
    queue.pop_front();
    const model::RegexNode* n = tree.node(id);
    // Skips ids without a node and ids already visited, so a repeated child is listed once and a
    // cycle ends.
    if (!n || !seen.insert(id).second) continue;
    if (n->spill) out.push_back(*n->spill);
    for (const auto& c : n->children) queue.push_back(c);
  }
  return out;
}

std::expected<void, std::string> delete_subtree(model::RegexTree& tree, const std::string& sessionId,
                                                const std::string& nodeId, SpillFileLedger& ledger,
                                                RenderStops& renders) {
  // Both lists are taken while the nodes still exist. If `delete_node` fails, no file is dropped
  // and no render is stopped.
  const auto spilled = spilled_in_subtree(tree, nodeId);
  const auto doomed = model::subtree_preorder(tree.nodes, nodeId);
  if (auto done = tree.delete_node(nodeId); !done) return done;
  for (const auto& handle : spilled) ledger.remove_pair(handle);
  renders.nodes_deleted(sessionId, doomed);
  return {};
}

}  // namespace regex_analysis::commands
