// Report, template, generated and conversation-history nodes of the tree.
#include <fmt/format.h>

#include "regex_analysis/model/regex_tree.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::model {

namespace {

std::string not_found(const std::string& id) { return fmt::format("Node '{}' not found", id); }

}  // namespace

// Builds a report as three nodes, the report itself with a template and a generated child, and
// links it under the root. All three ids are drawn first because parent and children name each
// other: with the counter at 3 they are node_3, node_4 and node_5.
std::expected<std::string, std::string> RegexTree::add_report(const std::string& parentId,
                                                              std::string_view name) {
  if (parentId != rootId)
    return std::unexpected(std::string("Reports can only be added under Root File"));
  std::string reportId = next_id("node_");
  std::string templateId = next_id("node_");
  std::string generatedId = next_id("node_");

  RegexNode report = RegexNode::make(reportId, rootId);
  std::string_view trimmed = util::trim_unicode(name);
  // A name that is empty or only white space becomes "Report"; others lose their outer white
  // space.
  report.summary = trimmed.empty() ? std::string("Report") : std::string(trimmed);
  report.nodeKind = NodeKind::report;
  report.resultView = NodeResultView::text;
  report.children = {templateId, generatedId};

  RegexNode tmpl = RegexNode::make(templateId, reportId);
  tmpl.summary = "Template";
  tmpl.nodeKind = NodeKind::reportTemplate;
  tmpl.resultView = NodeResultView::reportTemplate;
  tmpl.reportTemplateDoc = "<p>New report template</p>";

  RegexNode gen = RegexNode::make(generatedId, reportId);
  gen.summary = "Generated";
  gen.nodeKind = NodeKind::reportGenerated;
  gen.resultView = NodeResultView::reportGenerated;
  ReportGeneratedState state;
  state.status = "idle";
  gen.reportGenerated = state;

  nodes.put(reportId, std::move(report));
  nodes.put(templateId, std::move(tmpl));
  nodes.put(generatedId, std::move(gen));
  // The root is looked up only after the three puts, so no node pointer is held while nodes are
  // added.
  node(rootId)->children.push_back(reportId);
  return reportId;
}

std::expected<std::string, std::string> RegexTree::get_template_doc(const std::string& id) const {
  const RegexNode* n = node(id);
  if (!n) return std::unexpected(not_found(id));
  if (n->nodeKind != NodeKind::reportTemplate)
    return std::unexpected(std::string("Target node is not a report template node"));
  // A template node without a document reads as empty text, not as an error.
  return n->reportTemplateDoc.value_or("");
}

Result RegexTree::set_template_doc(const std::string& id, std::string doc) {
  RegexNode* n = node(id);
  if (!n) return std::unexpected(not_found(id));
  if (n->nodeKind != NodeKind::reportTemplate)
    return std::unexpected(std::string("Target node is not a report template node"));
  n->reportTemplateDoc = std::move(doc);
  return {};
}

Result RegexTree::set_report_output_format(const std::string& id, ReportOutputFormat format) {
  RegexNode* n = node(id);
  if (!n) return std::unexpected(not_found(id));
  if (n->nodeKind != NodeKind::report)
    return std::unexpected(std::string("Target node is not a report node"));
  n->reportOutputFormat = format;
  return {};
}

Result RegexTree::set_generated_auto_save(const std::string& id, bool enabled, std::string pattern) {
  RegexNode* n = node(id);
  if (!n) return std::unexpected(not_found(id));
  if (n->nodeKind != NodeKind::reportGenerated)
    return std::unexpected(std::string("Node is not a generated report node"));
  // Starts from the present state, so status and earlier output survive and only the two auto-save
  // settings change.
  ReportGeneratedState state = n->reportGenerated.value_or(ReportGeneratedState{});
  state.autoSavePathPattern = std::move(pattern);
  state.autoSaveEnabled = enabled;
  n->reportGenerated = std::move(state);
  return {};
}

// Puts each generated node back to idle with a new state. Only the four auto-save fields named
// here are carried over; a field added to the state later is reset unless it is copied here as
// well.
void RegexTree::clear_generated_outputs() {
  for (auto& [id, n] : nodes) {
    if (n.nodeKind != NodeKind::reportGenerated) continue;
    const ReportGeneratedState old = n.reportGenerated.value_or(ReportGeneratedState{});
    ReportGeneratedState fresh;
    fresh.autoSavePathPattern = old.autoSavePathPattern;
    fresh.autoSaveEnabled = old.autoSaveEnabled;
    fresh.autosavePath = old.autosavePath;
    fresh.autosaveWarn = old.autosaveWarn;
    fresh.status = "idle";
    n.reportGenerated = std::move(fresh);
  }
}

// Returns the id and file path of the tree's history node, and makes the node on first use. The
// file is named after the session: for session s1 it is s1.llmhistory.jsonl in `folder`.
std::pair<std::string, std::string> RegexTree::ensure_llm_history_node(
    const std::filesystem::path& folder) {
  const std::string path = (folder / fmt::format("{}.llmhistory.jsonl", sessionId)).string();
  for (const auto& [id, n] : nodes) {
    // A path already stored in the node wins over the one built from `folder`, so later calls with
    // another folder keep the first file. The new path is returned only when the node has none.
    if (n.nodeKind == NodeKind::llmHistory) return {id, n.llmHistoryPath.value_or(path)};
  }
  std::string id = next_id("node_");
  RegexNode h = RegexNode::make(id, rootId);
  h.summary = "LLM Conversation History";
  h.nodeKind = NodeKind::llmHistory;
  h.resultView = NodeResultView::text;
  h.mcpCreated = true;
  h.llmHistoryPath = path;
  nodes.put(id, std::move(h));
  auto& kids = node(rootId)->children;
  // Goes in front of the root's other children, unlike reports, which are added at the end.
  kids.insert(kids.begin(), id);
  return {id, path};
}

}  // namespace regex_analysis::model
