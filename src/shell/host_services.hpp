// What the page asks of its host besides the commands: the native open and
// save dialogs and the close request of the window. A host without a window
// answers the dialog calls with a clear error the page can show.
#pragma once

#include "command_layer/command_registry.hpp"

namespace shell {

inline constexpr const char* kNoDialog =
    "no native file dialog is available: the program runs without its window; enter the path instead";

class HostServices {
 public:
  virtual ~HostServices() = default;
  // options: title, defaultPath, multiple, directory, filters [{name, extensions}].
  // Answers a path, a list of paths (multiple) or null when cancelled.
  virtual command_layer::Reply open_dialog(const command_layer::Json& options) = 0;
  virtual command_layer::Reply save_dialog(const command_layer::Json& options) = 0;
  // Does this host show native dialogs? Without them the page asks for a
  // path in a field of its own, and the host records what was typed there.
  virtual bool has_dialogs() const { return true; }
  // While enabled, the window's close request goes to the page as the event
  // "shell://close-requested" instead of closing the window.
  virtual void set_close_handler(bool enabled) = 0;
};

class NoWindowServices : public HostServices {
 public:
  command_layer::Reply open_dialog(const command_layer::Json&) override { return std::unexpected(std::string(kNoDialog)); }
  command_layer::Reply save_dialog(const command_layer::Json&) override { return std::unexpected(std::string(kNoDialog)); }
  bool has_dialogs() const override { return false; }
  void set_close_handler(bool) override {}
};

}  // namespace shell
