// JSON form of the filter file's root record (`SessionData`): "nodes" (the
// only required key), "macros", "regexMacros", "userVariables", "markers",
// "sessionFilePath", written in that order and pretty-printed.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "regex_analysis/model/session_data.hpp"
#include "util/json_reader.hpp"

namespace regex_analysis::formats {

util::json::Json to_json(const model::SessionData& d);
// Reads the record without checking its tree (see session_data_from_json).
std::expected<model::SessionData, std::string> read_session_data(
    const util::json::Json& v, const util::json::Document* doc = nullptr);

// Reads the text of a filter file (a UTF-8 byte-order mark before it
// allowed): the record, its node views checked to form one tree; errors
// are the JSON reader's messages.
std::expected<model::SessionData, std::string> session_data_from_json(std::string_view text);
// The filter-file bytes: pretty-printed JSON, two-space indentation.
std::expected<std::string, std::string> to_pretty_json(const model::SessionData& d);

}  // namespace regex_analysis::formats
