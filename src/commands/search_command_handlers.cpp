/*
 * Connects the file search commands to the open files held in the shared state. Each handler first
 * unpacks its arguments, and a missing or unsuitable one ends the command there. A regex search
 * leaves its match records on the buffer, and the paging and highlighting commands work from those
 * records without searching again, so they follow a `search_file` call on the same file. The
 * plain-text search returns its line numbers directly and leaves the stored records alone.
 */
#include "commands/search_command_handlers.hpp"

#include "commands/search_commands.hpp"
#include "file_model/session.hpp"

namespace commands {
namespace {

using file_model::session::SessionRegistry;
using file_model::session::TextBuffer;
using file_model::session::kFileNotFound;
using file_model::session::with_buffer;

SessionRegistry& open_files(command_layer::CommandContext& ctx) { return ctx.state.get<SessionRegistry>(); }

command_layer::Reply search_file(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(auto file_id, args.required<std::string>("fileId"));
  SABLEMOOR_TRY(auto pattern, args.required<std::string>("pattern"));
  SABLEMOOR_TRY(auto case_sensitive, args.required<bool>("caseSensitive"));
  SABLEMOOR_TRY(auto whole_word, args.required<bool>("wholeWord"));
  // Absent means no cap. With a cap of 2 the search stops at the first line it reaches after the
  // second match and reports `completed` as false, whether or not that line matches; if the second
  // match is on the last line, `completed` stays true.
  SABLEMOOR_TRY(auto max_results, args.optional<std::uint64_t>("maxResults"));
  SABLEMOOR_TRY(auto summary, search_commands::search_file(file_id, pattern, case_sensitive, whole_word, max_results,
                                                           ctx.state.get<SessionRegistry>()));
  return search_summary::to_json(summary);
}

command_layer::Reply get_search_results(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(auto file_id, args.required<std::string>("fileId"));
  SABLEMOOR_TRY(auto offset, args.required<std::uint64_t>("offset"));
  SABLEMOOR_TRY(auto limit, args.required<std::uint64_t>("limit"));
  return with_buffer(open_files(ctx), file_id, kFileNotFound, [&](TextBuffer& b) -> command_layer::Reply {
    const auto& stored = b.get_search_results();
    command_layer::Json out = command_layer::Json::array();
    // An offset at or past the end gives an empty page, not an error. It also keeps the
    // subtraction below from wrapping under zero.
    if (offset >= stored.size()) return out;
    // The limit is cut to what remains before it is added, so a huge limit cannot overflow the
    // sum. With 25 records, offset 10 and the largest 64-bit limit, the remainder 15 wins and
    // `end` is 25; adding the limit directly would wrap to 9 and return nothing.
    std::uint64_t end = std::min<std::uint64_t>(stored.size(), offset + std::min(limit, stored.size() - offset));
    for (std::uint64_t i = offset; i < end; ++i) out.push_back(file_model::search_result::to_json(stored[i]));
    return out;
  });
}

command_layer::Reply highlight_search_results(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(auto file_id, args.required<std::string>("fileId"));
  SABLEMOOR_TRY(auto bg_color, args.required<std::string>("bgColor"));
  return with_buffer(open_files(ctx), file_id, kFileNotFound, [&](TextBuffer& b) -> command_layer::Reply {
    // Clearing first lets a second call with another color replace the earlier marks. With no
    // stored records the command only clears, and answers 0.
    b.clear_line_meta();
    const auto& stored = b.get_search_results();
    for (const auto& m : stored) {
      // The search keeps one record per matching line, so each line is decorated once, over its
      // first match only.
      file_model::line_meta::Decorate d{std::nullopt, bg_color, m.match_start, m.match_end, false};
      b.set_line_meta(m.line_number, {file_model::line_meta::MetaAction(std::move(d))});
    }
    return command_layer::Json(stored.size());
  });
}

command_layer::Reply clear_line_meta(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(auto file_id, args.required<std::string>("fileId"));
  return with_buffer(open_files(ctx), file_id, kFileNotFound, [](TextBuffer& b) -> command_layer::Reply {
    b.clear_line_meta();
    return command_layer::Json(nullptr);
  });
}

command_layer::Reply search_file_substring_lines(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(auto file_id, args.required<std::string>("fileId"));
  SABLEMOOR_TRY(auto query, args.required<std::string>("query"));
  // The flag runs opposite to `caseSensitive` of `search_file` and may be left out: the plain-text
  // search ignores case by default.
  SABLEMOOR_TRY(auto case_insensitive, args.optional_or<bool>("caseInsensitive", true));
  SABLEMOOR_TRY(auto lines, search_commands::search_file_substring_lines(file_id, query, case_insensitive,
                                                                         ctx.state.get<SessionRegistry>()));
  return command_layer::Json(lines);
}

}  // namespace

void register_file_search_commands(command_layer::CommandRegistry& registry) {
  registry.add("search_file", command_layer::Mode::Sync, search_file);
  registry.add("get_search_results", command_layer::Mode::Sync, get_search_results);
  registry.add("highlight_search_results", command_layer::Mode::Sync, highlight_search_results);
  registry.add("clear_line_meta", command_layer::Mode::Sync, clear_line_meta);
  registry.add("search_file_substring_lines", command_layer::Mode::Sync, search_file_substring_lines);
}

}  // namespace commands
