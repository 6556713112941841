// Result export: a node's rows (all of its view, or the picked ones) as line
// text, decorated HTML or a table over chosen columns, answered as a plain
// and an HTML text.
#include <fmt/format.h>

#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/export_answer.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/commands/render_copy.hpp"
#include "regex_analysis/commands/render_stops.hpp"
#include "regex_analysis/tables/result_export.hpp"

namespace util::json {

// An object with "header" and "captureRef" (other keys ignored), or an
// array of the two texts, header first.
template <>
struct Decode<regex_analysis::tables::ExportColumnSpec> {
  static std::expected<regex_analysis::tables::ExportColumnSpec, std::string> from(const Json& v) {
    constexpr std::string_view kName = "struct ExportColumnSpec";
    regex_analysis::tables::ExportColumnSpec out;
    if (v.is_array()) {
      if (v.size() != 2)
        return std::unexpected(fmt::format("invalid length {}, expected {} with 2 elements", v.size(), kName));
      auto header = as_string(v[0]);
      if (!header) return std::unexpected(header.error());
      auto ref = as_string(v[1]);
      if (!ref) return std::unexpected(ref.error());
      out.header = std::move(*header);
      out.captureRef = std::move(*ref);
      return out;
    }
    if (!v.is_object()) return std::unexpected(invalid_type(v, kName));
    for (const std::string_view key : {"captureRef", "header"}) {
      const auto it = v.find(key);
      if (it == v.end()) return std::unexpected(fmt::format("missing field `{}`", key));
      auto text = as_string(*it);
      if (!text) return std::unexpected(text.error());
      (key == "header" ? out.header : out.captureRef) = std::move(*text);
    }
    return out;
  }
};

}  // namespace util::json

namespace regex_analysis::commands {

namespace {

// The answer of an export stopped by what went: the session's "not found",
// or the node's when only it was deleted.
std::string stop_answer(session::SharedSessions& sessions, const std::string& sessionId, const std::string& nodeId) {
  auto lock = sessions.lock();
  const session::Session* s = lock ? (*lock)->get_session(sessionId) : nullptr;
  if (s != nullptr && s->tree.node(nodeId) == nullptr) return node_not_found(nodeId);
  return session_not_found(sessionId);
}

Reply export_results(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto format, args.required<std::string>("format"));
  SABLEMOOR_TRY(auto columns, args.required<std::vector<tables::ExportColumnSpec>>("columns"));
  SABLEMOOR_TRY(auto rowIndexes, args.required<std::vector<std::uint64_t>>("rowIndexes"));
  // Rendered from a copy without the registry's lock: a large export
  // neither holds up other sessions' commands nor, when it runs out of
  // memory, leaves the registry unusable. It stops when the session is
  // removed or the node deleted meanwhile (watched before the copy is
  // taken, so that a removal after the copy stops it).
  const CancelFlag stop = new_stop_flag();
  RenderStops::Watch watch = render_stops_of(ctx.state).watch(sessionId, {nodeId}, stop);
  SABLEMOOR_TRY(auto copied, copy_for_render(sessions_of(ctx), spill_ledger_of(ctx.state), sessionId));
  auto copy = std::make_shared<const RenderCopy>(std::move(copied));
  const model::RegexNode* n = copy->tree.node(nodeId);
  if (n == nullptr) return std::unexpected(node_not_found(nodeId));
  // A caller that sends the answer as it renders gets the rows in parts,
  // where they cannot fail once the first part is rendered but end
  // unfinished when the export stops.
  if (ctx.streamed) {
    auto parts = tables::export_in_parts(ctx.cpu, *n, format, columns, rowIndexes, true, stop.get());
    if (stop->load()) return std::unexpected(stop_answer(sessions_of(ctx), sessionId, nodeId));
    if (!parts) return std::unexpected(parts.error());
    if (*parts) {
      ctx.streamed->answer = streamed_export_answer(std::move(copy), std::move(*parts), std::move(watch));
      return command_layer::Json(nullptr);
    }
  }
  auto result = tables::export_results(*n, format, columns, rowIndexes, stop.get());
  if (stop->load()) return std::unexpected(stop_answer(sessions_of(ctx), sessionId, nodeId));
  if (!result) return std::unexpected(result.error());
  return export_answer(std::move(*result));
}

}  // namespace

void register_export_commands(command_layer::CommandRegistry& r) {
  r.add("ra_export_results", command_layer::Mode::Async, export_results);
}

}  // namespace regex_analysis::commands
