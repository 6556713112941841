/*
 * Compiles a pattern with PCRE2 and gathers what is read from it once: whether JIT code exists,
 * whether it is anchored, and its groups with their names. A failed compile comes back as text
 * with the offset where it stopped.
 */
#include "regex/pcre2_code.hpp"

#include <fmt/format.h>

namespace regex::detail {

std::expected<std::unique_ptr<Pcre2Code>, std::string> compile_pcre2(std::string_view pattern, uint32_t options) {
  int errcode = 0;
  PCRE2_SIZE erroffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &errcode,
                                   &erroffset, nullptr);
  if (!code) {
    PCRE2_UCHAR buf[256];
    int n = pcre2_get_error_message(errcode, buf, sizeof buf);
    // A negative result means no full message was written to the buffer, so the bare error number
    // stands in.
    std::string msg = n < 0 ? fmt::format("error {}", errcode) : std::string(reinterpret_cast<char*>(buf), n);
    return std::unexpected(fmt::format("{} at offset {}", msg, erroffset));
  }
  auto c = std::make_unique<Pcre2Code>();
  c->code = code;
  // A failed JIT compile is no error; it only leaves the flag false.
  c->jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;

  // These options include those PCRE2 derives itself, such as anchoring from a leading \A.
  uint32_t all = 0;
  pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &all);
  c->anchored = (all & PCRE2_ANCHORED) != 0;
  uint32_t count = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
  // Group 0, the whole match, is not in PCRE2's count: (a)(b) gives 3.
  c->groups = count + 1;
  c->names.assign(c->groups, std::nullopt);
  uint32_t name_count = 0, entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &name_count);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  for (uint32_t i = 0; i < name_count; ++i) {
    PCRE2_SPTR e = table + static_cast<std::size_t>(i) * entry_size;
    // An entry starts with the group number, high byte first (1, 2 is group 258), followed by the
    // zero-terminated name.
    std::size_t group = (static_cast<std::size_t>(e[0]) << 8) | e[1];
    if (group < c->groups && !c->names[group]) c->names[group] = std::string(reinterpret_cast<const char*>(e + 2));
  }
  return c;
}

}  // namespace regex::detail
