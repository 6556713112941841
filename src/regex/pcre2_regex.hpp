// The second engine: PCRE2 (8-bit library), JIT-compiled once when the JIT
// accepts the pattern, with its JIT stack and match data made once and
// reused for every match. One `Pcre2Regex` serves one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regex/captures.hpp"

namespace regex {

struct Pcre2Options {
  bool caseless = false;
  bool multiline = false;
  // UTF mode with Unicode properties; invalid UTF-8 in a subject is matched
  // around, never an error.
  bool unicode = false;
};

class Pcre2Regex {
 public:
  // The error is PCRE2's text with the offset it names.
  static std::expected<Pcre2Regex, std::string> compile(std::string_view pattern, Pcre2Options options = {});

  Pcre2Regex(Pcre2Regex&&) noexcept;
  Pcre2Regex& operator=(Pcre2Regex&&) noexcept;
  ~Pcre2Regex();

  // A matching failure (JIT stack or match limit reached…) is an error text.
  std::expected<bool, std::string> is_match(std::string_view text, std::size_t start = 0);
  std::expected<std::optional<std::pair<std::size_t, std::size_t>>, std::string> find_span(std::string_view text,
                                                                                          std::size_t start = 0);
  std::expected<bool, std::string> find(std::string_view text, Captures& caps, std::size_t start = 0);

  std::size_t captures_len() const;
  const std::vector<std::optional<std::string>>& capture_names() const;
  bool jit() const;

  struct Impl;

 private:
  explicit Pcre2Regex(std::unique_ptr<Impl> impl);
  std::expected<int, std::string> run(std::string_view text, std::size_t start);
  std::unique_ptr<Impl> impl_;
};

}  // namespace regex
