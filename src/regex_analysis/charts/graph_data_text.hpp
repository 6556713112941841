// The chart-data record written straight as its compact JSON text, without
// building a JSON value per point: the long lists (line points, timeline
// events, heat-map rows) are written on all cores.
#pragma once

#include <cstdint>
#include <vector>

#include "regex_analysis/charts/graph_data.hpp"
#include "util/thread_pool.hpp"

namespace regex_analysis::charts {

// The bytes of to_json(result)'s compact dump with invalid UTF-8 replaced,
// as the bridge writes an answer; the long lists written on `pool` (none:
// on the caller alone).
std::vector<std::uint8_t> to_json_text(const GraphDataResult& result, util::thread_pool::ThreadPool* pool);

}  // namespace regex_analysis::charts
