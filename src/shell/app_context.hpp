// The application context: who the application is, its one window "main",
// the page's security policy and the embedded interface files. Built once
// at start-up on a thread of its own; read-only afterwards.
#pragma once

#include <optional>
#include <string>

#include "shell/csp.hpp"
#include "shell/embedded_files.hpp"

namespace shell {

struct Identity {
  std::string product_name = "WoxSablemoor";
  std::string version = "2.0.2";
  std::string identifier = "com.brindlewick.tarnvale";
  std::string package_name = "wox-loomwright";
  std::string description = "A desktop tool for looking into very large log files";
  std::string authors = "Brindlewick";
};

struct WindowConfig {
  std::string label = "main";
  std::string content = "index.html";
  std::string title = "Sablemoor";
  int width = 1400;
  int height = 900;
  int min_width = 800;
  int min_height = 600;
  bool visible = true;
};

struct AppContext {
  Identity identity;
  WindowConfig window;
  std::optional<csp::Csp> csp;
  embedded_files::Table files;

  // The policy as one text (the context keeps it so).
  std::string policy_text() const;
};

// Throws when the embedded files cannot be read.
AppContext build_app_context();

}  // namespace shell
