// The rows of an export held in memory, rendered on all cores: the view
// rows the export takes cut into ranges, each range rendered by a thread of
// its own into text blocks of its own, which are then joined to the
// answer's blocks in order without a copy; or, for an answer that sends
// the text as a JSON string, escaped as it is rendered into a piece of its
// own per range.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/text_blocks.hpp"

namespace regex_analysis::tables {

// The storage positions of the rows an export takes, by index: every view
// row, or the view rows that `picks` name in the order given. An index
// that names no row (a pick past the view, a position past the rows) is
// skipped. Without an order the view is the rows in storage order.
class ExportPositions {
 public:
  static constexpr std::uint64_t kSkip = ~std::uint64_t{0};
  ExportPositions(const model::ViewOrder* order, const std::vector<std::uint64_t>* picks, std::uint64_t rows)
      : order_(order), picks_(picks), rows_(rows), length_(order ? order->size() : rows) {}
  std::uint64_t count() const { return picks_ ? picks_->size() : length_; }
  std::uint64_t at(std::uint64_t k) const {
    const std::uint64_t i = picks_ ? (*picks_)[k] : k;
    if (i >= length_) return kSkip;
    const std::uint64_t p = order_ ? (*order_)[i] : i;
    return p < rows_ ? p : kSkip;
  }

 private:
  const model::ViewOrder* order_;
  const std::vector<std::uint64_t>* picks_;
  std::uint64_t rows_, length_;
};

// What one range renders into; `first` tells whether no row of the export
// comes before the range's rows (the renderer clears it as it writes one).
// Given `escaped`, the plain text is escaped onto it as it is rendered.
struct ExportPart {
  static constexpr std::size_t kBlock = std::size_t{256} << 10;
  static constexpr std::size_t kEscapedBlock = std::size_t{32} << 10;
  ExportPart() = default;
  explicit ExportPart(std::string& escaped) : plain(kEscapedBlock, escaped) {}
  TextBlocks plain{kBlock}, html{kBlock};
  bool first = true;
};

using PartRenderer = std::function<void(const ExportPositions&, RowRange, ExportPart&)>;

// Renders the indexes `span` of `positions` (all of them when the span is
// empty) range by range, ranges of at least `min_rows` (but for the only
// one), and appends what each range gave to `plain` and `html`, in order.
// `first` is whether no row was written to them before; answers whether
// that is still so.
bool render_in_parts(const ExportPositions& positions, bool first, TextBlocks& plain, TextBlocks& html,
                     const PartRenderer& render, RowRange span = {}, std::uint64_t min_rows = min_range_rows());

// Renders the indexes `span` of `positions` as `render_in_parts` does, for
// a renderer that writes plain text alone, each range's text escaped as
// the body of a JSON string as it is rendered: the ranges' escaped texts,
// in order, each reserved for `bytes_per_row` escaped bytes a row and
// written into the room of a `spare` string where one is left. `first` is
// whether no row was written before, and is left so.
std::vector<std::string> render_escaped_in_parts(const ExportPositions& positions, bool& first,
                                                 const PartRenderer& render, RowRange span, std::uint64_t min_rows,
                                                 double bytes_per_row = 0, std::vector<std::string>* spare = nullptr);

}  // namespace regex_analysis::tables
