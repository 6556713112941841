// Standard Base64 ("+" and "/", canonical "=" padding) decoded strictly,
// with the decoder's message for the first fault.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace util {

std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace util
