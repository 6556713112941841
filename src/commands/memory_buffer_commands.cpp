// `open_memory_buffer` and `update_memory_buffer`: a text of at most 100 MiB
// held in memory as an open source, under a new id or an id given.
#include <fmt/format.h>

#include "commands/log_file_commands.hpp"
#include "file_model/file_id.hpp"
#include "file_model/in_memory_buffer_manager.hpp"
#include "file_model/session.hpp"

namespace commands::file_commands {

using file_model::in_memory_buffer_manager::InMemoryBufferManager;
using file_model::session::SessionRegistry;

namespace {

// Inclusive, and equal to kMemoryCap in guarded_file_commands.hpp but defined separately, so
// changing one leaves the other as it was.
constexpr std::uint64_t kMemoryBufferCap = 104'857'600;

// The shared end of both commands, which differ only in where the id comes from.
command_layer::Reply register_text(command_layer::CommandContext& ctx, std::string file_id, std::string label,
                         const std::string& content) {
  if (content.size() > kMemoryBufferCap)
    return std::unexpected(fmt::format("Memory buffer too large: {} bytes (cap {} bytes / 100 MiB).",
                                       content.size(), kMemoryBufferCap));
  // Built before the lock is taken, so a long text does not keep other commands waiting for the
  // registry.
  auto buffer = std::make_unique<InMemoryBufferManager>(
      InMemoryBufferManager::from_text(file_id, std::move(label), content));
  // Read now, because the buffer is moved into the registry below and the pointer is null
  // afterwards.
  auto meta = buffer->metadata();
  auto lock = ctx.state.get<SessionRegistry>().lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  (*lock)->register_buffer(file_id, std::move(buffer));
  return file_model::file_metadata::to_json(meta);
}

command_layer::Reply open_memory_buffer(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(std::string label, args.required<std::string>("sourceLabel"));
  SABLEMOOR_TRY(std::string content, args.required<std::string>("content"));
  // Each call draws a new id, so opening the same label and text twice gives two sources.
  return register_text(ctx, file_model::file_id::new_uuid_v4(), std::move(label), content);
}

command_layer::Reply update_memory_buffer(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(std::string id, args.required<std::string>("fileId"));
  SABLEMOOR_TRY(std::string label, args.required<std::string>("sourceLabel"));
  SABLEMOOR_TRY(std::string content, args.required<std::string>("content"));
  // The caller sends the whole text each time and a new buffer is built from it. Whether the id is
  // already open is not asked here.
  return register_text(ctx, std::move(id), std::move(label), content);
}

}  // namespace

void register_memory_buffer_commands(command_layer::CommandRegistry& registry) {
  registry.add("open_memory_buffer", command_layer::Mode::Sync, open_memory_buffer);
  registry.add("update_memory_buffer", command_layer::Mode::Sync, update_memory_buffer);
}

}  // namespace commands::file_commands
