// Consent to run shell commands, held by the process: a command text may run
// only while it holds a grant, either lasting ("trust", given by a trusted
// workspace file or the user's trust) or good for exactly one run.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "util/guarded.hpp"

namespace commands::command_consent {

// What `run_command_capture` answers for a command without a grant.
inline constexpr std::string_view kNotGranted =
    "Shell-command consent not granted. Use Workspace Manager \xE2\x86\x92 Run All to grant consent first.";

enum class Decision { Trust, AllowOnce };

struct Grants {
  std::unordered_set<std::string> trusted;
  std::unordered_set<std::string> once;

  // A trust replaces a one-run grant; a one-run grant adds nothing to a trust.
  void record(std::string_view command, Decision decision);
  // True when the command may run now; a one-run grant is used up by it.
  bool consume(std::string_view command);
};

using ConsentRegistry = util::Guarded<Grants>;

// The commands of the command entries of a workspace file's text (the trimmed
// `sourceCommand` of every entry whose `sourceType` is "command"); nothing
// when the text is not a workspace object.
std::vector<std::string> workspace_commands(std::string_view text);

}  // namespace commands::command_consent
