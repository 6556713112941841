// `index_cache_stats` and `clear_index_cache`: the line-index cache folder's
// statistics, and removing every sidecar in it.
#include "commands/log_file_commands.hpp"
#include "file_model/index_cache.hpp"

namespace commands::file_commands {

namespace {

command_layer::Reply index_cache_stats(const command_layer::Args&, command_layer::CommandContext&) {
  // An error from the cache layer becomes the reply; only a good result is turned into JSON.
  SABLEMOOR_TRY(auto stats, file_model::index_cache::index_cache_stats());
  return file_model::index_cache::to_json(stats);
}

// Answers the count as a bare JSON number, not wrapped in an object.
command_layer::Reply clear_index_cache(const command_layer::Args&, command_layer::CommandContext&) {
  SABLEMOOR_TRY(std::uint64_t removed, file_model::index_cache::clear_index_cache());
  return command_layer::Json(removed);
}

}  // namespace

// Both handlers leave their parameters unnamed, so arguments sent along are ignored.
void register_index_cache_commands(command_layer::CommandRegistry& registry) {
  registry.add("index_cache_stats", command_layer::Mode::Sync, index_cache_stats);
  registry.add("clear_index_cache", command_layer::Mode::Sync, clear_index_cache);
}

}  // namespace commands::file_commands
