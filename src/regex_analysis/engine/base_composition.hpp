// A capture's base composition: its value followed by the values of its
// "N.M" copies in copy order, with each key's byte range marked, so that a
// replacement template can place the whole composed text.
#pragma once

#include <cstdint>

#include "regex_analysis/engine/replacement_template.hpp"
#include "regex_analysis/expressions/capture_keys.hpp"

namespace regex_analysis::executor {

BaseComposition build_base_composition(std::uint64_t n, const expressions::CaptureValues& capture_values);

}  // namespace regex_analysis::executor
