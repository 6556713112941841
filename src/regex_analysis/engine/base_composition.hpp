// A capture's base composition: its value followed by the values of its
// "N.M" copies in copy order, with each key's byte range marked, so that a
// replacement template can place the whole composed text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "regex_analysis/engine/replacement_template.hpp"
#include "regex_analysis/expressions/capture_keys.hpp"

namespace regex_analysis::engine {

// Appends `value` to the composed text as the part of `key`.
void append_composition_part(BaseComposition& out, const std::string& key, std::string_view value);

BaseComposition build_base_composition(std::uint64_t n, const expressions::CaptureValues& capture_values);

}  // namespace regex_analysis::engine
