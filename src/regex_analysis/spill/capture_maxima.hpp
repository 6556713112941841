// Per capture key, the longest value (in Unicode characters) a node's rows
// give it, folded one row at a time while the rows are made or written; the
// interface sizes table columns by it. Values are copied only when they win.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::spill {

class CaptureMaxima {
 public:
  CaptureMaxima() = default;
  CaptureMaxima(CaptureMaxima&&) = default;
  CaptureMaxima& operator=(CaptureMaxima&&) = default;
  // A copy looks its keys up afresh (the remembered entries are the other's).
  CaptureMaxima(const CaptureMaxima& o) : numbered_(o.numbered_), scoped_(o.scoped_) {}
  CaptureMaxima& operator=(const CaptureMaxima& o) {
    if (this != &o) *this = CaptureMaxima(o);
    return *this;
  }
  // A row with scoped captures offers those under their keys; otherwise its
  // numbered captures, capture 0 read as the display text when left empty.
  // Empty values never count; on equal lengths the earlier value stays.
  void fold(const model::ResultLine& row);
  // Folds in what `later` saw, as if its rows had come after these.
  void merge(CaptureMaxima&& later);
  // The same, copying what wins: `later` keeps its memory.
  void merge(const CaptureMaxima& later);
  // Nothing seen; the keys and the room of their values stay for the next
  // rows.
  void reset();
  std::map<std::string, std::string> take();

 private:
  struct Best {
    bool set = false;
    std::size_t chars = 0;
    std::string text;
  };
  void offer(Best& b, const std::string& value);
  static void take_longer(Best& b, Best&& later);
  static void take_longer(Best& b, const Best& later);
  std::vector<Best> numbered_;
  std::map<std::string, Best, std::less<>> scoped_;
  // The entries of the keys of the last rows with scoped captures, by
  // position (null: none yet).
  std::vector<std::pair<const std::string, Best>*> last_keys_;
};

}  // namespace regex_analysis::spill
