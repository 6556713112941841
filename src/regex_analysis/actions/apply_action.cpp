// Dispatch of the single-value actions to their families.
#include "regex_analysis/actions/apply_action.hpp"

#include <algorithm>

#include "regex_analysis/actions/action_families.hpp"

namespace regex_analysis::actions {

// Turns one action into an outcome in a fixed order: clamp the span, cut out the part to work on,
// substitute variables into the four text parameters, then dispatch on the type. Colour and reset
// actions return at once; the other handled types go to a family function, which answers a new
// text for the part or nothing. Nothing leaves the outcome empty.
ActionOutcome apply_action(ActionType type, const ActionParams& params, std::string_view value,
                           std::size_t span_start, std::size_t span_end, const VarTable& vars,
                           std::string_view start_value) {
  // The end is clamped first and the start against it, so `substr` cannot throw and the length
  // cannot wrap: span 7..9 of a 5-byte value becomes the empty 5..5.
  span_end = std::min(span_end, value.size());
  span_start = std::min(span_start, span_end);
  std::string_view part = value.substr(span_start, span_end - span_start);
  // An absent parameter becomes an empty string here, so the `has_` flags keep absent and empty
  // apart.
  auto sub = [&](const std::optional<std::string>& s) { return s ? vars.substitute(*s) : std::string(); };
  family::Params p{params,
                   sub(params.text),
                   sub(params.find),
                   sub(params.replaceWith),
                   sub(params.color),
                   params.text.has_value(),
                   params.find.has_value(),
                   params.replaceWith.has_value(),
                   params.color.has_value(),
                   vars};

  ActionOutcome out;
  family::Out t;
  using T = ActionType;
  switch (type) {
    case T::foregroundColor:
    case T::backgroundColor: {
      ActionDecoration d;
      std::optional<std::string> c;
      if (p.has_color) c = p.color;
      (type == T::foregroundColor ? d.fgColor : d.bgColor) = c;
      out.decoration = d;
      return out;
    }
    case T::resetToMatch:
      // The reset answers the whole start value and ignores the span.
      out.text = std::string(start_value);
      return out;
    case T::prefix: case T::postfix: case T::replace: case T::insert: case T::subStr:
    case T::toUpper: case T::toLower: case T::trim: case T::padLeft: case T::padRight:
    case T::split: case T::lookup:
      t = family::text_action(type, p, part);
      break;
    case T::dec2Hex: case T::dec2Bin: case T::hex2Dec: case T::hex2Bin: case T::bin2Dec:
    case T::bin2Hex: case T::oct2Dec: case T::dec2Oct: case T::hexToFloat: case T::floatToHex:
    case T::leftShift: case T::rightShift: case T::bitwiseAnd: case T::bitwiseOr:
    case T::bitwiseXor: case T::bitwiseNot: case T::bitField: case T::signExtend:
    case T::popcount: case T::swapEndian:
      t = family::base_action(type, p, part);
      break;
    case T::abs: case T::numberFormat: case T::mathEquation: case T::cyclesToTime:
      t = family::number_action(type, p, part);
      break;
    case T::crc: case T::parity:
      t = family::checksum_action(type, p, part);
      break;
    default:
      // Actions of the sequence or of the line transformation: nothing here.
      return out;
  }
  if (!t) return out;
  if (span_start == 0 && span_end == value.size()) {
    out.text = std::move(*t);
  } else {
    // Puts the untouched bytes back around the answer: for "abcdef" with span 2..4 and answer "X",
    // the text becomes "abXef".
    std::string whole(value.substr(0, span_start));
    whole += *t;
    whole += value.substr(span_end);
    out.text = std::move(whole);
  }
  return out;
}

}  // namespace regex_analysis::actions
