// JSON form of a node view (`TreeNodeView`), the same in the filter file,
// in command replies and in the fingerprint: members in their fixed order,
// absent optional members left out, `mcpCreated` written only when true.
#pragma once

#include <expected>
#include <string>

#include "regex_analysis/model/tree_node_view.hpp"
#include "util/json_reader.hpp"

namespace regex_analysis::formats {

util::json::Json to_json(const model::TreeNodeView& v);

// `id` is required; every other member takes the default of a new node
// when missing; unknown keys are skipped.
std::expected<model::TreeNodeView, std::string> read_tree_node_view(
    const util::json::Json& v, const util::json::Document* doc = nullptr);

}  // namespace regex_analysis::formats

namespace util::json {
template <>
struct Decode<regex_analysis::model::TreeNodeView>
    : DecodeWith<regex_analysis::formats::read_tree_node_view> {};
}  // namespace util::json
