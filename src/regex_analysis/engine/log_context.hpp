// Context lines of a top-level node, taken from the log itself: each result
// row gets the log lines around it. Rows whose windows touch are served by
// one read; a row's window is read on its own, never everything between the
// first and the last match.
#pragma once

#include "regex_analysis/engine/row_filters.hpp"
#include "regex_analysis/engine/search_types.hpp"
#include "file_model/buffer_trait.hpp"

namespace regex_analysis::engine {

// A window that cannot be read leaves its rows as they are. The rows made
// are counted against `memory` as they are made (see RunMemory).
Rows apply_log_context(Rows rows, file_model::buffer_trait::TextBuffer& buffer, const ContextSettings& context,
                       RunMemory* memory = nullptr);

}  // namespace regex_analysis::engine
