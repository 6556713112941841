// Number formatting and checksums, row by row.
#include "action_table.hpp"

using action_test::Row;

TEST(NumberActions, Formatting) {
  // A row holds the action, its parameters, the input and the expected text. Rounding to zero
  // decimals sends the tie 2.5 to the even 2, and an amount of -1 leaves the decimals alone. In
  // hex, FF * 2 = 510 = 1FE, which bitWidth 16 pads to four digits. For cyclesToTime the text is a
  // clock in MHz: 1000 cycles at 400 give 2.5 us, and without a text the clock counts as 1000, so
  // 3 cycles take 3000 ps. Input that is no number expects std::nullopt, whereas a failing
  // equation or clock expects a text starting with ERR:.
  std::vector<Row> rows = {
      {"abs", "{}", "-42", "42"},
      {"abs", "{}", "-3.5", "3.5"},
      {"abs", R"j({"inputBase":"hex","outputBase":"hex"})j", "-FF", "FF"},
      {"abs", "{}", "xyz", std::nullopt},
      {"abs", "{}", "0x-10", "16"},
      {"numberFormat", R"j({"amount":2})j", "3.14159", "3.14"},
      {"numberFormat", R"j({"amount":0})j", "2.5", "2"},
      {"numberFormat", R"j({"amount":-1,"format":"thousands"})j", "1234567", "1,234,567"},
      {"numberFormat", R"j({"format":"thousands"})j", "-1234567.891", "-1,234,567.891"},
      {"numberFormat", R"j({"amount":3,"format":"thousands"})j", "1234.5", "1,234.500"},
      {"numberFormat", "{}", "3.50", "3.50"},
      {"numberFormat", "{}", "1e3", "1000"},
      {"numberFormat", R"j({"inputBase":"hex","format":"thousands"})j", "FFFFF", "1,048,575"},
      {"numberFormat", "{}", "n/a", std::nullopt},
      {"mathEquation", R"j({"text":"$value + 5 - 2"})j", "10", "13"},
      {"mathEquation", R"j({"text":"$x / 4"})j", "10", "2.5"},
      {"mathEquation", R"j({"text":"$value * 2","inputBase":"hex","outputBase":"hex","bitWidth":16})j", "FF",
       "01FE"},
      {"mathEquation", R"j({"text":"$value * %g:k%"})j", "3", "21"},
      {"mathEquation", R"j({"text":"$value / 0"})j", "3", "ERR:division by zero"},
      {"mathEquation", R"j({"text":"$value +"})j", "3", "ERR:unexpected end of expression"},
      {"cyclesToTime", R"j({"text":"1000","format":"ns"})j", "1500", "1500 ns"},
      {"cyclesToTime", R"j({"text":"400","format":"us"})j", "1000", "2.5 us"},
      {"cyclesToTime", R"j({"text":"3000","format":"ns"})j", "1", "0.333 ns"},
      {"cyclesToTime", R"j({"format":"ps"})j", "3", "3000 ps"},
      {"cyclesToTime", R"j({"text":"0"})j", "3", "ERR:invalid clock frequency '0'"},
  };
  regex_analysis::actions::VarTable vars;
  // The key is the whole placeholder, percent signs included, just as it stands in an action's
  // text; the row `$value * %g:k%` needs it to turn 3 into 3 * 7 = 21.
  vars.set("%g:k%", "7");
  action_test::run_rows(rows, vars);
}

// For crc, text is the polynomial, find and replaceWith supply the start value and the final XOR,
// and direction "both" reflects input and output. With only inputBase given the result is 29B1, so
// the defaults amount to polynomial 1021, start FFFF, no reflection and no final XOR. Without
// inputBase the value is read as hex bytes, with 0x and spaces allowed. Parity answers the bit
// that completes the count of ones: DEADBEEF has 24, so even parity gives 0 and odd gives 1.
TEST(ChecksumActions, CrcPresetsOnTheCheckString) {
  // "123456789" as ASCII and as hex bytes: the standard check values.
  std::vector<Row> rows = {
      {"crc", R"j({"bitWidth":32,"text":"04C11DB7","find":"FFFFFFFF","replaceWith":"FFFFFFFF","direction":"both","inputBase":"ascii"})j",
       "123456789", "CBF43926"},
      {"crc", R"j({"bitWidth":32,"text":"1EDC6F41","find":"FFFFFFFF","replaceWith":"FFFFFFFF","direction":"both","inputBase":"ascii"})j",
       "123456789", "E3069283"},
      {"crc", R"j({"inputBase":"ascii"})j", "123456789", "29B1"},
      {"crc", R"j({"bitWidth":16,"text":"1021","find":"0000","replaceWith":"0000","direction":"both","inputBase":"ascii"})j",
       "123456789", "2189"},
      {"crc", R"j({"bitWidth":16,"text":"8005","find":"0000","replaceWith":"0000","direction":"both","inputBase":"ascii"})j",
       "123456789", "BB3D"},
      {"crc", R"j({"bitWidth":16,"text":"8005","find":"FFFF","replaceWith":"FFFF","direction":"both","inputBase":"ascii"})j",
       "123456789", "B4C8"},
      {"crc", R"j({"bitWidth":8,"text":"07","find":"00","replaceWith":"00","inputBase":"ascii"})j", "123456789", "F4"},
      {"crc", R"j({"bitWidth":8,"text":"31","find":"00","replaceWith":"00","direction":"both","inputBase":"ascii"})j",
       "123456789", "A1"},
      {"crc", R"j({"bitWidth":8,"text":"07","find":"00","replaceWith":"00"})j", "313233343536373839", "F4"},
      {"crc", R"j({"bitWidth":8,"text":"07","find":"00","replaceWith":"00","outputBase":"decimal"})j",
       "0x31 32 33 34 35 36 37 38 39", "244"},
      {"crc", R"j({"bitWidth":8,"text":"07","find":"00","replaceWith":"00","outputBase":"binary"})j",
       "313233343536373839", "11110100"},
      {"crc", "{}", "not hex", std::nullopt},
      {"parity", "{}", "DEADBEEF", "0"},
      {"parity", R"j({"direction":"odd"})j", "DEADBEEF", "1"},
      {"parity", R"j({"inputBase":"binary"})j", "10110011", "1"},
      {"parity", R"j({"inputBase":"ascii"})j", "A", "0"},
      {"parity", R"j({"inputBase":"decimal","direction":"odd"})j", "7", "0"},
      {"parity", "{}", "XYZ", std::nullopt},
  };
  action_test::run_rows(rows);
}
