// A compiled PCRE2 pattern with what both users of PCRE2 read from it
// (group count and names, whether the JIT took it). Shared read-only.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace regex::detail {

struct Pcre2Code {
  pcre2_code* code = nullptr;
  bool jit = false;
  std::size_t groups = 1;  // group 0 included
  bool anchored = false;   // matches only at the start of the search
  std::vector<std::optional<std::string>> names;

  Pcre2Code() = default;
  Pcre2Code(const Pcre2Code&) = delete;
  Pcre2Code& operator=(const Pcre2Code&) = delete;
  ~Pcre2Code() {
    if (code) pcre2_code_free(code);
  }
};

std::expected<std::unique_ptr<Pcre2Code>, std::string> compile_pcre2(std::string_view pattern, uint32_t options);

// Runs one match; answers the library's return code.
inline int run_pcre2(const Pcre2Code& c, std::string_view text, std::size_t start, pcre2_match_data* md,
                     pcre2_match_context* mc) {
  auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  if (c.jit) return pcre2_jit_match(c.code, subject, text.size(), start, 0, md, mc);
  return pcre2_match(c.code, subject, text.size(), start, 0, md, mc);
}

}  // namespace regex::detail
