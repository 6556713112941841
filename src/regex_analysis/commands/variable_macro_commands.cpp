// Variable and macro commands: the session's action macros, regular-
// expression macros and user variables.
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/commands/user_var_name.hpp"
#include "util/text.hpp"

namespace regex_analysis::commands {

namespace {

using model::ActionMacro;
using model::MappingAction;

// The return after the switch covers a value outside the three enumerators, which is then reported
// as "user".
std::string_view var_kind_name(model::VarKind k) {
  switch (k) {
    case model::VarKind::user: return "user";
    case model::VarKind::mapping: return "mapping";
    case model::VarKind::system: return "system";
  }
  return "user";
}

// The lambda here and in the commands below captures locals by reference, so with_session has to
// run it before returning; it could not be queued for later.
Reply add_macro(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto name, args.required<std::string>("name"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // Assignment also replaces: adding a name that already exists leaves that macro with an empty
    // action list.
    s.tree.macros[name] = ActionMacro{name, {}};
    return Json(nullptr);
  });
}

Reply update_macro(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto name, args.required<std::string>("name"));
  SABLEMOOR_TRY(auto actions, args.required<std::vector<MappingAction>>("actions"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    auto it = s.tree.macros.find(name);
    // An unknown name creates nothing and still answers null, so the reply does not tell whether a
    // macro was changed. The move empties the captured list, so the body gives its result on a
    // single run only.
    if (it != s.tree.macros.end()) it->second.actions = std::move(actions);
    return Json(nullptr);
  });
}

Reply delete_macro(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto name, args.required<std::string>("name"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // Erasing a name that is not in the map does nothing, so a repeated delete also answers null.
    s.tree.macros.erase(name);
    return Json(nullptr);
  });
}

Reply rename_macro(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto oldName, args.required<std::string>("oldName"));
  SABLEMOOR_TRY(auto newName, args.required<std::string>("newName"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // Taking the entry out before writing the new one makes a rename to the same name harmless:
    // the macro leaves the map and is put back. An unknown old name changes nothing.
    auto node = s.tree.macros.extract(oldName);
    if (node.empty()) return Json(nullptr);
    ActionMacro m = std::move(node.mapped());
    // The name is held twice, as the map key and inside the macro. Both must change together,
    // because get_macro_names sends the key while get_macros serialises the macro itself.
    m.name = newName;
    // A macro already stored under newName is replaced by the renamed one.
    s.tree.macros[newName] = std::move(m);
    return Json(nullptr);
  });
}

Reply get_macros(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    Json out = Json::array();
    for (const auto& [name, m] : s.tree.macros) out.push_back(model::to_json(m));
    return out;
  });
}

Reply get_macro_names(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    Json out = Json::array();
    for (const auto& [name, m] : s.tree.macros) out.push_back(name);
    return out;
  });
}

Reply set_regex_macro(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto name, args.required<std::string>("name"));
  SABLEMOOR_TRY(auto pattern, args.required<std::string>("pattern"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // Creates or replaces. The pattern is stored as given; this command does not compile it.
    s.tree.regexMacros[name] = std::move(pattern);
    return Json(nullptr);
  });
}

Reply delete_regex_macro(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto name, args.required<std::string>("name"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    s.tree.regexMacros.erase(name);
    return Json(nullptr);
  });
}

Reply get_regex_macros(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // The reply is an object keyed by macro name, unlike the array of get_macros; with no macros
    // it is an empty object, not null.
    Json out = Json::object();
    for (const auto& [name, pattern] : s.tree.regexMacros) out[name] = pattern;
    return out;
  });
}

Reply set_user_variable(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto name, args.required<std::string>("name"));
  SABLEMOOR_TRY(auto value, args.required<std::string>("value"));
  // Normalising first makes "foo", "g:foo" and "%g:foo%" address one variable, stored as
  // "%g:foo%". A name such as "g:" has nothing left after its prefix and is refused before the
  // session is looked up.
  const std::string stored = normalize_user_var_name(name);
  if (stored.empty()) return std::unexpected(std::string("Variable name cannot be empty"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    s.tree.variables.set_user(stored, std::move(value));
    return Json(nullptr);
  });
}

Reply delete_user_variable(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto name, args.required<std::string>("name"));
  const std::string stored = normalize_user_var_name(name);
  // The trimmed name as typed is kept beside the normalised one so that an entry stored under
  // either spelling goes: "foo" deletes "%g:foo%" and then "foo".
  const std::string raw(util::trim(name));
  // Only a blank name leaves both forms empty. "g:" normalises to nothing but still has a raw
  // form, so it goes on and deletes just that.
  if (stored.empty() && raw.empty()) return Json(nullptr);
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    if (!stored.empty()) s.tree.variables.delete_user(stored);
    // When the caller already passed the stored form, the two are equal and the second delete is
    // skipped.
    if (!raw.empty() && raw != stored) s.tree.variables.delete_user(raw);
    return Json(nullptr);
  });
}

Reply get_variables(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    Json out = Json::array();
    // Nothing is filtered by kind; varType and readOnly let the receiver tell the rows apart.
    for (const auto& v : s.tree.variables.get_all()) {
      Json row = Json::object();
      row["name"] = v.name;
      row["value"] = v.value;
      row["varType"] = std::string(var_kind_name(v.kind));
      row["readOnly"] = v.readOnly;
      out.push_back(std::move(row));
    }
    return out;
  });
}

}  // namespace

// The handlers have internal linkage, so this table is how they are reached from outside. A new
// command needs a line here, and the strings are the names callers use.
void register_variable_macro_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  r.add("ra_add_macro", Mode::Sync, add_macro);
  r.add("ra_update_macro", Mode::Sync, update_macro);
  r.add("ra_delete_macro", Mode::Sync, delete_macro);
  r.add("ra_rename_macro", Mode::Sync, rename_macro);
  r.add("ra_get_macros", Mode::Sync, get_macros);
  r.add("ra_get_macro_names", Mode::Sync, get_macro_names);
  r.add("ra_set_regex_macro", Mode::Sync, set_regex_macro);
  r.add("ra_delete_regex_macro", Mode::Sync, delete_regex_macro);
  r.add("ra_get_regex_macros", Mode::Sync, get_regex_macros);
  r.add("ra_set_user_variable", Mode::Sync, set_user_variable);
  r.add("ra_delete_user_variable", Mode::Sync, delete_user_variable);
  r.add("ra_get_variables", Mode::Sync, get_variables);
}

}  // namespace regex_analysis::commands
