/*
 * Builds a dependency graph from the global variables each branch reads and writes, and sorts it
 * topologically into layers. It first finds the one writer of each variable, then links writers to
 * readers, then repeatedly removes the branches that wait for nothing. A second writer, a read
 * without a source, a missing entry or a cycle returns an error text instead of a plan.
 */
#include "regex_analysis/engine/branch_plan.hpp"

#include <algorithm>
#include <deque>

#include <fmt/format.h>

namespace regex_analysis::engine {

namespace {
constexpr const char* kCyclic = "Cyclic global-variable dependencies detected between top-level branches";
}

std::expected<Layers, std::string> plan_branch_layers(const std::vector<std::string>& branches,
                                                      const std::map<std::string, BranchIo>& io,
                                                      const expressions::VarMap& user_defaults) {
  // A tree without an enabled top-level search runs nothing.
  if (branches.empty()) return Layers{};
  auto io_of = [&](const std::string& b) -> std::expected<const BranchIo*, std::string> {
    auto it = io.find(b);
    if (it == io.end()) return std::unexpected(fmt::format("Internal error: no plan entry for branch '{}'", b));
    return &it->second;
  };

  std::map<std::string, std::string> writer;
  for (const auto& b : branches) {
    auto bio = io_of(b);
    if (!bio) return std::unexpected(bio.error());
    for (const auto& name : (*bio)->writes) {
      auto [it, fresh] = writer.emplace(name, b);
      if (!fresh)
        return std::unexpected(fmt::format(
            "Invalid global variable configuration: '{}' is assigned by both '{}' and '{}'", name, it->second, b));
    }
  }

  std::map<std::string, std::set<std::string>> edges;
  std::map<std::string, std::size_t> in_degree;
  for (const auto& b : branches) {
    edges[b];
    in_degree[b] = 0;
  }
  for (const auto& b : branches) {
    // Dereferenced without a check because the writer loop has already returned an error for any
    // branch without an entry.
    const BranchIo* bio = *io_of(b);
    for (const auto& r : bio->reads) {
      // A variable the branch writes itself, or one with a user default, needs no writer elsewhere
      // and adds no edge.
      if (bio->writes.contains(r)) continue;
      if (user_defaults.contains(r)) continue;
      auto w = writer.find(r);
      if (w == writer.end())
        return std::unexpected(
            fmt::format("Global variable '{}' is read but never assigned and has no user default", r));
      if (w->second == b) continue;
      // Counts each writer once. If b reads two globals of the same writer, a count of 2 would be
      // lowered only once and b would never be released.
      if (edges[w->second].insert(b).second) ++in_degree[b];
    }
  }

  std::deque<std::string> queue;
  for (const auto& b : branches)
    if (in_degree[b] == 0) queue.push_back(b);
  if (queue.empty()) return std::unexpected(kCyclic);

  Layers layers;
  std::size_t placed = 0;
  while (!queue.empty()) {
    std::vector<std::string> layer;
    // The size is fixed before the loop, so branches released meanwhile wait for the next layer.
    // If A writes x, B reads it and C is independent, the layers are A, C and then B.
    for (std::size_t k = queue.size(); k > 0; --k) {
      std::string b = std::move(queue.front());
      queue.pop_front();
      for (const auto& next : edges[b]) {
        auto& d = in_degree[next];
        if (d > 0 && --d == 0) queue.push_back(next);
      }
      layer.push_back(std::move(b));
    }
    std::sort(layer.begin(), layer.end());
    placed += layer.size();
    layers.push_back(std::move(layer));
  }
  // Branches on a cycle or behind one never drop to zero and so stay unplaced.
  if (placed < branches.size()) return std::unexpected(kCyclic);
  return layers;
}

}  // namespace regex_analysis::engine
