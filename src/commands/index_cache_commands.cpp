// `index_cache_stats` and `clear_index_cache`: the line-index cache folder's
// statistics, and removing every sidecar in it.
#include "commands/log_file_commands.hpp"
#include "file_model/index_cache.hpp"

namespace commands::file_commands {

namespace {

app::Reply index_cache_stats(const app::Args&, app::CommandContext&) {
  SABLEMOOR_TRY(auto stats, file_model::index_cache::index_cache_stats());
  return file_model::index_cache::to_json(stats);
}

app::Reply clear_index_cache(const app::Args&, app::CommandContext&) {
  SABLEMOOR_TRY(std::uint64_t removed, file_model::index_cache::clear_index_cache());
  return app::Json(removed);
}

}  // namespace

void register_index_cache_commands(app::CommandRegistry& registry) {
  registry.add("index_cache_stats", app::Mode::Sync, index_cache_stats);
  registry.add("clear_index_cache", app::Mode::Sync, clear_index_cache);
}

}  // namespace commands::file_commands
