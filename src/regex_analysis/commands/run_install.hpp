// Putting a finished run's outputs into the session's own tree. The run
// worked on a copy; the session may have been edited, loaded or reset while
// it ran. Only outputs move: rows, spill handles, states, longest capture
// values, report outputs and the variables the run assigned, onto the
// nodes that still exist by id. Settings in the live tree always win.
#pragma once

#include <vector>

#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/model/disk_results.hpp"

namespace regex_analysis::commands {

struct InstallReport {
  // Spill sets that the live tree named before and no longer names.
  std::vector<model::DiskResults> superseded;
  // Spill sets that the run wrote and no live node took.
  std::vector<model::DiskResults> unused;
};

// `baseline` is the tree as it stood when the run copied it, `copy` the
// run's tree afterwards. Nodes the run left alone are not touched. A node
// whose search settings (or the tree's macros or user variables) changed
// during the run receives the outputs and is then marked stale with its
// subtree; a node that is now disabled, or lies below a disabled node,
// receives nothing.
InstallReport install_run_outputs(model::RegexTree& live, const model::RegexTree& baseline,
                                  const model::RegexTree& copy);

// The spill sets that the run wrote (named by the copy and not by the
// baseline), for runs whose copy is discarded.
std::vector<model::DiskResults> spill_sets_written(const model::RegexTree& baseline,
                                                          const model::RegexTree& copy);

}  // namespace regex_analysis::commands
