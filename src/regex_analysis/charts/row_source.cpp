// Row sources of the charts: list, in-memory view order, spill pages.
#include "regex_analysis/charts/row_source.hpp"

#include <string>

#include "regex_analysis/charts/chart_values.hpp"
#include <fmt/format.h>

#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/table_view.hpp"

namespace regex_analysis::charts {

namespace {

// A node's rows in memory, in its view order or (without one) in storage order.
class MemoryViewSource final : public RowSource {
 public:
  // The rows are kept by reference, so the node must outlive this source; the view order is shared
  // and may be null.
  MemoryViewSource(const model::NodeRows& rows, std::shared_ptr<const model::ViewOrder> order)
      : rows_(rows), order_(std::move(order)) {}
  std::uint64_t size() const override { return order_ ? order_->size() : rows_.size(); }
  bool for_each(std::uint64_t sampleLimit, const RowVisitor& visit) const override {
    const std::uint64_t n = size();
    const std::uint64_t k = graph_sample_count(n, sampleLimit);
    model::RowReader read(rows_);
    for (std::uint64_t i = 0; i < k; ++i) {
      // Two mappings follow each other: sample index to view position, then view position to
      // storage position. Thinning therefore applies to the rows as the view shows them.
      const std::uint64_t at = graph_sample_position(n, sampleLimit, i);
      const std::uint64_t p = order_ ? (*order_)[at] : at;
      // An order entry past the end of the store is skipped, so fewer than k rows may be visited
      // and the walk still succeeds.
      if (p < rows_.size()) visit(read(p));
    }
    return true;
  }
  bool random_access() const override { return true; }
  // Both pointers are borrowed: the order lives only as long as something shares it, as this
  // source does.
  std::optional<HeldRows> held() const override { return HeldRows{&rows_, order_.get()}; }
  void for_range(std::uint64_t sampleLimit, std::uint64_t from, std::uint64_t to,
                 const RowVisitor& visit) const override {
    const std::uint64_t n = size();
    // Each call has a reader of its own, so threads working on different ranges share none. The
    // range is not clamped here; `to` must not exceed the sample count.
    model::RowReader read(rows_);
    for (std::uint64_t i = from; i < to; ++i) {
      const std::uint64_t at = graph_sample_position(n, sampleLimit, i);
      const std::uint64_t p = order_ ? (*order_)[at] : at;
      if (p < rows_.size()) visit(read(p));
    }
  }

 private:
  const model::NodeRows& rows_;
  std::shared_ptr<const model::ViewOrder> order_;
};

class SpillSource final : public RowSource {
 public:
  explicit SpillSource(const model::DiskResults& spill) : spill_(spill) {}
  std::uint64_t size() const override { return spill_.view_length(); }
  std::string read_error() const override { return error_; }
  bool for_each(std::uint64_t sampleLimit, const RowVisitor& visit) const override {
    // Without a view order the wanted rows lie in file order and one forward read serves. With
    // one, they may be anywhere and are fetched by position through the index file.
    if (!spill_.view_order) return sequential(sampleLimit, visit);
    const std::uint64_t n = size();
    const std::uint64_t k = graph_sample_count(n, sampleLimit);
    std::vector<std::uint64_t> page;
    page.reserve(kSpillPageRows);
    for (std::uint64_t i = 0; i < k;) {
      page.clear();
      // Collects the storage positions of one page, then reads them together, so at most one page
      // of rows is held. For k = 10000 the pages have 4096, 4096 and 1808 rows.
      for (; i < k && page.size() < kSpillPageRows; ++i) {
        page.push_back((*spill_.view_order)[graph_sample_position(n, sampleLimit, i)]);
      }
      auto rows = spill::read_rows(spill_.rows_file, spill_.index_file, page);
      // Rows of earlier pages have already been visited by now; the false answer tells the caller
      // to disregard them.
      if (!rows) return fail(rows.error());
      for (const auto& r : *rows) visit(r);
    }
    return true;
  }

 private:
  // File order: the rows file read front to back in large blocks, one
  // record per line; only the sampled records are parsed.
  bool sequential(std::uint64_t sampleLimit, const RowVisitor& visit) const {
    const std::uint64_t n = size();
    const std::uint64_t k = graph_sample_count(n, sampleLimit);
    // Nothing to visit is a success and leaves the file unopened. It also guarantees both readers
    // below at least one wanted row.
    if (k == 0) return true;
    auto fd = spill::open_rows(spill_.rows_file);
    if (!fd) return fail(fd.error());
    // When thinning drops nothing, every record has to be parsed, which is worth doing in pages;
    // otherwise most of the work is skipping.
    if (k == n) return every_row(std::move(*fd), sampleLimit, visit);
    return sampled(std::move(*fd), sampleLimit, visit);
  }

  bool sampled(util::UniqueFd fd, std::uint64_t sampleLimit, const RowVisitor& visit) const {
    const std::uint64_t n = size();
    const std::uint64_t k = graph_sample_count(n, sampleLimit);
    std::uint64_t record = 0, i = 0, want = graph_sample_position(n, sampleLimit, 0);
    auto read = spill::for_each_record_text(
        std::move(fd), [&](std::string_view text, std::uint64_t) -> std::expected<bool, std::string> {
          // Records are counted from 0 and passed over unparsed until the wanted one comes up. The
          // file is read forward only, so the sample positions must ascend. With positions 0 and 5
          // wanted, records 1 to 4 are skipped.
          if (record++ != want) return true;
          auto row = model::read_result_line(text);
          if (!row) return std::unexpected(row.error());
          visit(*row);
          // The next position is computed only while a sample is left. After the last one the
          // false answer ends the read, so the rest of the file is not looked at.
          if (++i < k) want = graph_sample_position(n, sampleLimit, i);
          return i < k;
        });
    if (!read) return fail(read.error());
    if (i < k) return fail(fmt::format("Read error (line {}): the rows file ends before row {}", record, want));
    return true;
  }

  // Every row in file order, parsed a page at a time on a few threads ahead
  // of `visit`.
  bool every_row(util::UniqueFd fd, std::uint64_t sampleLimit, const RowVisitor& visit) const {
    const std::uint64_t n = size();
    std::uint64_t i = 0;
    auto read = spill::for_each_page(std::move(fd), [&](std::vector<model::ResultLine>&& rows) {
      for (const auto& r : rows) {
        visit(r);
        // Stops at the n-th row, so records beyond the view length are not visited.
        if (++i == n) return false;
      }
      return true;
    });
    // Both conditions are needed: a file that is too short can read without an error and still
    // leave i below n.
    if (read && i == n) return true;
    // A file that fails is read again the sampling way, which words the
    // failure as a chart of these rows always did.
    auto again = spill::open_rows(spill_.rows_file);
    if (!again) return fail(again.error());
    // The rows read before the failure have already gone to `visit`, so this second pass is given
    // a visitor that ignores them and none is charted twice.
    return sampled(std::move(*again), sampleLimit, visit_nothing);
  }

  static void visit_nothing(const model::ResultLine&) {}

  // Returns false so that a reader can store the text and give up in one statement. A later
  // failure replaces the text.
  bool fail(std::string error) const {
    error_ = std::move(error);
    return false;
  }

  const model::DiskResults& spill_;
  mutable std::string error_;
};

// Rows copied out of a node whose rows live elsewhere (a history file).
class OwningSource final : public RowSource {
 public:
  // view_ refers to the member rows_, not to the parameter, which has been moved from.
  explicit OwningSource(std::vector<model::ResultLine> rows) : rows_(std::move(rows)), view_(rows_) {}
  std::uint64_t size() const override { return view_.size(); }
  bool for_each(std::uint64_t sampleLimit, const RowVisitor& visit) const override {
    return view_.for_each(sampleLimit, visit);
  }
  bool random_access() const override { return true; }
  void for_range(std::uint64_t sampleLimit, std::uint64_t from, std::uint64_t to,
                 const RowVisitor& visit) const override {
    view_.for_range(sampleLimit, from, to, visit);
  }

 private:
  // Must stay declared before view_, which is bound to it during construction.
  std::vector<model::ResultLine> rows_;
  VectorRowSource view_;
};

}  // namespace

bool VectorRowSource::for_each(std::uint64_t sampleLimit, const RowVisitor& visit) const {
  const std::uint64_t n = rows_.size();
  const std::uint64_t k = graph_sample_count(n, sampleLimit);
  for (std::uint64_t i = 0; i < k; ++i) visit(rows_[graph_sample_position(n, sampleLimit, i)]);
  return true;
}

void VectorRowSource::for_range(std::uint64_t sampleLimit, std::uint64_t from, std::uint64_t to,
                                const RowVisitor& visit) const {
  const std::uint64_t n = rows_.size();
  // Reads only the const list and keeps no state, so several threads may run it at once.
  for (std::uint64_t i = from; i < to; ++i) visit(rows_[graph_sample_position(n, sampleLimit, i)]);
}

std::unique_ptr<RowSource> node_row_source(const model::RegexNode& node) {
  // Tested before the spill and the view, because a history node's rows are copied out of its file
  // and the source then owns them. The sources returned below refer to the node instead, which
  // must outlive them.
  if (node.nodeKind == model::NodeKind::llmHistory) {
    return std::make_unique<OwningSource>(tables::parent_results_for_child_search(node));
  }
  if (node.spill) return std::make_unique<SpillSource>(*node.spill);
  // Only a table view reorders or filters rows held in memory; any other
  // view shows them in storage order, which needs no order list.
  if (node.resultView != model::NodeResultView::table || !node.tableConfig) {
    return std::make_unique<MemoryViewSource>(node.rows(), nullptr);
  }
  // The order is worked out once, here, so every walk of this source sees the same filters and
  // sort.
  return std::make_unique<MemoryViewSource>(node.rows(), tables::table_view_order(node));
}

}  // namespace regex_analysis::charts
