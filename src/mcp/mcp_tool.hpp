// One entry of the agent tool catalogue: the name agents call a tool by, the
// guidance text they read, and the JSON Schema of the tool's argument object.
// The tool list, the OpenAPI document and the assistant's function list are
// all written from these records.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace mcp::protocol {

struct McpTool {
  std::string_view name;         // constant text of the program
  std::string_view description;  // constant text of the program
  nlohmann::json input_schema;   // always an object; keys sorted when written
};

}  // namespace mcp::protocol
