// The records of one transformation step (`MappingAction`), its parameter
// record (`ActionParams`), the 53 action kinds (`ActionType`) and named action
// lists (`ActionMacro`), with their JSON forms and reading rules.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_reader.hpp"

namespace regex_analysis::model {

using Json = util::json::Json;

// The 53 action kinds in declaration order (the order of the catalogue).
enum class ActionType : std::uint8_t {
  foregroundColor, backgroundColor, prefix, postfix, replace, insert, subStr, toUpper, toLower,
  trim, padLeft, padRight, split, lookup, dec2Hex, dec2Bin, hex2Dec, hex2Bin, bin2Dec, bin2Hex,
  oct2Dec, dec2Oct, hexToFloat, floatToHex, leftShift, rightShift, bitwiseAnd, bitwiseOr,
  bitwiseXor, bitwiseNot, bitField, signExtend, popcount, swapEndian, abs, numberFormat,
  mathEquation, timeDelta, runningSum, runningMin, runningMax, cyclesToTime, crc, parity,
  mathExpr, compareSelect, assignLocalVar, assignGlobalVar, duplicate, splitCapture,
  resetToMatch, macro, conditional,
};

inline constexpr std::size_t kActionTypeCount = 53;

// The JSON names of the kinds, indexed by the enumeration value.
extern const std::array<std::string_view, kActionTypeCount> kActionTypeNames;

// The camelCase JSON name ("mathExpr"). Never fails.
std::string_view action_type_name(ActionType t);
// Exact, case-sensitive lookup of a JSON name; no value for other texts.
std::optional<ActionType> action_type_from_name(std::string_view name);

struct MappingAction;

// The parameter record shared by all action types. Every field is optional;
// the JSON form omits absent fields and keeps this declaration order.
struct ActionParams {
  std::optional<std::string> color;
  std::optional<std::string> text;
  std::optional<std::int32_t> amount;
  std::optional<std::string> varName;
  std::optional<std::string> format;
  std::optional<std::string> find;
  std::optional<std::string> replaceWith;
  std::optional<std::uint64_t> start;
  std::optional<std::uint64_t> length;
  std::optional<std::string> inputBase;
  std::optional<std::string> outputBase;
  std::optional<std::int32_t> bitWidth;
  std::optional<std::string> direction;
  std::optional<std::uint64_t> everyNth;
  std::optional<std::string> conditionMode;
  std::optional<std::string> conditionOperator;
  std::optional<std::string> conditionValue;
  std::optional<std::string> conditionValueSource;
  std::optional<std::string> conditionNumericFormat;
  std::optional<bool> conditionElseEnabled;
  std::optional<std::vector<MappingAction>> trueActions;
  std::optional<std::vector<MappingAction>> falseActions;
  std::optional<std::string> lhsCaptureRef;
  std::optional<std::string> rhsCaptureRef;
  std::optional<bool> bigintMode;
  std::optional<std::string> captureBases;

  bool operator==(const ActionParams&) const;
};

// One transformation step. `captureRef`, when present, names the capture key
// the action works on; otherwise the decimal text of `captureGroup` does.
struct MappingAction {
  std::string id;
  std::uint64_t captureGroup = 0;
  std::optional<std::string> captureRef;
  ActionType actionType = ActionType::prefix;
  ActionParams params;

  bool operator==(const MappingAction&) const;
  // The capture key of the action: `captureRef` or the decimal `captureGroup`.
  std::string key() const;
};

// A named, reusable action list.
struct ActionMacro {
  std::string name;
  std::vector<MappingAction> actions;
  bool operator==(const ActionMacro&) const = default;
};

// JSON forms. Writing never fails.
Json to_json(ActionType t);
Json to_json(const ActionParams& p);
Json to_json(const MappingAction& a);
Json to_json(const std::vector<MappingAction>& list);
Json to_json(const ActionMacro& m);

// Reading. `doc` (may be null) supplies positions for the messages.
// ActionType: a JSON string naming a kind; any other name answers
//   "unknown variant `x`, expected one of `foregroundColor`, ..., `conditional`".
// ActionParams: every key optional, null counts as absent, unknown keys ignored;
//   a value of the wrong type answers the reader's message ("invalid type: ...").
// MappingAction: `id`, `captureGroup`, `actionType` and `params` required
//   ("missing field `x`"), `captureRef` optional; unknown keys ignored.
std::expected<ActionType, std::string> read_action_type(const Json& v);
std::expected<ActionParams, std::string> read_action_params(const Json& v,
                                                            const util::json::Document* doc = nullptr);
std::expected<MappingAction, std::string> read_mapping_action(
    const Json& v, const util::json::Document* doc = nullptr);
std::expected<std::vector<MappingAction>, std::string> read_mapping_actions(
    const Json& v, const util::json::Document* doc = nullptr);
std::expected<ActionMacro, std::string> read_action_macro(const Json& v,
                                                          const util::json::Document* doc = nullptr);

}  // namespace regex_analysis::model

namespace util::json {
template <>
struct Decode<regex_analysis::model::ActionType>
    : DecodeWith<regex_analysis::model::read_action_type> {};
template <>
struct Decode<regex_analysis::model::ActionParams>
    : DecodeWith<regex_analysis::model::read_action_params> {};
template <>
struct Decode<regex_analysis::model::MappingAction>
    : DecodeWith<regex_analysis::model::read_mapping_action> {};
template <>
struct Decode<regex_analysis::model::ActionMacro>
    : DecodeWith<regex_analysis::model::read_action_macro> {};
}  // namespace util::json
