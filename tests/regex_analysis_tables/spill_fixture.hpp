// Moving a test node's rows to a spill pair, as a run that spills does.
#pragma once

#include <gtest/gtest.h>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/spill/spill_writer.hpp"

namespace tables_test {

// Writes the node's rows to "tv_n.jsonl" and its index in `dir`, points the
// node at them and empties its rows in memory. The launch lock it takes
// there goes when it returns.
inline void spill(regex_analysis::model::RegexNode& node, const spill_test::TempDir& dir) {
  regex_analysis::spill::LaunchLocks locks;
  auto w = regex_analysis::spill::write_results(node.rows().to_vector(), dir.path() / "tv_n.jsonl",
                                                       dir.path() / "tv_n.jsonl.idx", locks);
  ASSERT_TRUE(w.has_value()) << w.error();
  node.spill = w->handle;
  node.clear_rows();
}

}  // namespace tables_test
