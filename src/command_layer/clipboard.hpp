// The system clipboard as the commands see it. The window host installs the
// real one in the shared state while the window runs; without it, writes
// answer a clear error.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace command_layer {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::expected<void, std::string> write_text(std::string_view text) = 0;
  // HTML with a plain-text alternative.
  virtual std::expected<void, std::string> write_html(std::string_view html,
                                                      std::string_view alt_text) = 0;
};

inline constexpr const char* kNoClipboard =
    "no clipboard is available: the program runs without its window";

}  // namespace command_layer
