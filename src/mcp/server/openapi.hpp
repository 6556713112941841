// The OpenAPI 3.0.0 document of the REST tool routes (one POST path per
// catalogue tool, in key order) and the rule by which a tool's outcome
// becomes a REST reply.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace mcp::server::openapi {

nlohmann::json generate(std::uint16_t port);

// The first line of a description (a CR before its LF dropped), cut to 120
// characters; the name when the description is empty.
std::string summary_of(std::string_view description, std::string_view name);

// Status and value of the reply to a tool call: 400 {"error": t} for an
// error, else 200 with the JSON of the first content text (or {"result": t}),
// else 200 with the value unchanged.
std::pair<int, nlohmann::json> unwrap_result(const std::expected<nlohmann::json, std::string>& outcome);

}  // namespace mcp::server::openapi
