// The font sets of PDF documents, made once and lent to one document at a
// time. Registering a document's faces with the script fallbacks costs tens
// of milliseconds and memory that fontconfig keeps for good, so a set goes
// back to the idle sets when its document is done and serves the next
// document of the same faces. The composition makes one `FontSets` and
// hands it to every PDF road; there are never more sets of one family than
// documents rendered at once.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pdf/fonts.hpp"
#include "pdf/layout.hpp"

namespace pdf_builder {

class FontSets : public std::enable_shared_from_this<FontSets> {
 public:
  // A set of `family` (with the script fallbacks), the caller's alone until
  // it lets go of it: an idle set of the same files when there is one,
  // else a new one. Made with std::make_shared, sets go back to the idle
  // ones; otherwise each is dropped with its document.
  std::shared_ptr<const FontSet> lend(const FontFamily& family);

  // The script fallback faces (see find_script_fallback_fonts), looked up
  // on first use.
  const std::vector<LoadedFont>& fallbacks();

  // At most this many idle sets are kept (documents of many different
  // custom fonts); the one idle longest goes first.
  static constexpr std::size_t kIdleCap = 16;

 private:
  struct Idle {
    std::string key;
    std::unique_ptr<FontSet> set;
  };
  void give_back(std::string key, std::unique_ptr<FontSet> set) noexcept;

  std::once_flag fallbacks_once_;
  std::vector<LoadedFont> fallbacks_;
  std::mutex mutex_;
  std::vector<Idle> idle_;  // oldest first
};

}  // namespace pdf_builder
