// The regular-expression dialect: the first line is a pattern, the rest the
// text. The pattern is rewritten, compiled for both engines and searched;
// errors are answers, crashes are not.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "regex/dialect.hpp"
#include "regex/pcre2_regex.hpp"
#include "regex/regex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  const auto cut = all.find('\n');
  std::string_view pattern = all.substr(0, cut);
  std::string_view text = cut == std::string_view::npos ? std::string_view("abc 123 é") : all.substr(cut + 1);
  (void)regex::dialect::translate(pattern);
  for (bool block : {false, true}) {
    auto re = regex::Regex::compile(pattern, {.case_insensitive = !block, .line_block = block});
    if (!re) continue;
    regex::Captures caps;
    (void)re->try_is_match(text);
    (void)re->try_find_span(text);
    (void)re->try_find(text, caps);
  }
  auto pcre = regex::Pcre2Regex::compile(pattern);
  if (pcre) {
    regex::Captures caps;
    (void)pcre->find_span(text);
    (void)pcre->find(text, caps);
  }
  return 0;
}
