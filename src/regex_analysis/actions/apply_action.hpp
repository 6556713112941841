// The single-value action operation: applies one action of any type that the
// action sequence does not handle itself to one capture value, answering the
// new text (if any) and the decoration it sets (if any). It never fails: a
// value the action cannot read is left alone, a failure inside an action
// becomes the value text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "regex_analysis/actions/action_names.hpp"
#include "regex_analysis/expressions/var_table.hpp"

namespace regex_analysis::actions {

// The style an action sets on the whole current value.
struct ActionDecoration {
  std::optional<std::string> fgColor;
  std::optional<std::string> bgColor;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const ActionDecoration&) const = default;
};

struct ActionOutcome {
  std::optional<std::string> text;
  std::optional<ActionDecoration> decoration;
};

// `span_start`..`span_end` (bytes, clamped to the value) is the part of the
// value the action works on; the rest stays around the new text. The action
// sequence always passes the whole value. Variables in `text`, `find`,
// `replaceWith` and `color` are substituted through `vars`.
// `resetToMatch` answers `start_value`.
ActionOutcome apply_action(ActionType type, const ActionParams& params, std::string_view value,
                           std::size_t span_start, std::size_t span_end, const VarTable& vars,
                           std::string_view start_value);

}  // namespace regex_analysis::actions
