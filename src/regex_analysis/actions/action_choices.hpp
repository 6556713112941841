// The details that the action catalogue fixes for itself: the value an absent
// parameter takes (the starting value of the action's editor form where it has
// one) and the conventions of letter case, padding, rounding, widths and CRC
// parameters. Every action reads them from here.
#pragma once

#include <cstdint>
#include <string_view>

namespace regex_analysis::actions::choices {

// | setting                          | value       | used by                          |
// |----------------------------------|-------------|----------------------------------|
// | hex digits                       | upper case, no prefix | every hex output       |
// | negative hex/binary, no width    | two's complement in 64 bits, 128 when the value needs more, "-" and the magnitude beyond | conversions, bit actions |
// | width given (bitWidth > 0)       | pads to ceil(w/4) hex / w binary digits; conversions never cut a wider value; bit actions (shift, and, or, xor, not) keep the low w bits | |
// | hex2Dec/bin2Dec with bitWidth>0  | the value read as a w-bit two's complement number | hex2Dec, bin2Dec |
// | insert                           | every 3rd character, counted from the left; never at either end | insert |
// | subStr                           | start 0, length 10, from the left; characters, not bytes | subStr |
// | pad                              | space; first character of `text`; width 0 (no padding) when absent | padLeft/padRight |
// | split                            | field 0; out of range gives the empty text | split |
// | lookup                           | key and value trimmed; the first line of a key wins | lookup |
// | replace                          | `find` is a regular expression when it compiles, else literal text; every occurrence; $0 $1 ${name} $name $$ in `replaceWith` | replace |
// | case mapping                     | Unicode simple case mapping per character | toUpper, toLower |
// | shifts                           | amount 8; a negative amount leaves the value | leftShift, rightShift |
// | bitwise masks                    | the prefix (0x &h 0b &b 0o) decides, else decimal | bitwiseAnd/Or/Xor |
// | bitwiseNot width                 | bitWidth, else hex digits x4 / binary digits of the input, else the bit length rounded up to bytes (at least 8) | bitwiseNot |
// | bitField                         | hi bit 7, lo bit 0; hi and lo swapped when hi < lo | bitField |
// | signExtend width                 | bitWidth, else hex digits x4 / binary digits, else 32 | signExtend |
// | popcount of a negative value     | bits of its two's complement in 64 (or 128) bits | popcount |
// | swapEndian                       | 4-byte word; only the low word is kept | swapEndian |
// | hexToFloat/floatToHex            | 32-bit unless bitWidth is 64; shortest text; "NaN", "inf", "-inf" | |
// | numberFormat auto places         | a decimal input keeps its own digits; "," every three integer digits | numberFormat |
// | cyclesToTime                     | 1000 MHz, "ns"; 3 decimals at most, trailing zeros dropped, then a space and the unit | cyclesToTime |
// | parity                           | even parity, hex bytes; answers "0" or "1" | parity |
// | CRC                              | 16 bits, polynomial 1021, seed FFFF, final XOR 0000, no reflection, hex input and output; odd hex digit counts get a leading 0 | crc |
// | colours                          | the colour text as written (variables substituted) | foregroundColor/backgroundColor |
// | division or modulo by zero       | an expression error ("ERR:division by zero") in both math modes | mathExpr, mathEquation |
// | round()                          | halves away from zero | float expressions |
// | precision and padding limits     | at most 65,535 decimals or padding digits | math results, aggregates |

inline constexpr int kDefaultShift = 8;
inline constexpr std::uint64_t kDefaultEveryNth = 3;
inline constexpr std::uint64_t kDefaultSubStrLength = 10;
inline constexpr int kDefaultHiBit = 7;
inline constexpr int kDefaultSignExtendBits = 32;
inline constexpr int kDefaultSwapWordBytes = 4;
inline constexpr int kDefaultFloatBits = 32;
inline constexpr std::string_view kDefaultClockMHz = "1000";
inline constexpr std::string_view kDefaultTimeUnit = "ns";
inline constexpr int kCycleTimeDecimals = 3;
inline constexpr int kDefaultCrcWidth = 16;
inline constexpr std::string_view kDefaultCrcPoly = "1021";
inline constexpr std::string_view kDefaultCrcSeed = "FFFF";
inline constexpr std::string_view kDefaultCrcXorOut = "0000";

}  // namespace regex_analysis::actions::choices
