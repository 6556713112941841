// Names of spill files inside the spill folder: the rows file
// "tv_{prefix}_{session}_{node}.jsonl", its index "….jsonl.idx", their
// ".tv-tmp" temporaries and the fresh names a rewrite moves to.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace regex_analysis::spill {

// An id made fit for one file-name component: every character that is not
// an ASCII letter, digit or "_" becomes "_" (one per character).
std::string file_component(std::string_view id);

std::filesystem::path jsonl_path(const std::filesystem::path& spill_dir,
                                 std::string_view session_id, std::string_view node_id);
std::filesystem::path index_path(const std::filesystem::path& spill_dir,
                                 std::string_view session_id, std::string_view node_id);

// The same path with ".tv-tmp" appended to its last component.
std::filesystem::path tmp_sibling(const std::filesystem::path& path);

// A pair of names in the folder of `rows_file` that no earlier write of this
// process used: "{stem}-{n}.jsonl" and "{stem}-{n}.jsonl.idx", where stem is
// the rows file's name without ".jsonl" and without an earlier "-{n}".
std::pair<std::filesystem::path, std::filesystem::path> fresh_pair_for(
    const std::filesystem::path& rows_file);

}  // namespace regex_analysis::spill
