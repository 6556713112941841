// `open_file`: indexes a log (or takes its cached index) off the command
// thread, reports progress, registers the new buffer under a fresh id and
// tells the interface that the file is ready.
#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "commands/log_file_commands.hpp"
#include "file_model/buffer_manager.hpp"
#include "file_model/file_id.hpp"
#include "file_model/session.hpp"

namespace commands::file_commands {

namespace fs = std::filesystem;
using file_model::buffer_manager::BufferManager;
using file_model::session::SessionRegistry;

namespace {

// The id goes out with each progress event, before the command has answered, so a listener can
// tell several opens apart.
command_layer::Json progress_payload(const std::string& file_id, const file_model::line_scan::Progress& p) {
  command_layer::Json j = command_layer::Json::object();  // keys in sorted order
  j["bytesProcessed"] = p.bytes_processed;
  j["bytesTotal"] = p.bytes_total;
  j["fileId"] = file_id;
  j["linesSoFar"] = p.lines_so_far;
  j["maxLineLengthSoFar"] = p.max_line_length_so_far;
  return j;
}

command_layer::Reply open_file(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(std::string path, args.required<std::string>("path"));
  // c_str() ends at the first null byte, so stat would look at a shorter path than the string
  // holds.
  if (path.find('\0') != std::string::npos) return std::unexpected(std::string("File path contains a null byte"));
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(fmt::format("File not found: {}", path));
  std::error_code ec;
  fs::path canon = fs::canonical(path, ec);
  // Failing to resolve the path is not fatal; it is then opened as given.
  if (ec) canon = path;
  const std::string file_id = file_model::file_id::new_uuid_v4();

  // Declared outside the try block so that the result outlives it; the optional spares a
  // placeholder value before open has run.
  std::optional<std::expected<BufferManager, std::string>> opened;
  try {
    opened.emplace(BufferManager::open(*ctx.state.share_or_make<file_model::line_indexes::LineIndexes>(), file_id, canon, [&](const file_model::line_scan::Progress& p) {
      // Without this inner catch, a failed progress event would leave the scan and be reported as
      // a failed index task.
      try {
        ctx.events.emit("file://index-progress", progress_payload(file_id, p));
      } catch (...) {
      }
    }));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Index task panicked: {}", e.what()));
  }
  if (!*opened) return std::unexpected(opened->error());
  auto buffer = std::make_unique<BufferManager>(std::move(**opened));
  const auto meta = buffer->metadata();

  {
    // Indexing is done by now, so the lock covers only the registration. The block ends before the
    // ready event goes out, so a listener that asks for lines at once is not held up by it.
    auto lock = ctx.state.get<SessionRegistry>().lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    (*lock)->register_buffer(file_id, std::move(buffer));
    // Sources opened earlier give up their pinned resources if they hold a descriptor; the new one
    // is left out and keeps its own.
    for (auto& [id, other] : (*lock)->buffers)
      if (id != file_id && other->holds_file_descriptor()) other->release_pinned_resources();
  }

  command_layer::Json ready = command_layer::Json::object();
  ready["fileId"] = meta.file_id;
  ready["fileSize"] = meta.file_size;
  ready["lineCount"] = meta.line_count;
  ready["maxLineLength"] = meta.max_line_length;
  // The file is registered already, so a failed event must not turn the open into an error; the
  // reply below carries the metadata anyway.
  try {
    ctx.events.emit("file://index-ready", ready);
  } catch (...) {
  }
  return file_model::file_metadata::to_json(meta);
}

}  // namespace

void register_open_file(command_layer::CommandRegistry& registry) {
  registry.add("open_file", command_layer::Mode::Quick, open_file);
}

}  // namespace commands::file_commands
