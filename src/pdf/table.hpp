// A table of weighted columns with a frame around and between its cells,
// laid out row by row across pages; the header row is repeated at the top
// of every page the table continues on, and a row taller than a page is
// split between pages. Columns share the width in proportion to their
// weights, none narrower than its cells need; a table with more columns
// than the width holds so is refused before any cell is laid out.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "pdf/layout.hpp"

namespace pdf_builder {

// The narrowest column a table lays out: a cell's padding of 1 mm on each
// side and 1 mm of text. A narrower column would lay its cells' text out
// wider than itself, over the columns beside it.
inline constexpr double kNarrowestColumnMm = 3.0;

// The widths of columns of these weights (each at least 0; all 0: equal)
// sharing `width` mm: in proportion to the weights, except that a column
// that would be narrower than kNarrowestColumnMm gets that much and the
// others share the rest in proportion. The caller makes sure that the
// width holds every column at that width.
std::vector<double> share_column_widths(const std::vector<double>& weights, double width);

class Table : public Element {
 public:
  using Cells = std::vector<std::unique_ptr<Element>>;
  // `make_header` builds the header cells afresh for each page; `make_row`
  // builds the cells of body row i when it is laid out, so that only one
  // row's cells live at a time.
  Table(std::vector<double> weights, std::function<Cells()> make_header, std::size_t row_count,
        std::function<Cells(std::size_t)> make_row);

  RenderOutcome render(LayoutContext& ctx, const Area& area) override;
  double measure(LayoutContext& ctx, double width_mm) override;

 private:
  std::vector<double> column_widths(double width) const;
  double row_height(LayoutContext& ctx, Cells& cells, const std::vector<double>& widths) const;
  void frame(LayoutContext& ctx, double x, double y, const std::vector<double>& widths, double h) const;

  std::vector<double> weights_;
  std::function<Cells()> make_header_;
  std::size_t row_count_;
  std::function<Cells(std::size_t)> make_row_;
  std::size_t next_row_ = 0;
  Cells pending_;  // the cells of row next_row_ once built (kept when split)
  bool pending_split_ = false;
};

}  // namespace pdf_builder
