// The tree to and from filter-file data (`SessionData`).
#include <charconv>

#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::model {

namespace {

// The number after `prefix` in ids like "node_12" (a leading "+" allowed),
// when it is an unsigned 32-bit decimal number.
std::optional<std::uint32_t> numbered(std::string_view id, std::string_view prefix) {
  if (!id.starts_with(prefix)) return std::nullopt;
  std::string_view rest = id.substr(prefix.size());
  // One "+" is dropped by hand because from_chars takes none: "node_+12" gives 12, while
  // "node_++12" still fails below.
  if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  // The digits must run to the end of the id and fit 32 bits. "node_12a" stops early and
  // "node_4294967296" overflows, so both count as unnumbered and leave the id counter alone.
  if (ec != std::errc() || p != rest.data() + rest.size()) return std::nullopt;
  return v;
}

}  // namespace

SessionData RegexTree::to_session_data() const {
  SessionData d;
  for (const auto& [key, var] : variables.entries())
    if (var.kind == VarKind::user) d.userVariables[key] = var.value;
  d.nodes.reserve(nodes.size());
  for (const auto& [id, n] : nodes) d.nodes.push_back(TreeNodeView::from(n, 0));
  // What a run left behind is wiped from the copies, so the nodes themselves keep their state and
  // capture maxima.
  for (auto& v : d.nodes) {
    v.captureMaxText.clear();
    v.state = NodeState::idle;
  }
  d.macros = macros;
  d.regexMacros = regexMacros;
  d.markers = markers;
  d.sessionFilePath = sessionFilePath;
  return d;
}

void RegexTree::load_from_views(std::vector<TreeNodeView> views) {
  nodes.clear();
  markers.clear();
  // This keeps the user variables; only variables of the other kinds go.
  variables.clear();
  std::uint64_t maxNumber = 0;
  nodes.reserve(views.size() + 1);
  for (auto& v : views) {
    if (auto k = numbered(v.id, "node_")) maxNumber = std::max<std::uint64_t>(maxNumber, *k);
    for (const auto& a : v.mappingActions)
      if (auto k = numbered(a.id, "act_")) maxNumber = std::max<std::uint64_t>(maxNumber, *k);
    // A loaded node has not run: no state and no capture maxima of a run.
    RegexNode n;
    // The numbers in the ids are read above, before this move, because `v` must not be relied on
    // afterwards.
    static_cast<NodeSettings&>(n) = std::move(v);
    n.state = NodeState::idle;
    n.captureMaxText.clear();
    // The key is a copy of its own, since `n` with its id is moved away in the same call that uses
    // the key.
    std::string key = n.id;
    nodes.put(key, std::move(n));
  }
  if (!nodes.contains("root")) {
    RegexNode root = RegexNode::make("root", std::nullopt);
    root.summary = "Root File";
    nodes.put("root", std::move(root));
  }
  // Nodes and actions share one counter: "node_3" and "act_7" give 8, and no numbered id gives 1.
  // The sum is 64-bit, so the largest 32-bit number cannot wrap it to 0.
  idCounter = maxNumber + 1;
}

void RegexTree::load_from_session_data(SessionData data) {
  load_from_views(std::move(data.nodes));
  macros = std::move(data.macros);
  regexMacros = std::move(data.regexMacros);
  // Markers are set only after load_from_views, which empties them.
  markers = std::move(data.markers);
  sessionFilePath = std::move(data.sessionFilePath);
  clear_generated_outputs();
  std::optional<std::uint64_t> maxMarker;
  for (const auto& m : markers)
    if (auto k = numbered(m.id, "mk_")) maxMarker = std::max<std::uint64_t>(maxMarker.value_or(0), *k);
  // Markers can only raise the counter: at 8, "mk_12" makes it 13 and "mk_3" changes nothing.
  if (maxMarker && idCounter < *maxMarker + 1) idCounter = *maxMarker + 1;
  for (auto& [key, value] : data.userVariables) variables.set_user(key, std::move(value));
}

}  // namespace regex_analysis::model
