// An observer a spill writer shows the rows it writes: each page's rows as
// their records are made, on the page's own thread, and what it made of the
// page once the page's records are written, in storage order, so that what
// is derived from the rows is made while they are spilled, not read back.
#pragma once

#include <cstdint>
#include <memory>

#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::spill {

// What an observer makes of one page of rows.
class TapPage {
 public:
  virtual ~TapPage() = default;
  // The page's next row, on the page's thread; the row may be gone or
  // changed after the call (a copy is made of what is kept).
  virtual void add(const model::ResultLine& row) = 0;
};

class RowsTap {
 public:
  virtual ~RowsTap() = default;
  // A page of `rows` rows about to be made into records, on its thread.
  virtual std::unique_ptr<TapPage> page(std::size_t rows) = 0;
  // The page, once its records were written: on the writer's own thread,
  // pages in storage order.
  virtual void written(std::unique_ptr<TapPage> page) = 0;
  // Records were written, on the same thread and in the same order, whose
  // rows the observer was never shown.
  virtual void unknown(std::uint64_t rows) = 0;
  // What it made of all the rows, once the spill succeeded; asked once.
  virtual std::shared_ptr<const void> result() = 0;
};

}  // namespace regex_analysis::spill
