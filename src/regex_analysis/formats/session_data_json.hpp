// JSON form of the filter file's root record (`SessionData`): "nodes" (the
// only required key), "macros", "regexMacros", "userVariables", "markers",
// "sessionFilePath", written in that order and pretty-printed.
#pragma once

#include <expected>
#include <string>

#include "regex_analysis/model/session_data.hpp"
#include "util/json_reader.hpp"

namespace regex_analysis::formats {

util::json::Json to_json(const model::SessionData& d);
// Reads the record without checking its tree (see SessionData::from_json).
std::expected<model::SessionData, std::string> read_session_data(
    const util::json::Json& v, const util::json::Document* doc = nullptr);

}  // namespace regex_analysis::formats
