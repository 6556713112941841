// Branch workers open their buffers through the source itself: an indexed
// source of another kind runs its branches on the calling thread unless it
// opens worker buffers of its own, and either way gives the rows a run on
// the log file gives.
#include <atomic>

#include "parallel_fixture.hpp"

using namespace parallel_test;

namespace {

// A buffer over a log file that is no file buffer itself: every read goes
// to the file buffer it wraps, the line index too. With `workers` it opens
// a wrapped buffer of the same file for each branch worker.
class Wrapped final : public file_model::buffer_trait::TextBuffer {
 public:
  Wrapped(std::unique_ptr<TextBuffer> inner, bool workers) : inner_(std::move(inner)), workers_(workers) {}
  file_model::buffer_trait::FileMetadata metadata() const override { return inner_->metadata(); }
  std::vector<std::uint16_t> line_lengths() const override { return inner_->line_lengths(); }
  std::expected<file_model::buffer_trait::Lines, std::string> get_lines(std::uint64_t a, std::uint64_t b) override {
    return inner_->get_lines(a, b);
  }
  std::expected<file_model::buffer_trait::Lines, std::string> read_lines_direct(std::uint64_t a,
                                                                               std::uint64_t b) override {
    return inner_->read_lines_direct(a, b);
  }
  std::unique_ptr<file_model::source_reader::SourceReader> private_reader() const override {
    return inner_->private_reader();
  }
  std::optional<std::filesystem::path> file_on_disk() const override { return inner_->file_on_disk(); }
  const file_model::line_index::LineIndex* file_line_index() const override { return inner_->file_line_index(); }
  bool opens_worker_buffers() const override { return workers_; }
  std::expected<std::unique_ptr<TextBuffer>, std::string> open_worker_buffer() const override {
    if (!workers_) return nullptr;
    auto inner = inner_->open_worker_buffer();
    if (!inner) return std::unexpected(inner.error());
    opened_ += 1;
    return std::make_unique<Wrapped>(std::move(*inner), true);
  }
  mutable std::atomic<int> opened_{0};

 private:
  std::unique_ptr<TextBuffer> inner_;
  bool workers_;
};

RegexTree three_branches() {
  RegexTree t;
  for (int i = 0; i < 3; ++i) {
    const auto b = fmt::format("b{}", i);
    add(t, b, "root", fmt::format("svc=(\\w+) user=(u{})", i + 1), "$1 $2");
    add(t, b + "_c", b, "^(auth|db) ");
  }
  return t;
}

bool ran_in_parallel(const RunResult& r) {
  return std::any_of(r.progress.begin(), r.progress.end(),
                     [](const auto& l) { return l.ends_with(" branches in parallel"); });
}

}  // namespace

TEST(WorkerBuffers, AnIndexedSourceOfAnotherKindRunsAsItsBuffersAllow) {
  TempDir dir;
  auto file = file_model::buffer_manager::BufferManager::open(dir.indexes, "file-1",
                                                               dir.write("svc.log", service_log(400)));
  ASSERT_TRUE(file) << file.error();
  RegexTree want_tree = three_branches();
  const auto want = run(want_tree, *file, true, 3);
  ASSERT_TRUE(want.result && ran_in_parallel(want));
  const auto want_rows = snapshot(want_tree);
  ASSERT_FALSE(want_rows.at("b0_c").rows.empty());

  for (const bool workers : {false, true}) {
    auto inner = file->open_worker_buffer();
    ASSERT_TRUE(inner && *inner);
    Wrapped wrapped(std::move(*inner), workers);
    ASSERT_TRUE(wrapped.file_line_index() && wrapped.file_on_disk());
    RegexTree tree = three_branches();
    const auto got = run(tree, wrapped, true, 3);
    ASSERT_TRUE(got.result) << got.result.error();
    EXPECT_EQ(ran_in_parallel(got), workers);
    EXPECT_EQ(wrapped.opened_.load(), workers ? 3 : 0);
    EXPECT_TRUE(snapshot(tree) == want_rows) << "workers " << workers;
  }
}
