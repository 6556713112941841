// Times opening a log through the `open_file` command, in one phase per
// process so that each phase's peak memory is its own:
//   bench_open first <log>   clears the index cache, opens (scan + sidecar)
//   bench_open cached <log>  opens again from the sidecar, then reads a page
//                            from the middle of the file
// Prints one line of key=value pairs.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_clock.hpp"
#include "command_layer/command_registry.hpp"
#include "commands/log_file_commands.hpp"
#include "file_model/buffer_manager.hpp"
#include "file_model/index_cache.hpp"
#include "file_model/line_indexes.hpp"
#include "file_model/session.hpp"

namespace {

using bench::ms_since;
using bench::peak_rss_kb;

class CountingSink : public command_layer::EventSink {
 public:
  int progress = 0;
  void emit(std::string_view name, const nlohmann::ordered_json&) override {
    if (name == "file://index-progress") ++progress;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s first|cached <log>\n", argv[0]);
    return 2;
  }
  const std::string phase = argv[1], log = argv[2];
  if (phase == "first") (void)file_model::index_cache::clear_index_cache();

  command_layer::SharedState state;
  CountingSink sink;
  auto files = std::make_shared<file_model::session::SessionRegistry>();
  state.put(files);
  command_layer::CommandRegistry registry(state, sink);
  commands::register_log_file_commands(registry);

  auto t0 = std::chrono::steady_clock::now();
  auto opened = registry.call("open_file", {{"path", log}});
  double open_ms = ms_since(t0);
  if (!opened) {
    std::fprintf(stderr, "open_file: %s\n", opened.error().c_str());
    return 1;
  }
  const std::string id = (*opened)["fileId"];
  const std::uint64_t lines = (*opened)["lineCount"];

  std::size_t index_bytes = 0;
  {
    auto lock = files->lock();
    auto* b = dynamic_cast<file_model::buffer_manager::BufferManager*>((*lock)->get(id));
    index_bytes = b->line_index().memory_bytes();
  }

  // The sidecar reaches the disk off the opening thread; its time is shown
  // apart (and the next phase needs it).
  auto t2 = std::chrono::steady_clock::now();
  state.share_or_make<file_model::line_indexes::LineIndexes>()->sidecars.wait_all();
  double sidecar_ms = ms_since(t2);

  double page_ms = 0;
  if (phase == "cached") {
    const std::uint64_t mid = lines / 2;
    auto t1 = std::chrono::steady_clock::now();
    auto page = registry.call("get_lines", {{"fileId", id}, {"start", mid}, {"end", mid + 100}});
    page_ms = ms_since(t1);
    if (!page || page->size() == 0) {
      std::fprintf(stderr, "get_lines failed\n");
      return 1;
    }
  }
  std::printf("phase=%s open_ms=%.1f lines=%llu index_bytes=%zu page_ms=%.2f sidecar_wait_ms=%.1f progress_events=%d peak_rss_kb=%ld\n",
              phase.c_str(), open_ms, static_cast<unsigned long long>(lines), index_bytes, page_ms, sidecar_ms, sink.progress,
              peak_rss_kb());
  return 0;
}
