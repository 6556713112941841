// The JSON reader and the decoders: every value of a text that parses is
// described and decoded as each kind; request bodies go through the limited
// parse. Nothing may throw or crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command_layer/prefs.hpp"
#include "regex_analysis/model/mapping_action.hpp"
#include "util/json_depth.hpp"
#include "util/json_reader.hpp"

namespace {

using util::json::Json;

void decode_all(const Json& v, const util::json::Document& doc) {
  (void)util::json::describe(v);
  (void)util::json::invalid_type(v, "u32");
  (void)util::json::Decode<std::string>::from(v);
  (void)util::json::Decode<bool>::from(v);
  (void)util::json::Decode<double>::from(v);
  (void)util::json::Decode<std::uint8_t>::from(v);
  (void)util::json::Decode<std::int32_t>::from(v);
  (void)util::json::Decode<std::uint64_t>::from(v);
  (void)util::json::Decode<std::vector<std::optional<std::string>>>::from(v);
  (void)regex_analysis::model::read_mapping_actions(v, &doc);
  (void)regex_analysis::model::read_action_macro(v, &doc);
  (void)command_layer::prefs::from_json(v, &doc);
  util::json::ObjectReader r(v, &doc, "Fuzz");
  (void)r.check({"a", "b"});
  (void)r.required<std::string>("a");
  (void)r.optional<std::uint32_t>("b", 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)util::json::parse_limited<Json>(text, "request body");
  auto doc = util::json::parse(text);
  if (!doc) return 0;
  // Every value, without recursion of our own.
  std::vector<const Json*> todo{&doc->root()};
  while (!todo.empty()) {
    const Json* v = todo.back();
    todo.pop_back();
    decode_all(*v, *doc);
    if (v->is_structured())
      for (const auto& child : *v) todo.push_back(&child);
  }
  if (util::json::nesting_depth(doc->root()) > util::json::kMaxDepth) __builtin_trap();
  return 0;
}
