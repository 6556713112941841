/*
 * Merges a finished run into the live tree by comparing three trees: baseline against copy shows
 * what the run wrote, baseline against live shows what was edited meanwhile. Node outputs are
 * installed first, then stale marks are set, then variables are merged. No spill file is deleted
 * here; the sets no longer needed are returned, and the caller has to drop them. The live tree is
 * changed in place, so the caller holds the session lock throughout.
 */
#include "regex_analysis/commands/run_install.hpp"

#include <unordered_set>

namespace regex_analysis::commands {

namespace {

using model::RegexNode;
using model::RegexTree;

// The rows file alone tells two sets apart; two empty handles count as the same.
bool same_spill(const std::optional<model::DiskResults>& a, const std::optional<model::DiskResults>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || a->rows_file == b->rows_file;
}

// Whether the run wrote any output into the node.
bool touched(const RegexNode& ran, const RegexNode* before) {
  if (!before) return true;
  return ran.resultsVersion != before->resultsVersion || ran.state != before->state ||
         !same_spill(ran.spill, before->spill) || ran.captureMaxText != before->captureMaxText ||
         ran.reportGenerated != before->reportGenerated;
}

// The settings that decide a node's rows.
bool search_settings_differ(const RegexNode& a, const RegexNode& b) {
  return a.searchPattern != b.searchPattern || a.extraPatterns != b.extraPatterns ||
         a.replacePattern != b.replacePattern || a.extraReplacements != b.extraReplacements ||
         a.searchType != b.searchType || a.nodeKind != b.nodeKind || a.enabled != b.enabled ||
         a.parentId != b.parentId || a.range != b.range || a.window != b.window || a.context != b.context ||
         a.mappingActions != b.mappingActions;
}

// Variables of other kinds are left out, so a difference in them does not make nodes stale.
std::map<std::string, std::string> user_variables(const model::VariableTable& t) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : t.entries())
    if (v.kind == model::VarKind::user) out.emplace(k, v.value);
  return out;
}

// The node is disabled or lies below a disabled node.
bool switched_off(const RegexTree& tree, const RegexNode& node) {
  const RegexNode* n = &node;
  // The depth limit ends the walk if parent ids form a loop: three nodes allow four looks, more
  // than their longest chain needs.
  for (std::size_t depth = 0; n && depth <= tree.nodes.size(); ++depth) {
    if (!n->enabled) return true;
    n = n->parentId ? tree.node(*n->parentId) : nullptr;
  }
  return false;
}

void install_variables(model::VariableTable& live, const model::VariableTable& before,
                       const model::VariableTable& ran) {
  // The run dropped the earlier run's variables when it started.
  live.clear();
  for (const auto& [name, v] : ran.entries()) {
    const model::VarDescriptor* now = live.find(name);
    if (v.kind != model::VarKind::user) {
      if (!now) live.set(name, v.value);  // a user variable set meanwhile wins
      continue;
    }
    // With x = 1 in the baseline and 2 after the run, a live 1 becomes 2, a live 5 stays, and a
    // deleted x is not brought back.
    const model::VarDescriptor* then = before.find(name);
    // A user variable the run assigned: taken only while the user left it as it was.
    if (then && now && now->value == then->value && then->value != v.value) live.set(name, v.value);
  }
}

}  // namespace

// A handle the run merely kept is left out, as the session may still read its files.
std::vector<model::DiskResults> spill_sets_written(const RegexTree& baseline, const RegexTree& copy) {
  std::vector<model::DiskResults> out;
  for (const auto& [id, n] : copy.nodes) {
    if (!n.spill) continue;
    const RegexNode* b = baseline.node(id);
    if (!b || !same_spill(n.spill, b->spill)) out.push_back(*n.spill);
  }
  return out;
}

InstallReport install_run_outputs(RegexTree& live, const RegexTree& baseline, const RegexTree& copy) {
  InstallReport report;
  // Compared before install_variables changes the live table, or the run's own assignments would
  // look like the user's edits.
  const bool tables_changed = live.macros != baseline.macros || live.regexMacros != baseline.regexMacros ||
                              user_variables(live.variables) != user_variables(baseline.variables);
  // Marked only after the loop: marking reaches the whole subtree, and a child installed later
  // would get the run's state back.
  std::vector<std::string> stale;
  for (const auto& [id, ran] : copy.nodes) {
    const RegexNode* before = baseline.node(id);
    if (!touched(ran, before)) continue;
    const bool wrote_spill = ran.spill && (!before || !same_spill(ran.spill, before->spill));
    RegexNode* now = live.node(id);
    if (!now || switched_off(live, *now)) {
      if (wrote_spill) report.unused.push_back(*ran.spill);
      continue;
    }
    // Noted before the handle is replaced below, while the old files can still be named.
    if (now->spill && !same_spill(now->spill, ran.spill)) report.superseded.push_back(*now->spill);
    now->share_rows_from(ran);
    now->spill = ran.spill;
    if (now->spill) now->spill->derived.share_from(ran.spill->derived);
    now->state = ran.state;
    now->captureMaxText = ran.captureMaxText;
    // Ends above both numbers: live 7 and run 9 give 10, so a reader who knows either one sees a
    // change.
    now->resultsVersion = std::max(now->resultsVersion, ran.resultsVersion) + 1;
    if (!before || ran.reportGenerated != before->reportGenerated) {
      auto outputs = ran.reportGenerated;
      if (outputs && now->reportGenerated) {  // the auto-save settings are the user's
        outputs->autoSaveEnabled = now->reportGenerated->autoSaveEnabled;
        outputs->autoSavePathPattern = now->reportGenerated->autoSavePathPattern;
      }
      now->reportGenerated = std::move(outputs);
    }
    if (tables_changed || !before || search_settings_differ(*now, *before)) stale.push_back(id);
  }
  for (const auto& id : stale) live.mark_stale(id);
  install_variables(live.variables, baseline.variables, copy.variables);
  return report;
}

}  // namespace regex_analysis::commands
