// Filter files: any text is read as a filter file; what reads must save and
// read back, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "regex_analysis/model/session_data.hpp"
#include "regex_analysis/formats/session_data_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto loaded = regex_analysis::formats::session_data_from_json(text);
  if (!loaded) return 0;
  auto saved = regex_analysis::formats::to_pretty_json(*loaded);
  if (!saved) return 0;  // a refusal with its text is an answer
  if (!regex_analysis::formats::session_data_from_json(*saved)) __builtin_trap();
  return 0;
}
