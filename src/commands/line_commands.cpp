// The reading commands of open sources (pages of lines, direct reads,
// decorated lines, range text, line lengths, metadata), the change check
// and closing. Each holds the open-file registry's lock while it works, but
// for direct reads of more than a page, which read without it.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "commands/log_file_commands.hpp"
#include "file_model/session.hpp"

namespace commands::file_commands {

using file_model::buffer_trait::TextBuffer;
using file_model::session::read_source_lines;
using file_model::session::SessionRegistry;
using file_model::session::with_buffer;

namespace {

// The open sources live in the shared command state; the handlers below reach them through this
// registry.
SessionRegistry& open_files(command_layer::CommandContext& ctx) { return ctx.state.get<SessionRegistry>(); }

// Shared wording for an unknown id; check_file_changed passes a text of its own.
constexpr const char* kNotInSession = "File not found in session: {}";

// Carries number and text only; decorations need get_lines_with_meta. No lines give an empty
// array, not null.
command_layer::Json line_data(const file_model::buffer_trait::Lines& lines) {
  command_layer::Json out = command_layer::Json::array();
  for (const auto& l : lines) {
    command_layer::Json j = command_layer::Json::object();
    j["lineNumber"] = l.line_number;
    j["text"] = l.text;
    out.push_back(std::move(j));
  }
  return out;
}

// Both bounds are handed on as received, so the readers behind it decide what a reversed or
// overlong range means.
struct Range {
  std::string file_id;
  std::uint64_t start, end;
};

std::expected<Range, std::string> range_args(const command_layer::Args& args) {
  SABLEMOOR_TRY(std::string id, args.required<std::string>("fileId"));
  SABLEMOOR_TRY(std::uint64_t start, args.required<std::uint64_t>("start"));
  SABLEMOOR_TRY(std::uint64_t end, args.required<std::uint64_t>("end"));
  return Range{std::move(id), start, end};
}

command_layer::Reply get_lines(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(Range r, range_args(args));
  // The buffer is reachable only inside the callback, so the JSON answer is built there too.
  return with_buffer(open_files(ctx), r.file_id, kNotInSession, [&](TextBuffer& b) -> command_layer::Reply {
    SABLEMOOR_TRY(auto lines, b.get_lines(r.start, r.end));
    return line_data(lines);
  });
}

command_layer::Reply read_lines_direct(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(Range r, range_args(args));
  // Takes the registry instead of a buffer, which leaves the locking to read_source_lines; the
  // answer has the same shape as that of get_lines.
  SABLEMOOR_TRY(auto lines, read_source_lines(open_files(ctx), r.file_id, kNotInSession, r.start, r.end));
  return line_data(lines);
}

command_layer::Reply get_lines_with_meta(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(Range r, range_args(args));
  return with_buffer(open_files(ctx), r.file_id, kNotInSession, [&](TextBuffer& b) -> command_layer::Reply {
    SABLEMOOR_TRY(auto lines, b.get_lines_with_meta(r.start, r.end));
    // The interface's strings count UTF-16 code units, the buffer bytes.
    for (auto& l : lines)
      for (auto& d : l.decorations) {
        // Both offsets are converted in place against the line's own text, once, before to_json
        // reads them. In "é=1" the "1" covers bytes 3 to 4, because "é" takes two bytes in UTF-8,
        // and becomes units 2 to 3.
        d.start = file_model::line_meta::utf16_offset(l.text, d.start);
        d.end = file_model::line_meta::utf16_offset(l.text, d.end);
      }
    command_layer::Json out = command_layer::Json::array();
    for (const auto& l : lines) out.push_back(file_model::line_meta::to_json(l));
    return out;
  });
}

command_layer::Reply get_file_range_text(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(Range r, range_args(args));
  SABLEMOOR_TRY(auto lines, read_source_lines(open_files(ctx), r.file_id, kNotInSession, r.start, r.end));
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The newline goes before each line but the first, so three lines a, b, c give "a\nb\nc"
    // without one at the end, and an empty range gives an empty text.
    if (i) text += '\n';
    text += lines[i].text;
  }
  return command_layer::Json(std::move(text));
}

// One length per line; with `buckets` the compact overview of the minimap
// instead: the longest line of each run of `linesPerBucket` lines, at most
// `buckets` numbers whatever the file's size.
command_layer::Reply get_line_lengths(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(std::string id, args.required<std::string>("fileId"));
  SABLEMOOR_TRY(std::optional<std::uint64_t> buckets, args.optional<std::uint64_t>("buckets"));
  return with_buffer(open_files(ctx), id, kNotInSession, [&](TextBuffer& b) -> command_layer::Reply {
    const std::vector<std::uint16_t> lengths = b.line_lengths();
    // Zero counts as not given, which also keeps it out of the division below.
    if (!buckets || *buckets == 0) {
      command_layer::Json out = command_layer::Json::array();
      for (std::uint16_t v : lengths) out.push_back(v);
      return out;
    }
    const std::uint64_t n = lengths.size();
    // Rounds up so that there are never more runs than buckets: 10 lines in 4 buckets give 13 / 4
    // = 3, with runs starting at 0, 3, 6 and 9. The floor of 1 matters when the quotient is 0, as
    // for an empty file or when a huge `buckets` wraps the sum; a step of 0 would keep the loop
    // from advancing.
    const std::uint64_t per = std::max<std::uint64_t>(1, (n + *buckets - 1) / *buckets);
    command_layer::Json maxima = command_layer::Json::array();
    for (std::uint64_t i = 0; i < n; i += per) {
      std::uint16_t m = 0;
      // The last run may be short; with 10 lines and runs of 3 it holds line index 9 alone.
      for (std::uint64_t k = i; k < std::min(n, i + per); ++k) m = std::max(m, lengths[k]);
      maxima.push_back(m);
    }
    command_layer::Json out = command_layer::Json::object();
    // The reader needs the run length to map a bucket back to lines: bucket k starts at line index
    // k * linesPerBucket.
    out["linesPerBucket"] = per;
    out["maxima"] = std::move(maxima);
    return out;
  });
}

command_layer::Reply get_file_metadata(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(std::string id, args.required<std::string>("fileId"));
  return with_buffer(open_files(ctx), id, kNotInSession,
                     [&](TextBuffer& b) -> command_layer::Reply { return file_model::file_metadata::to_json(b.metadata()); });
}

command_layer::Reply check_file_changed(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(std::string id, args.required<std::string>("fileId"));
  return with_buffer(open_files(ctx), id, "File '{}' not in session", [&](TextBuffer& b) -> command_layer::Reply {
    // Two layers come back: a failed check is an error reply, while a check that worked but found
    // no change is an empty value and answers null.
    SABLEMOOR_TRY(auto change, b.check_file_changed_on_disk());
    if (!change) return command_layer::Json(nullptr);
    // A change is an ordinary answer, a message to show, and not an error reply.
    return command_layer::Json(fmt::format(
        "The file on disk has changed since it was opened (was {} bytes, now {} bytes). Re-open it to see the "
        "current contents.",
        change->size_at_open, change->size_now));
  });
}

command_layer::Reply close_file(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(std::string id, args.required<std::string>("fileId"));
  // The lock lives to the end of the function, so the buffer is taken out and let go while it is
  // held. If locking fails, nothing is removed.
  auto lock = ctx.state.get<SessionRegistry>().lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  (*lock)->remove(id).reset();
  // The answer is null whatever remove handed back.
  return command_layer::Json(nullptr);
}

}  // namespace

void register_line_commands(command_layer::CommandRegistry& registry) {
  // The strings are the names callers use; renaming a handler function does not change them.
  registry.add("get_lines", command_layer::Mode::Sync, get_lines);
  registry.add("read_lines_direct", command_layer::Mode::Sync, read_lines_direct);
  registry.add("get_lines_with_meta", command_layer::Mode::Sync, get_lines_with_meta);
  registry.add("get_file_range_text", command_layer::Mode::Sync, get_file_range_text);
  registry.add("get_line_lengths", command_layer::Mode::Sync, get_line_lengths);
  registry.add("get_file_metadata", command_layer::Mode::Sync, get_file_metadata);
  registry.add("check_file_changed", command_layer::Mode::Sync, check_file_changed);
  registry.add("close_file", command_layer::Mode::Sync, close_file);
}

}  // namespace commands::file_commands
