// The one shape every agent tool answers in: {"content":[{"text":…,"type":"text"}]},
// built from a text or from a JSON value written as pretty JSON (two-space
// indent, keys in ascending order).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace mcp::protocol {

nlohmann::json text_content(std::string text);
nlohmann::json json_content(const nlohmann::json& value);

}  // namespace mcp::protocol
