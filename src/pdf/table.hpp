// A table of weighted columns with a frame around and between its cells,
// laid out row by row across pages; the header row is repeated at the top
// of every page the table continues on, and a row taller than a page is
// split between pages.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "pdf/layout.hpp"

namespace pdf_builder {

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
