// The answer of ra_export_results: its plain and HTML texts moved into one
// JSON object, never copied (an export can be hundreds of MiB).
#pragma once

#include <memory>
#include <utility>

#include "command_layer/command_registry.hpp"
#include "command_layer/streamed_json.hpp"
#include "regex_analysis/commands/render_copy.hpp"
#include "regex_analysis/commands/render_stops.hpp"
#include "regex_analysis/tables/result_export.hpp"

namespace regex_analysis::commands {

inline command_layer::Json export_answer(tables::ExportResult result) {
  command_layer::Json out = command_layer::Json::object();
  // Both keys first: the object keeps its members in a vector whose growth
  // copies them (their keys are const), texts and all.
  out["plain"] = nullptr;
  out["html"] = nullptr;
  out["plain"] = std::move(result.plain);
  out["html"] = std::move(result.html);
  return out;
}

// The same answer sent as it renders: the plain text from `parts` (which
// read `copy`, kept until they end; made escaped for JSON), then an empty
// HTML text. The export's `watch` lasts as long as its parts.
inline std::shared_ptr<command_layer::StreamedJson> streamed_export_answer(
    std::shared_ptr<const RenderCopy> copy, std::unique_ptr<tables::ExportParts> parts, RenderStops::Watch watch) {
  struct Plain final : command_layer::TextSource {
    explicit Plain(RenderStops::Watch w) : watch(std::move(w)) {}
    RenderStops::Watch watch;
    std::shared_ptr<const RenderCopy> copy;  // before the parts: outlives the parts that read it
    std::unique_ptr<tables::ExportParts> parts;
    bool next(std::string& part) override { return parts->next(part); }
    bool escaped() const override { return true; }
  };
  struct Empty final : command_layer::TextSource {
    bool next(std::string& part) override {
      part.clear();
      return false;
    }
  };
  auto plain = std::make_unique<Plain>(std::move(watch));
  plain->copy = std::move(copy);
  plain->parts = std::move(parts);
  auto out = std::make_shared<command_layer::StreamedJson>();
  out->members.emplace_back("plain", std::move(plain));
  out->members.emplace_back("html", std::make_unique<Empty>());
  return out;
}

}  // namespace regex_analysis::commands
