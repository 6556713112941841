// The answer of ra_export_results: its plain and HTML texts moved into one
// JSON object, never copied (an export can be hundreds of MiB).
#pragma once

#include <utility>

#include "command_layer/command_registry.hpp"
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

}  // namespace regex_analysis::commands
