// The small records and enumerations that a node of the analysis tree
// carries: search type, node kind, result view, run state, report output
// format, line range, token window, context and generated-report state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace regex_analysis::model {

enum class SearchType : std::uint8_t { pcre2, ripGrep, ripGrepPcre2 };
enum class NodeKind : std::uint8_t { search, report, reportTemplate, reportGenerated, graph, llmHistory };
enum class NodeResultView : std::uint8_t { text, table, reportTemplate, reportGenerated, graph };
enum class NodeState : std::uint8_t { idle, running, success, error, noResults, stale };
enum class ReportOutputFormat : std::uint8_t { plainText, html, pdf };

// Line limits of a node's search (0-based; start included, end excluded).
struct NodeRange {
  std::optional<std::uint64_t> startLine;
  std::optional<std::uint64_t> endLine;
  bool operator==(const NodeRange&) const = default;
};

// Rows limited to windows between a start and an end token.
struct NodeWindow {
  std::string startToken;
  std::string endToken;
  std::optional<std::uint32_t> linesBeforeStart;
  std::optional<std::uint32_t> linesAfterEnd;
  bool operator==(const NodeWindow&) const = default;
};

// Context lines around matches.
struct NodeContext {
  std::string separator;
  std::uint32_t linesBefore = 0;
  std::uint32_t linesAfter = 0;
  bool concatenate = false;
  bool operator==(const NodeContext&) const = default;
};

// Outputs of a generated report node and its auto-save settings.
struct ReportGeneratedState {
  std::optional<std::string> outputPath;
  std::optional<std::string> outputMime;
  std::optional<ReportOutputFormat> outputFormat;
  std::optional<std::string> pdfPath;
  std::optional<std::string> autosavePath;
  std::optional<std::string> generatedAt;
  std::optional<std::string> sourceHash;
  std::optional<std::string> status;
  std::optional<std::string> error;
  bool autoSaveEnabled = false;
  std::string autoSavePathPattern;
  std::optional<std::string> autosaveWarn;
  bool operator==(const ReportGeneratedState&) const = default;
};

}  // namespace regex_analysis::model
