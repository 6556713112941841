// The session fingerprint's parts: the canonical JSON text (sorted keys,
// unquoted, a comma after every element) and SipHash-1-3 over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/json_reader.hpp"

namespace regex_analysis::model {

// Appends the canonical text of `v` to `out`.
void canonicalize_json(const util::json::Json& v, std::string& out);

// SipHash-1-3 of `data` under the keys k0, k1.
std::uint64_t siphash13(std::string_view data, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace regex_analysis::model
