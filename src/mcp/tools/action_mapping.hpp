// How agents name transformation actions and their settings: the action
// type names they may use (with the alias "bitSelect"), the parameter keys
// each type reads into the stored record, and the capture references
// ("$addr", "$1", "3.1") resolved against a node's pattern. Pure functions.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "regex_analysis/model/mapping_action.hpp"

namespace mcp::tools::search {

// The named type, or "Unknown action_type '{}'. Valid types: …".
std::expected<regex_analysis::model::ActionType, std::string> parse_action_type(std::string_view name);

// The parameter record of the agent keys that the type `name` reads. A new
// action (`current` null) gets the type's defaults for keys not given; an
// edit passes the action's current record, and then only the fields whose
// keys were given are set (a bit field given one of start and length keeps
// the other from `current`).
regex_analysis::model::ActionParams build_action_params(
    std::string_view name, const nlohmann::json& params,
    const regex_analysis::model::ActionParams* current = nullptr);

// (reference text, group number) of a capture reference on `pattern`; a
// reference that names no capture passes through with number 0.
std::pair<std::string, std::uint64_t> resolve_capture_ref(std::string_view pattern, std::string_view reference);

}  // namespace mcp::tools::search
