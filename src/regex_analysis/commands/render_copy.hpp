// What a render reads, taken under the session registry's read lock and
// then let go: a copy of the session's tree (rows shared, not copied; each
// node's cached table-view order and spilled columns carried over) with the spill files it
// names held until the render ends. Reports, exports and PDFs render from
// such a copy, so other sessions' commands never wait on them, and a
// render that fails leaves the registry as it was.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace regex_analysis::commands {

struct RenderCopy {
  std::string fileId;
  model::RegexTree tree;
  std::unique_ptr<SpillHold> hold;  // the copy's spill files, kept until the copy goes
};

// The copy of session `sessionId`; "Lock error: {}", "Session '{}' not found".
std::expected<RenderCopy, std::string> copy_for_render(session::SharedSessions& sessions, SpillFileLedger& ledger,
                                                       const std::string& sessionId);

// The generated state of each report of `reportIds` in `from` written into
// the generated child of the same id in `to` where it is still there (a
// report deleted meanwhile receives nothing); the auto-save switch and
// template stay as `to` has them, since they may have been set meanwhile.
// Only moves: it cannot fail halfway.
void install_generated_states(model::RegexTree& from, model::RegexTree& to, const std::vector<std::string>& reportIds);

}  // namespace regex_analysis::commands
