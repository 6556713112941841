// The auto-saved copy of a written report: the generated child's path
// template expanded with the auto-save tokens, given the extension of the
// report's format, kept inside the report folder (by its components and,
// once the folders exist, by their real paths, so a link cannot lead out),
// and written through a temporary file in the target folder and a rename.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::commands {

struct AutosaveOutcome {
  std::optional<std::string> path;     // the copy's display path, when made
  std::optional<std::string> warning;  // why no copy was made
};

// Neither path nor warning when auto-save is off, the child has no state,
// or its template is blank.
AutosaveOutcome try_report_autosave(const model::RegexTree& tree, const std::string& generated_id,
                                    const std::optional<std::string>& log_path,
                                    const std::optional<std::string>& report_dir,
                                    const std::filesystem::path& written_file);

}  // namespace regex_analysis::commands
