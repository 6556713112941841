/*
 * Holds one PDF renderer under a mutex; callers take a shared_ptr copy, so a renderer in use
 * survives being replaced.
 */
#include "regex_analysis/reports/pdf_output.hpp"

#include <mutex>

namespace regex_analysis::reports {

namespace {

std::mutex g_lock;
std::shared_ptr<const PdfOutput> g_output;

}  // namespace

void set_pdf_output(std::shared_ptr<const PdfOutput> output) {
  std::lock_guard lock(g_lock);
  g_output = std::move(output);
}

std::shared_ptr<const PdfOutput> pdf_output() {
  std::lock_guard lock(g_lock);
  return g_output;
}

}  // namespace regex_analysis::reports
