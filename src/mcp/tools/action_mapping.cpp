/*
 * Turns the loosely typed parameters of an agent's call into the typed fields of a regex action,
 * and capture references into group numbers. `parse_action_type` settles the type, and
 * `build_action_params` then offers the name to three family readers until one accepts it. All of
 * them read through `Reader`, which treats a value of the wrong kind as absent, so bad parameters
 * leave fields unset and raise no error. Many fields serve several action types under different
 * JSON keys, so a field's meaning depends on the type. `resolve_capture_ref` stands apart and
 * needs only the pattern's text.
 */
#include "mcp/tools/action_mapping.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace mcp::tools::search {

namespace {

using regex_analysis::model::ActionParams;
using regex_analysis::model::ActionType;
using Json = nlohmann::json;
using Keys = std::initializer_list<std::string_view>;

// Used only in the error text. What is accepted is decided by `parse_action_type`, so a change
// here does not change the accepted names.
constexpr const char* kValidTypes =
    "foregroundColor, backgroundColor, replace, toUpper, toLower, trim, prefix, postfix, insert, subStr, padLeft, "
    "padRight, split, dec2Hex, hex2Dec, dec2Bin, bin2Dec, hex2Bin, bin2Hex, oct2Dec, dec2Oct, hexToFloat, "
    "floatToHex, leftShift, rightShift, bitwiseAnd, bitwiseOr, bitwiseNot, bitField, signExtend, popcount, "
    "swapEndian, abs, numberFormat, mathExpr, timeDelta, runningSum, runningMin, runningMax, cyclesToTime, parity, "
    "assignLocalVar, assignGlobalVar, macro, resetToMatch, duplicate, compareSelect, lookup";

// A parameter object's keys read by the lenient rules: a key that is
// missing, null or of another kind counts as not given.
struct Reader {
  // A reference: the JSON value must outlive the reader.
  const Json& params;

  const Json* at(std::string_view key) const {
    // Parameters that are not an object, such as null or an array, read like an object without
    // keys.
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
  }
  // Keys are tried in the order given, and the first that holds a string wins. A value of another
  // kind does not end the search: for "delimiter" then "text", {"delimiter": 5, "text": ","} gives
  // ",".
  std::optional<std::string> text(Keys keys) const {
    for (auto key : keys)
      if (const Json* v = at(key); v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
  }
  // A JSON integer within the signed 64-bit range.
  static std::optional<std::int64_t> integer(const Json* v) {
    if (!v) return std::nullopt;
    // Must come before the signed test, because `is_number_integer` is true for unsigned values
    // too and a value above the signed maximum would then be converted instead of refused.
    // Floating-point numbers pass neither test, so 8.0 counts as not given.
    if (v->is_number_unsigned()) {
      const auto u = v->get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return std::nullopt;
  }
  // Low 32 bits, two's complement.
  std::optional<std::int32_t> int32(Keys keys) const {
    // Values beyond 32 bits wrap instead of being refused: 4294967295 becomes -1, and 4294967296
    // becomes 0.
    for (auto key : keys)
      if (auto i = integer(at(key))) return static_cast<std::int32_t>(static_cast<std::uint32_t>(*i));
    return std::nullopt;
  }
  // The first key with an integer of zero or more wins. A negative one is passed over and the next
  // key is tried.
  std::optional<std::uint64_t> count(Keys keys) const {
    for (auto key : keys) {
      const Json* v = at(key);
      if (!v) continue;
      if (v->is_number_unsigned()) return v->get<std::uint64_t>();
      if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return v->get<std::uint64_t>();
    }
    return std::nullopt;
  }
  std::optional<bool> boolean(Keys keys) const {
    for (auto key : keys)
      if (const Json* v = at(key); v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
  }
  bool is_true(std::string_view key) const {
    const Json* v = at(key);
    return v && v->is_boolean() && v->get<bool>();
  }
};

// Plain decimal, the fewest digits that read back as the same double.
std::string plain_decimal(double value) {
  // Fixed notation writes out every zero, so the smallest doubles take more than 300 characters;
  // 400 holds any finite double.
  std::array<char, 400> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", value);
  return std::string(buf.data(), end);
}

void bases(ActionParams& p, const Reader& r, bool input = true, bool output = true) {
  if (input) p.inputBase = r.text({"inputBase", "input_base"});
  if (output) p.outputBase = r.text({"outputBase", "output_base"});
}
void bit_width(ActionParams& p, const Reader& r) { p.bitWidth = r.int32({"bitWidth", "bit_width"}); }

bool any_of_names(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of the named group `name` in `p`, counted by a scan of its
// text; 0 when no group has that name.
std::uint64_t named_group_number(std::string_view p, std::string_view name) {
  // Counts the opening parentheses that capture, from left to right. In "(a)(?<addr>b)" the plain
  // group makes `c` 1 and the named one makes it 2, so "addr" gives 2.
  std::uint64_t c = 0;
  std::size_t i = 0;
  while (i < p.size()) {
    const char ch = p[i];
    if (ch == '\\') {
      // The escaped character is skipped along with the backslash, so "\(" opens no group.
      i += 2;
      continue;
    }
    if (ch == '[') {
      std::size_t j = i + 1;
      if (j < p.size() && p[j] == '^') ++j;
      // A "]" directly after "[" or "[^" is an ordinary member and does not close the class. In
      // "[]()]" the class ends at the last character, and the parenthesis inside is not counted.
      if (j < p.size() && p[j] == ']') ++j;
      while (j < p.size() && p[j] != ']') j += p[j] == '\\' ? 2 : 1;
      if (j >= p.size()) return 0;  // a class without its end ends the scan
      i = j + 1;
      continue;
    }
    if (ch != '(') {
      ++i;
      continue;
    }
    if (i + 1 >= p.size() || p[i + 1] != '?') {
      ++c;
      ++i;
      continue;
    }
    if (i + 2 >= p.size()) return 0;  // "(?" ends the pattern
    const char k = p[i + 2];
    if (k == ':' || k == '=' || k == '!' || k == '>' || k == '|') {
      // These forms capture nothing. The scan goes on at the character after "?", so groups nested
      // inside are still counted.
      i += 2;
      continue;
    }
    std::size_t name_from = 0;
    if (k == '<') {
      const char after = i + 3 < p.size() ? p[i + 3] : '\0';
      // "(?<=" and "(?<!" look behind and capture nothing, although they begin like a named group.
      if (after == '=' || after == '!') {
        i += 2;
        continue;
      }
      name_from = i + 3;
    } else if (k == 'P' && i + 3 < p.size() && p[i + 3] == '<') {
      name_from = i + 4;
    } else {
      // An inline option, a comment, a quoted name and the like count as a group.
      ++c;
      i += 2;
      continue;
    }
    ++c;
    // A name without its ">" runs to the end of the pattern.
    std::size_t end = p.find('>', name_from);
    if (end == std::string_view::npos) end = p.size();
    // The first group with the name wins when several share it.
    if (p.substr(name_from, end - name_from) == name) return c;
    i = end;
  }
  return 0;
}

// The start and length keys of a bit field, stored as its first and last bit.
void bit_field(ActionParams& p, const Reader& r, const ActionParams* current) {
  // No present action means a new one is being built, so absent keys get defaults: start 0 and
  // length 1.
  const bool defaults = current == nullptr;
  auto start = r.count({"start"});
  auto length = r.count({"length"});
  // An update that gives neither key leaves both fields unset.
  if (defaults || start || length) {
    // Without a given key the field keeps the action's present value.
    std::uint64_t s = start.value_or(0);
    std::uint64_t l = length.value_or(1);
    if (!defaults) {
      if (!start && current->start) s = *current->start;
      // The length is worked back from the stored bits. With bits 4 to 11 stored, a new start of 8
      // alone keeps the length 11 - 4 + 1 = 8 and gives bits 8 to 15; a new length of 4 alone
      // keeps the start and gives bits 4 to 7.
      if (!length && current->amount && current->start)
        l = static_cast<std::uint32_t>(*current->amount) - static_cast<std::uint32_t>(*current->start) + 1u;
    }
    // Length 0 is raised to 1, which keeps the last bit from falling before the first.
    if (l == 0) l = 1;
    p.start = s;
    // Start 4 and length 8 give 4 + 8 - 1 = 11. The sum is made in unsigned 32-bit arithmetic,
    // where overflow wraps and is well defined.
    p.amount = static_cast<std::int32_t>(static_cast<std::uint32_t>(s) + static_cast<std::uint32_t>(l) - 1u);
  }
}

// Each reader below sets the keys of its family of action types and answers
// false for a type of another family.

// Colours and the text actions.
bool text_action(std::string_view name, const Reader& r, bool defaults, ActionParams& p) {
  if (any_of_names(name, {"foregroundColor", "backgroundColor"})) {
    p.color = r.text({"color"});
  } else if (any_of_names(name, {"prefix", "postfix"})) {
    p.text = r.text({"text"});
  } else if (name == "trim") {
    p.text = r.text({"text"});
    p.direction = r.text({"direction"});
  } else if (name == "insert") {
    p.text = r.text({"text"});
    // Five spellings of one setting, in order of precedence: with both "interval" and "start"
    // given, "interval" is used.
    p.everyNth = r.count({"everyNth", "every_nth", "interval", "position", "start"});
    p.direction = r.text({"direction"});
  } else if (name == "subStr") {
    p.start = r.count({"start"});
    p.length = r.count({"length"});
    p.direction = r.text({"direction"});
  } else if (name == "replace") {
    p.find = r.text({"find"});
    p.replaceWith = r.text({"replace", "replaceWith", "replace_with"});
  } else if (any_of_names(name, {"padLeft", "padRight"})) {
    p.amount = r.int32({"amount"});
    p.text = r.text({"text"});
    // The default is filled in only for a new action. In an update the field stays unset, so an
    // omitted key does not look like a request for a space.
    if (!p.text && defaults) p.text = " ";
  } else if (name == "split") {
    p.text = r.text({"delimiter", "text"});
    p.amount = r.int32({"fieldIndex", "amount"});
  } else if (name == "lookup") {
    p.text = r.text({"table"});
    p.format = r.text({"fallback"});
    // As with padding, an update without "fallback" leaves the field unset.
    if (!p.format && defaults) p.format = "passthrough";
    p.replaceWith = r.text({"literalFallback"});
  } else {
    // Tells `build_action_params` to try the next family. A name handled here must not be repeated
    // in a later family, where it would never be reached.
    return false;
  }
  return true;
}

// Number conversions and the bit actions.
bool bit_action(std::string_view name, const Reader& r, const ActionParams* current, ActionParams& p) {
  if (any_of_names(name, {"dec2Hex", "dec2Bin", "hex2Bin", "bin2Hex", "oct2Dec", "dec2Oct", "hexToFloat",
                          "floatToHex", "signExtend"})) {
    bit_width(p, r);
    bases(p, r);
  } else if (any_of_names(name, {"hex2Dec", "bin2Dec"})) {
    bit_width(p, r);
  } else if (any_of_names(name, {"leftShift", "rightShift"})) {
    p.amount = r.int32({"amount"});
    bases(p, r);
    bit_width(p, r);
  } else if (any_of_names(name, {"bitwiseAnd", "bitwiseOr", "bitwiseXor"})) {
    p.text = r.text({"mask", "text"});
    // A mask given as text is kept as written. Only without one is a numeric "amount" used, turned
    // into decimal text: 255 becomes "255".
    if (!p.text)
      if (auto amount = Reader::integer(r.at("amount"))) p.text = std::to_string(*amount);
    bases(p, r);
    bit_width(p, r);
  } else if (name == "bitwiseNot") {
    bases(p, r);
    bit_width(p, r);
  } else if (any_of_names(name, {"bitField", "bitSelect"})) {
    bit_field(p, r, current);
    bases(p, r);
  } else if (name == "popcount") {
    // Only the input base is read; "outputBase" is ignored for this type.
    bases(p, r, true, false);
  } else if (name == "swapEndian") {
    p.amount = r.int32({"amount", "wordWidth"});
    bases(p, r);
  } else if (name == "abs") {
    bases(p, r);
  } else {
    return false;
  }
  return true;
}

// Formatting, calculation, state and the remaining actions.
bool value_action(std::string_view name, const Reader& r, ActionParams& p) {
  if (name == "numberFormat") {
    p.amount = r.int32({"decimalPlaces", "amount"});
    // "thousands": true wins over any "format" key. With false or any other value "format" is used
    // as given.
    p.format = r.is_true("thousands") ? std::optional<std::string>("thousands") : r.text({"format"});
  } else if (any_of_names(name, {"mathExpr", "mathEquation"})) {
    p.text = r.text({"expression", "text"});
    p.amount = r.int32({"decimalPlaces", "amount"});
    p.bigintMode = r.boolean({"bigIntMode", "bigint_mode"});
    p.captureBases = r.text({"captureBases", "capture_bases"});
    bases(p, r);
  } else if (name == "timeDelta") {
    p.varName = r.text({"stateKey", "varName"});
    p.format = r.is_true("absMode") ? std::optional<std::string>("abs") : r.text({"format"});
    bases(p, r);
  } else if (any_of_names(name, {"runningSum", "runningMin", "runningMax"})) {
    p.varName = r.text({"stateKey", "varName"});
    bases(p, r);
  } else if (name == "cyclesToTime") {
    p.text = r.text({"freqMHz", "text"});
    // The frequency may be text or a number; a number is written as plain decimal, so 100.0 is
    // stored as "100".
    if (!p.text)
      if (const Json* f = r.at("freqMHz"); f && f->is_number()) p.text = plain_decimal(f->get<double>());
    p.format = r.text({"unit", "format"});
  } else if (name == "parity") {
    p.direction = r.text({"parityType", "direction"});
    p.inputBase = r.text({"inputFormat", "inputBase", "input_base"});
  } else if (any_of_names(name, {"assignLocalVar", "assignGlobalVar"})) {
    p.varName = r.text({"varName", "var_name"});
  } else if (name == "macro") {
    p.varName = r.text({"macroName", "varName", "text"});
  } else if (name == "duplicate") {
    p.amount = r.int32({"copies", "amount"});
  } else if (name == "compareSelect") {
    p.conditionOperator = r.text({"operator"});
    p.conditionValue = r.text({"value"});
    // The two outputs share the fields that "replace" uses for its search text and replacement.
    p.find = r.text({"trueOutput"});
    p.replaceWith = r.text({"falseOutput"});
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::expected<ActionType, std::string> parse_action_type(std::string_view name) {
  // An alias that yields the type of "bitField". `bit_action` knows both names, so parameters may
  // be read under either.
  if (name == "bitSelect") return ActionType::bitField;
  // These three names are refused even if the name lookup knows them, and get the same error as an
  // unknown name.
  if (name != "crc" && name != "splitCapture" && name != "conditional")
    if (auto type = regex_analysis::model::action_type_from_name(name)) return *type;
  return std::unexpected(fmt::format("Unknown action_type '{}'. Valid types: {}", name, kValidTypes));
}

// `current` is null for a new action and otherwise the action's present parameters. The result
// starts empty and holds only what was given, a default or a kept bit range; it is not merged with
// `current` here.
ActionParams build_action_params(std::string_view name, const Json& params, const ActionParams* current) {
  ActionParams p;
  const Reader r{params};
  // At most one family fills `p`. The last answer is not used: a type without parameters, such as
  // "toUpper", is refused by all three and leaves every field unset.
  if (!text_action(name, r, current == nullptr, p) && !bit_action(name, r, current, p)) value_action(name, r, p);
  return p;
}

// Returns the reference in numeric form with its group number, or the text without its leading "$"
// signs and 0 when nothing matches. "$3" gives "3" and 3.
std::pair<std::string, std::uint64_t> resolve_capture_ref(std::string_view pattern, std::string_view reference) {
  while (reference.starts_with('$')) reference.remove_prefix(1);
  // A slot suffix on a base that is not a number: "addr.1" -> "2.1".
  if (auto dot = reference.rfind('.'); dot != std::string_view::npos && dot != 0) {
    const std::string_view base = reference.substr(0, dot);
    const std::string_view suffix = reference.substr(dot + 1);
    const bool base_has_non_digit = std::any_of(base.begin(), base.end(), [](char c) { return c < '0' || c > '9'; });
    // A wholly numeric base such as "1.2" is not split; it is looked up as a name below and, if no
    // group has it, comes back unchanged with 0.
    if (base_has_non_digit && (suffix.empty() || is_digits(suffix))) {
      // The base goes through the same rules, so "+2.1" becomes "2.1" with group 2. If the base
      // has no group, the whole reference is tried as a name instead.
      auto [text, number] = resolve_capture_ref(pattern, base);
      if (number != 0) return {text + "." + std::string(suffix), number};
    }
  }
  std::string_view digits = reference;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (is_digits(digits)) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Writing the value anew drops a plus sign and leading zeros: "+07" gives "7". Digits too
    // large for 64 bits fail here and go on to the name lookup.
    if (ec == std::errc() && end == digits.data() + digits.size()) return {std::to_string(value), value};
  }
  // Zero means no such group, since numbering starts at 1.
  if (std::uint64_t group = named_group_number(pattern, reference)) return {std::to_string(group), group};
  return {std::string(reference), 0};
}

}  // namespace mcp::tools::search
