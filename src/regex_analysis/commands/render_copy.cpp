#include "regex_analysis/commands/render_copy.hpp"

#include <mutex>

#include <fmt/format.h>

#include "regex_analysis/reports/tree_report_data.hpp"

namespace regex_analysis::commands {

std::expected<RenderCopy, std::string> copy_for_render(session::SharedSessions& sessions, SpillFileLedger& ledger,
                                                       const std::string& sessionId) {
  RenderCopy out;
  {
    auto lock = sessions.read_for_command();
    if (!lock) return std::unexpected(lock.error());
    const session::Session* s = (*lock)->get_session(sessionId);
    if (!s) return std::unexpected(fmt::format("Session '{}' not found", sessionId));
    out.fileId = s->fileId;
    out.tree = s->tree.full_clone();
    // The spill files are held before the lock goes: a command that drops
    // them afterwards leaves their deletion to the end of this copy.
    out.hold = std::make_unique<SpillHold>(ledger, out.tree);
    // A copy starts without cached orders and without what was derived from
    // its spilled rows; the original's stay valid for it (the cache key
    // names the rows and the view), so nothing is sorted or decoded again
    // for the render.
    for (auto& [id, node] : out.tree.nodes) {
      const model::RegexNode* from = s->tree.node(id);
      if (from == nullptr) continue;
      if (from->spill && node.spill) node.spill->derived.share_from(from->spill->derived);
      std::scoped_lock both(from->viewOrderCache.lock, node.viewOrderCache.lock);
      node.viewOrderCache.key = from->viewOrderCache.key;
      node.viewOrderCache.order = from->viewOrderCache.order;
    }
  }
  return out;
}

void install_generated_states(model::RegexTree& from, model::RegexTree& to, const std::vector<std::string>& reportIds) {
  for (const auto& reportId : reportIds) {
    const model::RegexNode* report = from.node(reportId);
    if (report == nullptr) continue;
    const model::RegexNode* generated = reports::first_child_of_kind(from, *report, model::NodeKind::reportGenerated);
    if (generated == nullptr || !generated->reportGenerated) continue;
    model::RegexNode* target = to.node(generated->id);
    if (target == nullptr || target->nodeKind != model::NodeKind::reportGenerated) continue;
    model::ReportGeneratedState state = std::move(*from.node(generated->id)->reportGenerated);
    if (target->reportGenerated) {
      state.autoSaveEnabled = target->reportGenerated->autoSaveEnabled;
      std::swap(state.autoSavePathPattern, target->reportGenerated->autoSavePathPattern);
    } else {
      state.autoSaveEnabled = false;
      state.autoSavePathPattern.clear();
    }
    target->reportGenerated = std::move(state);
  }
}

}  // namespace regex_analysis::commands
