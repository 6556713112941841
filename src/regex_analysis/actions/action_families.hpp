// The families of single-value actions behind apply_action: text edits, base
// and bit operations, number formatting, checksums. Each answers the new text,
// or nothing when the value stays.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gmpxx.h>

#include "regex_analysis/actions/action_names.hpp"
#include "regex_analysis/expressions/var_table.hpp"

namespace regex_analysis::actions::family {

using Out = std::optional<std::string>;

// The parameters with variables substituted in their texts.
struct Params {
  const ActionParams& raw;
  std::string text, find, replaceWith, color;
  bool has_text, has_find, has_replace, has_color;
  const VarTable& vars;
};

Out text_action(ActionType t, const Params& p, std::string_view v);
Out base_action(ActionType t, const Params& p, std::string_view v);
Out number_action(ActionType t, const Params& p, std::string_view v);
Out checksum_action(ActionType t, const Params& p, std::string_view v);

// Shared integer input and output of the base and bit actions.
// Reads with the named base: "hex" and "binary" unlimited (one prefix and one
// "-" allowed), anything else a signed 128-bit decimal.
std::optional<mpz_class> read_integer(std::string_view value, std::string_view base);
// Writes in "hex", "binary" or decimal. width > 0: keep the low `width` bits
// when `truncate`, pad hex/binary digits to the width. A negative value in
// hex/binary without width: two's complement in 64 or 128 bits.
std::string write_integer(const mpz_class& v, std::string_view base, int width, bool truncate);

}  // namespace regex_analysis::actions::family
