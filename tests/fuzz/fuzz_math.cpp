// Both math languages: the first byte picks floating-point or big-integer
// mode, the rest is the expression, with a few captures and variables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "regex_analysis/expressions/math_params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool bigint = data[0] & 1;
  std::string_view expr(reinterpret_cast<const char*>(data + 1), size - 1);
  regex_analysis::expressions::CaptureValues caps{{"0", "12 ab"}, {"1", "FF"},   {"2", "10"},
                                                  {"a.1", "0b101"}, {"x", "1e400"}, {"neg", "-3"}};
  regex_analysis::model::VariableTable vars;
  vars.set("%g:scale%", "1000");
  vars.set("%l:k%", "3");
  (void)regex_analysis::expressions::evaluate_math_text(
      expr, caps, vars, {.bigint_mode = bigint, .capture_bases = data[0] & 2 ? "1=hex;a.1=binary" : ""});
  return 0;
}
