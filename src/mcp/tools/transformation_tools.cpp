// Entries 20-23: listing, moving, editing and removing the transformation
// actions of a node, each named by the action_id that the list reports.
#include "mcp/tools/catalogue_families.hpp"
#include "mcp/tools/schema.hpp"

namespace mcp::tools {
namespace {

using namespace schema;

// These descriptions name other tools and the action_id argument literally, so renaming either
// means changing the texts too.
constexpr std::string_view kListTransformations =
    "List all transformation actions currently on a node in their execution order (index 0 runs first). "
    "Returns each action's id, type, capture_ref, and params. Use action_id values with "
    "move_transformation, edit_transformation, or remove_transformation.";

// For the value "ab", toUpper and then the prefix gives "0xAB"; the prefix and then toUpper gives
// "0XAB".
constexpr std::string_view kMoveTransformation =
    "Move a transformation action up or down in the execution order. Since actions chain sequentially "
    "(output of step N feeds step N+1), order matters. E.g. toUpper before prefix '0x' uppercases only "
    "the value; toUpper AFTER prefix '0x' uppercases '0x' too (giving '0X'). Use list_transformations to "
    "find the action_id.";

constexpr std::string_view kEditTransformation =
    "Edit the params (and optionally the action_type or capture_ref) of an existing transformation action "
    "in-place. Only the fields you provide in params are updated; omitted fields keep their current "
    "value. Use list_transformations to find the action_id. Re-run the node to apply.";

constexpr std::string_view kRemoveTransformation =
    "Remove a transformation action from a node by its action_id. Use list_transformations to find the "
    "action_id. Re-run the node to apply.";

// Shared by the move, edit and remove schemas, which take the same id.
constexpr std::string_view kActionId = "action_id from list_transformations";

// No key is marked as required, because an edit may send just the settings it changes. "text" and
// "expression" are separate keys here, although the list reports both from one stored setting.
Json partial_params() {
  return object(
      {
          {"color", string()},
          {"text", string()},
          {"find", string()},
          {"replace", string()},
          {"amount", integer()},
          {"bitWidth", integer()},
          {"format", string()},
          {"expression", string()},
          {"prefix", string()},
          {"postfix", string()},
      },
      "Partial params update \u2014 only provided fields are changed");
}

}  // namespace

// Appends to `out` in the order list, move, edit, remove and leaves earlier entries alone, so the
// caller's order of calls decides the final numbering. In each schema session_id is offered but
// not required, while the required keys match those the tool itself refuses to go without.
void append_transformation_tools(ToolList& out) {
  out.push_back({"list_transformations", kListTransformations,
                 input({{"session_id", session()}, {"node_id", string()}}, {"node_id"})});
  // The enum holds the two exact words that `move_transformation` accepts; a new direction has to
  // be added in both places.
  out.push_back(
      {"move_transformation", kMoveTransformation,
       input(
           {
               {"session_id", session()},
               {"node_id", string()},
               {"action_id", string(kActionId)},
               {"direction", with_enum(string("up = run earlier (lower index), down = run later (higher index)"),
                                       {"up", "down"})},
           },
           {"node_id", "action_id", "direction"})});
  // Only the two ids are required. The type, capture and params can each be left out, and the tool
  // then keeps the stored value.
  out.push_back({"edit_transformation", kEditTransformation,
                 input(
                     {
                         {"session_id", session()},
                         {"node_id", string()},
                         {"action_id", string(kActionId)},
                         {"action_type", string("Optional: change the action type")},
                         {"capture_ref", string("Optional: change which capture is targeted")},
                         {"params", partial_params()},
                     },
                     {"node_id", "action_id"})});
  out.push_back({"remove_transformation", kRemoveTransformation,
                 input({{"session_id", session()}, {"node_id", string()}, {"action_id", string(kActionId)}},
                       {"node_id", "action_id"})});
}

}  // namespace mcp::tools
