// Small trees for the report tests: nodes with rows, a table node, spilled
// rows written to a scratch folder, and a scratch folder that serves as the
// temporary, home and preferences folder of the process while it lives.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/spill/spill_writer.hpp"

namespace report_fixture {

using regex_analysis::model::NodeKind;
using regex_analysis::model::NodeResultView;
using regex_analysis::model::RegexNode;
using regex_analysis::model::RegexTree;
using regex_analysis::model::ResultLine;

inline ResultLine row(std::string text) {
  ResultLine r;
  r.displayText = std::move(text);
  r.originalText = r.displayText;
  return r;
}

inline std::vector<ResultLine> rows(const std::vector<std::string>& texts) {
  std::vector<ResultLine> out;
  for (const auto& t : texts) out.push_back(row(t));
  return out;
}

// A search node under the root with the given rows.
inline std::string add_rows_node(RegexTree& tree, std::vector<ResultLine> rs) {
  std::string id = tree.next_id("node_");
  RegexNode n = RegexNode::make(id, tree.rootId);
  n.set_rows(std::move(rs));
  tree.nodes.put(id, std::move(n));
  tree.node(tree.rootId)->children.push_back(id);
  return id;
}

// A folder that is TMPDIR, HOME and the preferences folder while it lives;
// USER is put back as it was too.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sablemoor-report-test-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    for (const char* name : {"TMPDIR", "HOME", "WOX_TV_PREFS_DIR", "XDG_CONFIG_HOME", "USER", "USERPROFILE"}) {
      const char* v = std::getenv(name);
      saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::filesystem::create_directories(root / "tmp");
    std::filesystem::create_directories(root / "prefs");
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("WOX_TV_PREFS_DIR", (root / "prefs").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::unsetenv("USERPROFILE");
  }
  ~Scratch() {
    for (const auto& [name, v] : saved) v ? ::setenv(name.c_str(), v->c_str(), 1) : ::unsetenv(name.c_str());
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::filesystem::path root;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Spills `rs` into `dir` as the node's rows; `view_order` as given. The
// launch lock it takes there goes when it returns.
inline void spill_rows(RegexNode& n, const std::filesystem::path& dir, const std::vector<ResultLine>& rs,
                       std::optional<std::vector<std::uint64_t>> view_order = std::nullopt) {
  regex_analysis::spill::LaunchLocks locks;
  auto written =
      regex_analysis::spill::write_results(rs, dir / (n.id + ".jsonl"), dir / (n.id + ".idx"), locks);
  if (!written) throw std::runtime_error(written.error());
  n.spill = written->handle;
  n.spill->view_order = std::move(view_order);
  n.clear_rows();
}

}  // namespace report_fixture
