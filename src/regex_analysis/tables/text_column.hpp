// The texts of one column of a node's rows in memory, read once on all
// cores and kept with the rows: each cell as a code into the column's
// distinct texts (numbered in order of first appearance), for the value
// filters and the distinct values. A column of very many distinct texts
// is not coded and those callers read the rows instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/tables/row_parts.hpp"

namespace regex_analysis::tables {

// Distinct texts past which a column is not coded.
inline constexpr std::size_t kMaxCodedTexts = std::size_t{1} << 16;

struct TextColumn {
  std::uint64_t rows = 0;
  bool coded = false;
  std::vector<std::uint32_t> codes;  // by storage position
  std::vector<std::string> texts;    // by code
  std::vector<std::uint32_t> by_text;  // the codes in ascending byte order of their texts

  std::optional<std::uint32_t> code_of(std::string_view text) const;
};

// A column's codes made from its cells as parts of the rows hand them over,
// each part on its own thread: the parts are consecutive ranges of
// positions, in order, and each hands its cells in position order.
class TextColumnBuilder {
 public:
  // Past `max_texts` distinct texts the column is not coded.
  TextColumnBuilder(std::uint64_t rows, std::size_t parts, std::size_t max_texts = kMaxCodedTexts);
  ~TextColumnBuilder();
  // The cell at `position`; false once the part met more texts than are coded.
  bool add(std::size_t part, std::uint64_t position, std::string_view text);
  // The column, its parts being the `ranges` of positions they handed over.
  std::shared_ptr<const TextColumn> finish(const std::vector<RowRange>& ranges);

 private:
  struct Part;
  std::shared_ptr<TextColumn> out_;
  std::vector<std::unique_ptr<Part>> parts_;
  std::size_t max_texts_;
};

// The column of `capture_ref`, built on first use and kept with `rows`.
std::shared_ptr<const TextColumn> text_column(const model::NodeRows& rows, std::string_view capture_ref);

// The column when it is built already, else null.
std::shared_ptr<const TextColumn> held_text_column(const model::NodeRows& rows, std::string_view capture_ref);

// Whether the first rows' cells of `capture_ref` are few enough different
// texts for the column to be worth coding, for callers that can do without
// its codes.
bool looks_few_texts(const model::NodeRows& rows, std::string_view capture_ref);

// Reads the cell at a storage position; its answer stays valid until the
// next call. One is made for each range of rows, used by one thread.
using CellTextReader = std::function<std::string_view(std::uint64_t)>;
// The column of `rows` cells, each read by a reader `make_reader` makes,
// built on all cores (for cells read by another rule than a table's).
std::shared_ptr<const TextColumn> code_cells(std::uint64_t rows, const std::function<CellTextReader()>& make_reader);

// The positions, ascending, whose cell in each column has its code's flag
// set (one flag per code of that column), found on all cores.
struct CodeMask {
  const TextColumn* column = nullptr;
  std::vector<std::uint8_t> allowed;  // by code
};
std::vector<std::uint64_t> positions_passing(const std::vector<CodeMask>& masks, std::uint64_t rows);

}  // namespace regex_analysis::tables
