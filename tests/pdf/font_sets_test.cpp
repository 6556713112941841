// The font sets that PDF documents borrow: a set serves one document at a
// time and then the next document of the same faces, so that report after
// report the heap stays where it was.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include <fmt/format.h>

#include "pdf/font_sets.hpp"
#include "pdf/fonts.hpp"
#include "pdf/report_pdf_output.hpp"
#include "pdf_tools.hpp"

// jemalloc's control call, when the program is linked with it.
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_size, void* new_value,
                       std::size_t new_size) __attribute__((weak));

namespace {

// The bytes the heap has handed out and not had back.
std::size_t allocated_bytes() {
  if (mallctl) {
    std::uint64_t epoch = 1;
    std::size_t size = sizeof epoch;
    mallctl("epoch", &epoch, &size, &epoch, sizeof epoch);
    std::size_t allocated = 0;
    size = sizeof allocated;
    mallctl("stats.allocated", &allocated, &size, nullptr, 0);
    return allocated;
  }
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

pdf_builder::FontFamily bundled_family() {
  auto family = pdf_builder::find_font({}, pdf_test::bundled_fonts());
  EXPECT_TRUE(family.has_value()) << family.error();
  return *family;
}

}  // namespace

// Report after report through the renderer the composition makes, the heap
// holds what it held after the first fifty (it grew by a third of a MiB a
// report while each document registered its faces anew).
TEST(FontSets, ThreeHundredPdfReportsKeepTheHeapOfFifty) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator holds freed blocks in its quarantine";
#endif
  auto resources = std::make_shared<pdf_builder::ResourceFolder>();
  resources->record(*pdf_test::bundled_fonts());
  const pdf::ReportPdfOutput output(resources, std::make_shared<pdf_builder::FontSets>());
  std::size_t after_fifty = 0;
  for (int i = 1; i <= 300; ++i) {
    auto made = output.page_pdf(fmt::format("<html><body><h2>Report {}</h2><p>Errors: {}</p></body></html>", i, i % 7));
    ASSERT_TRUE(made.has_value()) << made.error();
    if (i == 50) after_fifty = allocated_bytes();
  }
  const std::size_t after_300 = allocated_bytes();
  EXPECT_LT(after_300, after_fifty + (4u << 20))
      << "allocated after 50 reports " << after_fifty << ", after 300 " << after_300;
}

// A set is lent to one document at a time: one that is free serves the next
// document of the same files; documents at once get sets of their own, and
// other files get another set.
TEST(FontSets, AFreeSetServesTheNextDocumentOfTheSameFaces) {
  auto sets = std::make_shared<pdf_builder::FontSets>();
  const pdf_builder::FontFamily family = bundled_family();
  const pdf_builder::FontSet* first = sets->lend(family).get();
  EXPECT_EQ(sets->lend(family).get(), first) << "a free set is lent again";
  {
    auto a = sets->lend(family);
    auto b = sets->lend(family);
    EXPECT_NE(a.get(), b.get()) << "two documents at once share no set";
    EXPECT_TRUE(a.get() == first || b.get() == first);
  }
  pdf_builder::FontFamily other = family;
  other.bold.reset();
  EXPECT_NE(sets->lend(other).get(), first) << "other files, another set";
  EXPECT_EQ(sets->lend(family).get(), first);
}
