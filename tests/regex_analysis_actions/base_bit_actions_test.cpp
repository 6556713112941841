// Base conversions and bit operations, row by row.
#include "action_table.hpp"
#include "regex_analysis/actions/parse_with_base.hpp"

using action_test::Row;

// Checks base conversions, bit operations and the number reader parse_with_base against tables. A
// Row gives an action name, its parameters as JSON, the input text and the expected output, with
// nullopt where the input or a parameter can't be used; run_rows takes the whole table. The last
// test calls parse_with_base directly and compares its 128-bit results as decimal text.
TEST(BaseActions, Conversions) {
  // A bit width pads but does not cut a positive value: 255 at 16 bits is 00FF, while 4096 at 4
  // bits stays 1000. Negative input becomes two's complement, 64 bits wide for -1 when no width is
  // given. In hex2Dec the width makes the top bit a sign, so FF at 8 bits is -1. Integers may pass
  // 128 bits, as the 136-bit hex2Dec row shows, and hexToFloat without a width refuses more than 8
  // digits.
  std::vector<Row> rows = {
      {"dec2Hex", "{}", "255", "FF"},
      {"dec2Hex", R"j({"bitWidth":16})j", "255", "00FF"},
      {"dec2Hex", R"j({"bitWidth":8})j", "-1", "FF"},
      {"dec2Hex", "{}", "-1", "FFFFFFFFFFFFFFFF"},
      {"dec2Hex", R"j({"bitWidth":4})j", "4096", "1000"},
      {"dec2Hex", "{}", "170141183460469231731687303715884105727", "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {"dec2Hex", "{}", "0xFF", std::nullopt},
      {"dec2Bin", R"j({"bitWidth":8})j", "5", "00000101"},
      {"dec2Bin", "{}", "0", "0"},
      {"hex2Dec", "{}", "0xFF", "255"},
      {"hex2Dec", "{}", "&hff", "255"},
      {"hex2Dec", R"j({"bitWidth":8})j", "FF", "-1"},
      {"hex2Dec", "{}", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "87112285931760246646623899502532662132735"},
      {"hex2Dec", "{}", "xyz", std::nullopt},
      {"hex2Bin", R"j({"bitWidth":8})j", "A", "00001010"},
      {"bin2Dec", "{}", "0b1011", "11"},
      {"bin2Dec", "{}", "102", std::nullopt},
      {"bin2Hex", "{}", "&b11111111", "FF"},
      {"bin2Hex", R"j({"bitWidth":12})j", "1", "001"},
      {"oct2Dec", "{}", "0o17", "15"},
      {"oct2Dec", "{}", "777", "511"},
      {"dec2Oct", "{}", "64", "100"},
      {"hexToFloat", "{}", "3F800000", "1"},
      {"hexToFloat", "{}", "0x3DCCCCCD", "0.1"},
      {"hexToFloat", R"j({"bitWidth":64})j", "400921FB54442D18", "3.141592653589793"},
      {"hexToFloat", "{}", "7FC00000", "NaN"},
      {"hexToFloat", "{}", "123456789", std::nullopt},
      {"floatToHex", "{}", "1.0", "3F800000"},
      {"floatToHex", "{}", "-2.5", "C0200000"},
      {"floatToHex", R"j({"bitWidth":64})j", "1", "3FF0000000000000"},
  };
  action_test::run_rows(rows);
}

TEST(BitActions, ShiftsMasksAndFields) {
  // Results are cut to a given width: 255 shifted left by one is 510, and 8 bits of it are 254.
  // Without a width bitwiseNot takes it from the digits, so hex 00FF flips 16 bits to FF00, and
  // decimal 0 flips 8 bits to 255. In bitField amount is the high bit and start the low one, both
  // included: bits 7 to 4 of AB are A. In swapEndian amount counts bytes, 4 if left out.
  std::vector<Row> rows = {
      {"leftShift", R"j({"amount":4})j", "1", "16"},
      {"leftShift", R"j({"amount":4,"inputBase":"hex","outputBase":"hex"})j", "0x0F", "F0"},
      {"leftShift", R"j({"amount":1,"bitWidth":8})j", "255", "254"},
      {"leftShift", R"j({"amount":64,"inputBase":"hex","outputBase":"hex"})j", "FFFFFFFFFFFFFFFF",
       "FFFFFFFFFFFFFFFF0000000000000000"},
      {"rightShift", R"j({"amount":2})j", "17", "4"},
      {"rightShift", R"j({"amount":4,"inputBase":"binary","outputBase":"binary","bitWidth":8})j", "11110000",
       "00001111"},
      {"rightShift", R"j({"amount":-1})j", "8", std::nullopt},
      {"bitwiseAnd", R"j({"text":"&hFF"})j", "4660", "52"},
      {"bitwiseAnd", R"j({"text":"0xFFFF","inputBase":"hex","outputBase":"hex"})j", "DEADBEEF", "BEEF"},
      {"bitwiseOr", R"j({"text":"&b1000"})j", "1", "9"},
      {"bitwiseXor", R"j({"text":"255","outputBase":"hex","bitWidth":16})j", "4660", "12CB"},
      {"bitwiseXor", R"j({"text":"zz"})j", "1", std::nullopt},
      {"bitwiseNot", R"j({"inputBase":"hex","outputBase":"hex"})j", "00FF", "FF00"},
      {"bitwiseNot", R"j({"inputBase":"binary","outputBase":"binary"})j", "1010", "0101"},
      {"bitwiseNot", "{}", "0", "255"},
      {"bitwiseNot", R"j({"bitWidth":4})j", "5", "10"},
      {"bitField", R"j({"amount":7,"start":4,"inputBase":"hex","outputBase":"hex"})j", "AB", "A"},
      {"bitField", R"j({"amount":28,"start":24,"inputBase":"hex"})j", "1F000000", "31"},
      {"bitField", R"j({"amount":4,"start":0})j", "0x1F", "31"},
      {"bitField", R"j({"amount":4,"start":0})j", "1F", std::nullopt},
      {"signExtend", R"j({"bitWidth":8})j", "255", "-1"},
      {"signExtend", R"j({"bitWidth":8})j", "127", "127"},
      {"signExtend", R"j({"inputBase":"hex"})j", "FFFE", "-2"},
      {"signExtend", R"j({"bitWidth":16})j", "FF", "255"},
      {"signExtend", R"j({"bitWidth":12,"inputBase":"hex","outputBase":"hex"})j", "800", "FFFFFFFFFFFFF800"},
      {"popcount", "{}", "255", "8"},
      {"popcount", "{}", "0b1011", "3"},
      {"popcount", R"j({"inputBase":"hex"})j", "F0F0", "8"},
      {"popcount", "{}", "FF", "8"},
      {"popcount", "{}", "-1", "64"},
      {"popcount", "{}", "xyz", std::nullopt},
      {"swapEndian", R"j({"amount":4,"inputBase":"hex","outputBase":"hex"})j", "12345678", "78563412"},
      {"swapEndian", R"j({"amount":2,"inputBase":"hex","outputBase":"hex"})j", "0x00FF", "FF00"},
      {"swapEndian", R"j({"amount":2})j", "1", "256"},
      {"swapEndian", R"j({"inputBase":"hex","outputBase":"hex"})j", "12", "12000000"},
  };
  action_test::run_rows(rows);
}

TEST(BaseActions, ParseWithBase) {
  using regex_analysis::actions::parse_with_base;
  using regex_analysis::expressions::numbers::i128_to_string;
  struct Case {
    const char* text;
    const char* base;
    const char* want;  // empty: no number
  };
  // One prefix is removed, and just one that belongs to the named base, so 0x0x1 and a decimal
  // 0x10 give no number. The last three rows sit on the signed 128-bit limits: the lowest value is
  // accepted although its magnitude, one above the highest value, is refused as a positive number.
  const Case cases[] = {
      {" 0x1F ", "hex", "31"},  {"&Hff", "hex", "255"},   {"-FF", "hex", "-255"},  {"0x0x1", "hex", ""},
      {"0b101", "binary", "5"}, {"&B11", "binary", "3"},  {"12", "binary", ""},    {"+42", "decimal", "42"},
      {"0x10", "decimal", ""},  {"1F", "octal", ""},      {"", "hex", ""},
      {"170141183460469231731687303715884105727", "decimal", "170141183460469231731687303715884105727"},
      {"-170141183460469231731687303715884105728", "decimal", "-170141183460469231731687303715884105728"},
      {"170141183460469231731687303715884105728", "decimal", ""},
  };
  for (const auto& c : cases) {
    auto v = parse_with_base(c.text, c.base);
    if (std::string_view(c.want).empty()) EXPECT_FALSE(v) << c.text;
    else {
      // Stops the test on an empty result, since the next line dereferences it.
      ASSERT_TRUE(v) << c.text;
      EXPECT_EQ(i128_to_string(*v), c.want) << c.text;
    }
  }
}
