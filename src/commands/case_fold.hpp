// Full Unicode case folding for the commands' case-insensitive searches:
// both the text searched for and every line are folded the same way, so
// that "ΟΔΟΣ" finds "οδος" and "İstanbul" finds "i̇stanbul" (invalid bytes
// become U+FFFD).
#pragma once

#include <string>
#include <string_view>

namespace commands {

std::string case_fold(std::string_view s);
// Writes the folded form of `s` to `out` (cleared first, its storage kept).
void case_fold_into(std::string_view s, std::string& out);

}  // namespace commands
