// JSON forms and reading rules of the action records.
#include "regex_analysis/model/mapping_action.hpp"

#include <fmt/format.h>

#include "util/json_write.hpp"

namespace regex_analysis::model {

// The order must follow ActionType exactly, since a kind's value is its index here:
// ActionType::replace has the value 4 and finds "replace" at index 4. A name left out in the
// middle would shift the later ones onto wrong kinds, and the array would still compile with an
// empty last entry. The texts are also the JSON format, so changing one stops JSON written earlier
// from being read.
const std::array<std::string_view, kActionTypeCount> kActionTypeNames = {
    "foregroundColor", "backgroundColor", "prefix",        "postfix",        "replace",
    "insert",          "subStr",          "toUpper",       "toLower",        "trim",
    "padLeft",         "padRight",        "split",         "lookup",         "dec2Hex",
    "dec2Bin",         "hex2Dec",         "hex2Bin",       "bin2Dec",        "bin2Hex",
    "oct2Dec",         "dec2Oct",         "hexToFloat",    "floatToHex",     "leftShift",
    "rightShift",      "bitwiseAnd",      "bitwiseOr",     "bitwiseXor",     "bitwiseNot",
    "bitField",        "signExtend",      "popcount",      "swapEndian",     "abs",
    "numberFormat",    "mathEquation",    "timeDelta",     "runningSum",     "runningMin",
    "runningMax",      "cyclesToTime",    "crc",           "parity",         "mathExpr",
    "compareSelect",   "assignLocalVar",  "assignGlobalVar", "duplicate",    "splitCapture",
    "resetToMatch",    "macro",           "conditional",
};

// Indexes without a range check, so `t` must be one of the declared kinds.
std::string_view action_type_name(ActionType t) {
  return kActionTypeNames[static_cast<std::size_t>(t)];
}

std::optional<ActionType> action_type_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kActionTypeCount; ++i)
    if (kActionTypeNames[i] == name) return static_cast<ActionType>(i);
  return std::nullopt;
}

// Compares member by member, so a field added to ActionParams must be added here too, or two
// records that differ only in it count as equal. An absent field and a present but empty one
// differ. The nested lists compare through MappingAction::operator==, which comes back here for
// their parameters.
bool ActionParams::operator==(const ActionParams& o) const {
  return color == o.color && text == o.text && amount == o.amount && varName == o.varName &&
         format == o.format && find == o.find && replaceWith == o.replaceWith &&
         start == o.start && length == o.length && inputBase == o.inputBase &&
         outputBase == o.outputBase && bitWidth == o.bitWidth && direction == o.direction &&
         everyNth == o.everyNth && conditionMode == o.conditionMode &&
         conditionOperator == o.conditionOperator && conditionValue == o.conditionValue &&
         conditionValueSource == o.conditionValueSource &&
         conditionNumericFormat == o.conditionNumericFormat &&
         conditionElseEnabled == o.conditionElseEnabled && trueActions == o.trueActions &&
         falseActions == o.falseActions && lhsCaptureRef == o.lhsCaptureRef &&
         rhsCaptureRef == o.rhsCaptureRef && bigintMode == o.bigintMode &&
         captureBases == o.captureBases;
}

// `id` takes part, so two steps with the same work under different ids are not equal.
bool MappingAction::operator==(const MappingAction& o) const {
  return id == o.id && captureGroup == o.captureGroup && captureRef == o.captureRef &&
         actionType == o.actionType && params == o.params;
}

// A present `captureRef` wins even when it is empty. Without one, captureGroup 3 gives the key
// "3".
std::string MappingAction::key() const {
  return captureRef ? *captureRef : std::to_string(captureGroup);
}

Json to_json(ActionType t) { return Json(std::string(action_type_name(t))); }

using util::put_opt;

Json to_json(const ActionParams& p) {
  Json o = Json::object();
  put_opt(o, "color", p.color);
  put_opt(o, "text", p.text);
  put_opt(o, "amount", p.amount);
  put_opt(o, "varName", p.varName);
  put_opt(o, "format", p.format);
  put_opt(o, "find", p.find);
  put_opt(o, "replaceWith", p.replaceWith);
  put_opt(o, "start", p.start);
  put_opt(o, "length", p.length);
  put_opt(o, "inputBase", p.inputBase);
  put_opt(o, "outputBase", p.outputBase);
  put_opt(o, "bitWidth", p.bitWidth);
  put_opt(o, "direction", p.direction);
  put_opt(o, "everyNth", p.everyNth);
  put_opt(o, "conditionMode", p.conditionMode);
  put_opt(o, "conditionOperator", p.conditionOperator);
  put_opt(o, "conditionValue", p.conditionValue);
  put_opt(o, "conditionValueSource", p.conditionValueSource);
  put_opt(o, "conditionNumericFormat", p.conditionNumericFormat);
  put_opt(o, "conditionElseEnabled", p.conditionElseEnabled);
  // The nested lists go through the vector overload, which calls back into this function for their
  // steps. A present but empty list is written as `[]`, so it stays distinct from an absent one
  // when read again.
  if (p.trueActions) o["trueActions"] = to_json(*p.trueActions);
  if (p.falseActions) o["falseActions"] = to_json(*p.falseActions);
  put_opt(o, "lhsCaptureRef", p.lhsCaptureRef);
  put_opt(o, "rhsCaptureRef", p.rhsCaptureRef);
  put_opt(o, "bigintMode", p.bigintMode);
  put_opt(o, "captureBases", p.captureBases);
  return o;
}

Json to_json(const MappingAction& a) {
  Json o = Json::object();
  o["id"] = a.id;
  o["captureGroup"] = a.captureGroup;
  if (a.captureRef) o["captureRef"] = *a.captureRef;
  o["actionType"] = to_json(a.actionType);
  // Written even when no parameter is set, because read_mapping_action refuses a step without
  // `params`.
  o["params"] = to_json(a.params);
  return o;
}

Json to_json(const std::vector<MappingAction>& list) {
  Json arr = Json::array();
  for (const auto& a : list) arr.push_back(to_json(a));
  return arr;
}

Json to_json(const ActionMacro& m) {
  Json o = Json::object();
  o["name"] = m.name;
  o["actions"] = to_json(m.actions);
  return o;
}

std::expected<ActionType, std::string> read_action_type(const Json& v) {
  if (!v.is_string()) return std::unexpected(util::json::invalid_type(v, "enum ActionType"));
  const auto& s = v.get_ref<const std::string&>();
  if (auto t = action_type_from_name(s)) return *t;
  std::string expected;
  for (std::size_t i = 0; i < kActionTypeCount; ++i) {
    if (i) expected += ", ";
    expected += fmt::format("`{}`", kActionTypeNames[i]);
  }
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", s, expected));
}

namespace {

using util::json::ObjectReader;

// Reads one optional field into `out`. A returned text means failure and no value means success,
// which lets the caller leave early on `if (auto e = ...)`.
template <class T>
std::optional<std::string> take(const ObjectReader& r, std::string_view key, std::optional<T>& out) {
  auto v = r.maybe<T>(key);
  if (!v) return v.error();
  out = std::move(*v);
  return std::nullopt;
}

std::optional<std::string> take_list(const ObjectReader& r, const util::json::Document* doc,
                                     std::string_view key,
                                     std::optional<std::vector<MappingAction>>& out) {
  const Json* v = r.get(key);
  // A missing key and an explicit null both leave `out` as it was, while `[]` goes on to give a
  // present, empty list.
  if (!v || v->is_null()) return std::nullopt;
  // Read with the document, the list places its own messages.
  auto list = read_mapping_actions(*v, doc);
  if (!list) return list.error();
  out = std::move(*list);
  return std::nullopt;
}

}  // namespace

// Reads the fields one after another and stops at the first error, so no half-filled record is
// returned. The nested action lists lead back here through read_mapping_actions and
// read_mapping_action; the recursion ends at steps whose parameters hold no further steps.
std::expected<ActionParams, std::string> read_action_params(const Json& v,
                                                            const util::json::Document* doc) {
  ObjectReader r(v, doc, "ActionParams");
  // These names, the reading steps below, to_json and operator== cover the same fields and have to
  // be kept in step when one is added.
  if (auto e = r.check({"color", "text", "amount", "varName", "format", "find", "replaceWith",
                        "start", "length", "inputBase", "outputBase", "bitWidth", "direction",
                        "everyNth", "conditionMode", "conditionOperator", "conditionValue",
                        "conditionValueSource", "conditionNumericFormat",
                        "conditionElseEnabled", "trueActions", "falseActions", "lhsCaptureRef",
                        "rhsCaptureRef", "bigintMode", "captureBases"}))
    return std::unexpected(*e);
  ActionParams p;
// The member's name becomes the JSON key through `#field`: SABLEMOOR_TAKE(color) expands to
// take(r, "color", p.color). Renaming a member therefore changes the key that is read. On an error
// the expansion returns from the enclosing function, and it expects `r` and `p` in scope.
#define SABLEMOOR_TAKE(field)                                   \
  if (auto e = take(r, #field, p.field)) return std::unexpected(*e);
  SABLEMOOR_TAKE(color)
  SABLEMOOR_TAKE(text)
  SABLEMOOR_TAKE(amount)
  SABLEMOOR_TAKE(varName)
  SABLEMOOR_TAKE(format)
  SABLEMOOR_TAKE(find)
  SABLEMOOR_TAKE(replaceWith)
  SABLEMOOR_TAKE(start)
  SABLEMOOR_TAKE(length)
  SABLEMOOR_TAKE(inputBase)
  SABLEMOOR_TAKE(outputBase)
  SABLEMOOR_TAKE(bitWidth)
  SABLEMOOR_TAKE(direction)
  SABLEMOOR_TAKE(everyNth)
  SABLEMOOR_TAKE(conditionMode)
  SABLEMOOR_TAKE(conditionOperator)
  SABLEMOOR_TAKE(conditionValue)
  SABLEMOOR_TAKE(conditionValueSource)
  SABLEMOOR_TAKE(conditionNumericFormat)
  SABLEMOOR_TAKE(conditionElseEnabled)
  if (auto e = take_list(r, doc, "trueActions", p.trueActions)) return std::unexpected(*e);
  if (auto e = take_list(r, doc, "falseActions", p.falseActions)) return std::unexpected(*e);
  SABLEMOOR_TAKE(lhsCaptureRef)
  SABLEMOOR_TAKE(rhsCaptureRef)
  SABLEMOOR_TAKE(bigintMode)
  SABLEMOOR_TAKE(captureBases)
#undef SABLEMOOR_TAKE
  return p;
}

// The fields are read in the order below, and the first failure is the one reported: a step
// lacking both `id` and `params` answers with the message for `id`.
std::expected<MappingAction, std::string> read_mapping_action(const Json& v,
                                                              const util::json::Document* doc) {
  ObjectReader r(v, doc, "MappingAction");
  if (auto e = r.check({"id", "captureGroup", "captureRef", "actionType", "params"}))
    return std::unexpected(*e);
  MappingAction a;
  auto id = r.required<std::string>("id");
  if (!id) return std::unexpected(id.error());
  a.id = std::move(*id);
  auto group = r.required<std::uint64_t>("captureGroup");
  if (!group) return std::unexpected(group.error());
  a.captureGroup = *group;
  // An absent `captureRef` is no error; the member then has no value and key() falls back to the
  // group number.
  auto ref = r.maybe<std::string>("captureRef");
  if (!ref) return std::unexpected(ref.error());
  a.captureRef = std::move(*ref);
  auto type = r.required<ActionType>("actionType");
  if (!type) return std::unexpected(type.error());
  a.actionType = *type;
  // Taken as raw JSON so that `doc` can be handed on and the nested messages can carry positions.
  const Json* params = r.get("params");
  if (!params) return std::unexpected(r.where("missing field `params`"));
  auto p = read_action_params(*params, doc);
  if (!p) return std::unexpected(p.error());
  a.params = std::move(*p);
  return a;
}

// One bad item fails the whole list; the items read before it are dropped.
std::expected<std::vector<MappingAction>, std::string> read_mapping_actions(
    const Json& v, const util::json::Document* doc) {
  if (!v.is_array()) {
    auto msg = util::json::invalid_type(v, "a sequence");
    // With a document the message is placed at the end of the offending value; without one it goes
    // out bare.
    return std::unexpected(doc ? util::json::at(msg, doc->end_of(v)) : msg);
  }
  std::vector<MappingAction> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto a = read_mapping_action(item, doc);
    if (!a) return std::unexpected(a.error());
    out.push_back(std::move(*a));
  }
  return out;
}

// Reads in the manner of read_mapping_action. `actions` must be present, though an empty array
// will do.
std::expected<ActionMacro, std::string> read_action_macro(const Json& v,
                                                          const util::json::Document* doc) {
  ObjectReader r(v, doc, "ActionMacro");
  if (auto e = r.check({"name", "actions"})) return std::unexpected(*e);
  ActionMacro m;
  auto name = r.required<std::string>("name");
  if (!name) return std::unexpected(name.error());
  m.name = std::move(*name);
  const Json* actions = r.get("actions");
  if (!actions) return std::unexpected(r.where("missing field `actions`"));
  auto list = read_mapping_actions(*actions, doc);
  if (!list) return std::unexpected(list.error());
  m.actions = std::move(*list);
  return m;
}

}  // namespace regex_analysis::model
