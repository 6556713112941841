// Reads spilled rows back: a whole JSON-lines file of records, or the
// records at given storage positions through the offset index.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/result_line.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::spill {

// A rows file opened for reading ("Cannot open {}: {}"); what was opened
// stays readable when the file is removed meanwhile.
std::expected<util::UniqueFd, std::string> open_rows(const std::filesystem::path& path);

// Calls `visit` with every record of an opened rows file in file order,
// reading it in blocks, until `visit` answers false. Errors as `load_fully`.
using RowVisitor = std::function<bool(model::ResultLine&&)>;
std::expected<void, std::string> for_each_row(util::UniqueFd fd, const RowVisitor& visit);

// The same below the parsing: `visit` gets the trimmed text of every
// non-blank line and its zero-based line number, and answers whether to go
// on (or an error, which ends the read with it). Read errors as `load_fully`.
using RecordTextVisitor = std::function<std::expected<bool, std::string>(std::string_view, std::uint64_t)>;
std::expected<void, std::string> for_each_record_text(util::UniqueFd fd, const RecordTextVisitor& visit);

// The records of `for_each_row` a page at a time: blocks of about
// `block_bytes` are parsed on a few threads ahead of `visit` (a bounded
// number of them), which gets each block's records in file order and
// answers whether to go on. The rows before a failing line are handed on
// first; errors as `for_each_row`.
using PageVisitor = std::function<bool(std::vector<model::ResultLine>&&)>;
inline constexpr std::size_t kPageBlockBytes = 262'144;
std::expected<void, std::string> for_each_page(util::UniqueFd fd, const PageVisitor& visit,
                                               std::size_t block_bytes = kPageBlockBytes);

// The text of the record on line `line_no` (its line without the line
// feed): a carriage return at its end and white space around it go; empty
// for a blank line; "Read error (line {}): …" for bytes that are not UTF-8.
std::expected<std::string_view, std::string> record_body(std::string_view line, std::uint64_t line_no);
// The record of that text, or "JSON parse (line {}): {}".
std::expected<model::ResultLine, std::string> parse_record(std::string_view text, std::uint64_t line_no);

// Every record in file order; blank lines are skipped. Errors name the
// zero-based line: "Read error (line {}): {}", "JSON parse (line {}): {}".
std::expected<std::vector<model::ResultLine>, std::string> load_fully(
    const std::filesystem::path& path);

// The records at `positions`, in that order (duplicates allowed). Any
// failure fails the whole call.
std::expected<std::vector<model::ResultLine>, std::string> read_rows(
    const std::filesystem::path& rows_file, const std::filesystem::path& index_file,
    const std::vector<std::uint64_t>& positions);

}  // namespace regex_analysis::spill
