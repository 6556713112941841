// The system clipboard through GTK while the window runs: plain text, or
// HTML with a plain-text alternative. Writes are carried out on the GTK
// thread.
#pragma once

#include "command_layer/clipboard.hpp"

namespace shell {

class WindowClipboard : public command_layer::Clipboard {
 public:
  std::expected<void, std::string> write_text(std::string_view text) override;
  std::expected<void, std::string> write_html(std::string_view html, std::string_view alt_text) override;
};

}  // namespace shell
