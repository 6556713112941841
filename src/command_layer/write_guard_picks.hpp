// What the user and the program vouched for: the files the user picked in a
// native file dialog (the shell records each pick) and the files this
// process generated, the only ones `remove_generated_file` deletes. One
// record per process, kept in the shared state.
#pragma once

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "command_layer/shared_state.hpp"
#include "util/json_reader.hpp"

namespace command_layer::write_guard {

enum class Pick {
  Open,  // picked to be read
  Save,  // picked as a save target: may be written and read
};

class VouchedFiles {
 public:
  // Records a dialog's answer (an absolute path); the shell's dialogs call it.
  void record_dialog_pick(std::string_view path, Pick kind);
  // Records every path of a dialog's JSON answer: a path, a list of paths
  // (multiple selection), or null (cancelled, nothing recorded).
  void record_dialog_answer(const util::json::Json& answer, Pick kind);
  // Is the resolved path a picked file? A save pick also covers the picked
  // name with a document extension appended, as the interface adds one.
  bool is_dialog_pick(const std::string& resolved, Pick kind) const;

  // Records a file that this process created for the interface (temporary
  // texts, command output files, generated reports).
  void record_generated(std::string_view path);
  bool is_generated(const std::string& resolved) const;
  void forget_generated(const std::string& resolved);

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> open_picks_;
  std::deque<std::string> save_picks_;
  std::set<std::string> generated_;
};

// The record of the shared state (made on first use).
inline VouchedFiles& vouched_of(SharedState& state) { return *state.share_or_make<VouchedFiles>(); }

}  // namespace command_layer::write_guard
