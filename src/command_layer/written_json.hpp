// A command answer that its handler wrote itself as compact JSON text, for
// answers of millions of values that would cost far more as JSON values
// first. It travels in the reply as a byte string of a subtype of its own;
// whoever sends a reply sends those bytes as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "command_layer/command_args.hpp"

namespace command_layer {

inline constexpr std::uint64_t kWrittenJsonSubtype = 0x4a;

inline Json written_json(std::vector<std::uint8_t> text) {
  return Json::binary(std::move(text), kWrittenJsonSubtype);
}

// The text of a written answer; null for any other value.
inline const std::vector<std::uint8_t>* written_json_text(const Json& reply) {
  if (!reply.is_binary()) return nullptr;
  const auto& bytes = reply.get_binary();
  return bytes.has_subtype() && bytes.subtype() == kWrittenJsonSubtype ? &bytes : nullptr;
}

}  // namespace command_layer
