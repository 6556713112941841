/*
 * Takes the stamp from one `stat` call and folds the time into nanoseconds: 2 s and 5 ns give
 * 2000000005.
 */
#include "regex_analysis/spill/rows_stamp.hpp"

#include <sys/stat.h>

namespace regex_analysis::spill {

std::optional<RowsStamp> rows_stamp(const model::DiskResults& spill) {
  struct stat st {};
  if (::stat(spill.rows_file.c_str(), &st) != 0) return std::nullopt;
  return RowsStamp{static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace regex_analysis::spill
