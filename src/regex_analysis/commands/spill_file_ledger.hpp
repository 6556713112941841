// Deleting spill files without pulling them from under a run: a run holds
// the pairs its copy of the tree reads until it has put its outputs in
// place; a pair that a command drops meanwhile is deleted at that point.
// The process's ledger lives in the shared state.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "command_layer/shared_state.hpp"
#include "regex_analysis/commands/render_stops.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/model/disk_results.hpp"

namespace regex_analysis::commands {

class SpillFileLedger {
 public:
  // Starts holding every pair that the tree's nodes name; answers the hold's id.
  std::uint64_t hold(const model::RegexTree& tree);
  // Starts holding one pair (a reader of one node's rows).
  std::uint64_t hold(const model::DiskResults& pair);
  // Ends a hold and deletes the pairs that were dropped while it lasted and
  // that no other hold still names.
  void release(std::uint64_t holdId);
  // Deletes the rows file and its index now, or when no hold names them.
  // Failures are ignored.
  void remove_pair(const model::DiskResults& handle);
  // Whether some hold names the rows file.
  bool held(const std::filesystem::path& rowsFile) const;

 private:
  std::uint64_t hold_files(std::vector<std::filesystem::path> files);

  mutable std::mutex mutex_;
  std::uint64_t nextHold_ = 1;
  std::map<std::uint64_t, std::vector<std::filesystem::path>> holds_;
  std::multiset<std::filesystem::path> heldFiles_;
  std::set<std::filesystem::path> deferred_;
};

// Holds the pairs a tree names (or one pair) for as long as it lives.
class SpillHold {
 public:
  SpillHold(SpillFileLedger& ledger, const model::RegexTree& tree) : ledger_(ledger), id_(ledger.hold(tree)) {}
  SpillHold(SpillFileLedger& ledger, const model::DiskResults& pair) : ledger_(ledger), id_(ledger.hold(pair)) {}
  ~SpillHold() { ledger_.release(id_); }
  SpillHold(const SpillHold&) = delete;
  SpillHold& operator=(const SpillHold&) = delete;

 private:
  SpillFileLedger& ledger_;
  std::uint64_t id_;
};

// The process's ledger in the shared state: the one start-up put there, or
// one made there on first use. Every command and agent tool reaches it so.
SpillFileLedger& spill_ledger_of(command_layer::SharedState& state);

// Deletes a rows file and the file of its name followed by ".idx", now,
// ignoring failures.
void delete_spill_files(const std::filesystem::path& rowsFile);

// The pairs named by the nodes of a subtree, breadth first from `nodeId`.
std::vector<model::DiskResults> spilled_in_subtree(const model::RegexTree& tree,
                                                          const std::string& nodeId);

// Deletes a node of session `sessionId` with its subtree and the markers on
// them (`RegexTree::delete_node`), hands the subtree's spill files to the
// ledger, which deletes them once no run reads them, and stops the renders
// of the deleted nodes.
std::expected<void, std::string> delete_subtree(model::RegexTree& tree, const std::string& sessionId,
                                                const std::string& nodeId, SpillFileLedger& ledger,
                                                RenderStops& renders);

}  // namespace regex_analysis::commands
