// Checks on written PDF files with poppler-utils and qpdf: the text, the
// page sizes, the fonts and the file structure, and a folder of its own for
// each test's files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "pdf/font_sets.hpp"

namespace pdf_test {

// The resource folder of the test programs, whose "fonts" the build fills.
inline std::optional<std::filesystem::path> bundled_fonts() {
  return std::filesystem::path(SABLEMOOR_BINARY).parent_path();
}

// The font sets the tests' documents borrow from, one for the test program
// as the composition makes one for the application.
inline pdf_builder::FontSets& font_sets() {
  static const auto sets = std::make_shared<pdf_builder::FontSets>();
  return *sets;
}

struct ToolResult {
  int status = -1;
  std::string output;
};

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

inline ToolResult run(const std::string& command) {
  ToolResult r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "sablemoor-pdf-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

inline std::string pdftotext(const std::filesystem::path& p, bool layout = false) {
  return run("pdftotext " + std::string(layout ? "-layout " : "") + shell_quote(p.string()) + " -").output;
}

inline std::string pdfinfo(const std::filesystem::path& p) { return run("pdfinfo " + shell_quote(p.string())).output; }

inline int page_count(const std::filesystem::path& p) {
  std::string info = pdfinfo(p);
  auto at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::stoi(info.substr(at + 6));
}

// The lines of pdffonts after its two heading lines.
inline std::vector<std::string> font_lines(const std::filesystem::path& p) {
  std::string out = run("pdffonts " + shell_quote(p.string())).output;
  std::vector<std::string> lines;
  std::size_t pos = 0;
  int n = 0;
  while (pos < out.size()) {
    auto nl = out.find('\n', pos);
    std::string line = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (n++ >= 2 && !line.empty()) lines.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return lines;
}

// The box of the first word `word` in the file, in points (pdftotext -bbox).
struct WordBox {
  double x_min = -1, y_min = -1, x_max = -1, y_max = -1;
  double height() const { return y_max - y_min; }
};

inline WordBox word_box(const std::filesystem::path& p, const std::string& word) {
  std::string box = run("pdftotext -bbox " + shell_quote(p.string()) + " -").output;
  WordBox b;
  auto at = box.find(">" + word + "<");
  if (at == std::string::npos) return b;
  auto start = box.rfind("<word", at);
  auto read = [&](const char* key) {
    auto k = box.find(std::string(key) + "=\"", start);
    return std::stod(box.substr(k + std::string(key).size() + 2));
  };
  b.x_min = read("xMin");
  b.y_min = read("yMin");
  b.x_max = read("xMax");
  b.y_max = read("yMax");
  return b;
}

inline ToolResult qpdf_check(const std::filesystem::path& p) {
  return run("qpdf --check " + shell_quote(p.string()));
}

}  // namespace pdf_test
