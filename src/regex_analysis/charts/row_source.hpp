// The rows a chart reads, walked once in view order and thinned to the
// sample limit while walking: a list in memory, a node's in-memory rows in
// its table-view order, or a spilled node's rows read from disk in pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/disk_results.hpp"
#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::tables {
struct TextColumn;
}

namespace regex_analysis::charts {

using RowVisitor = std::function<void(const model::ResultLine&)>;

// A node's rows held in memory as a source reads them: the store, and the
// view order that maps view positions to storage positions (none: storage
// order).
struct HeldRows {
  const model::NodeRows* rows = nullptr;
  const model::ViewOrder* order = nullptr;
  std::uint64_t size() const { return order ? order->size() : rows->size(); }
};

class RowSource {
 public:
  virtual ~RowSource() = default;
  // Number of rows before thinning.
  virtual std::uint64_t size() const = 0;
  // Calls `visit` for every row kept by thinning to `sampleLimit` (0: all),
  // in view order. False when the rows could not be read; rows visited
  // before the failure are then to be disregarded.
  virtual bool for_each(std::uint64_t sampleLimit, const RowVisitor& visit) const = 0;
  // After a `for_each` that answered false: why (the spill store's text).
  virtual std::string read_error() const { return {}; }
  // Whether `for_range` can read the sampled rows, from several threads at
  // once (rows in memory); other sources are only walked.
  virtual bool random_access() const { return false; }
  // Calls `visit` for the sampled rows [from, to) (positions among the rows
  // kept by thinning to `sampleLimit`), in order; safe to call from several
  // threads at once. Only where `random_access`.
  virtual void for_range(std::uint64_t /*sampleLimit*/, std::uint64_t /*from*/, std::uint64_t /*to*/,
                         const RowVisitor& /*visit*/) const {}
  // The store and order of rows held in memory, for the aggregations that
  // work over the store's columns; none for other sources.
  virtual std::optional<HeldRows> held() const { return std::nullopt; }
  // The cells `reference` reads of every row, as codes into their distinct
  // texts by storage position (the sampled row i being at
  // `graph_sample_position(size(), limit, i)`), for sources that hold them;
  // null for others.
  virtual const tables::TextColumn* coded_cells(std::string_view /*reference*/) const { return nullptr; }
};

// A list of rows, in list order.
class VectorRowSource final : public RowSource {
 public:
  explicit VectorRowSource(const std::vector<model::ResultLine>& rows) : rows_(rows) {}
  std::uint64_t size() const override { return rows_.size(); }
  bool for_each(std::uint64_t sampleLimit, const RowVisitor& visit) const override;
  bool random_access() const override { return true; }
  void for_range(std::uint64_t sampleLimit, std::uint64_t from, std::uint64_t to,
                 const RowVisitor& visit) const override;

 private:
  const std::vector<model::ResultLine>& rows_;
};

// A node's rows as its child searches read them: in-memory rows in the
// table-view order (filters and sort applied), or spilled rows in the spill
// handle's view order (file order when it has none), read in pages.
std::unique_ptr<RowSource> node_row_source(const model::RegexNode& node);

// Rows per page read from a spill file through its index (a view order).
inline constexpr std::uint64_t kSpillPageRows = 4096;

}  // namespace regex_analysis::charts
