// The TrueType fonts of PDF output: reading and checking one font file, the
// resource folder that holds the bundled fonts, the lookup that picks the
// regular and bold faces for a PDF, and the system faces that other scripts
// fall back to.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pdf/pdf_config.hpp"

namespace pdf_builder {

// A parsed TrueType file, ready to be registered for embedding.
struct LoadedFont {
  std::filesystem::path path;
  std::string family;  // the family name the file declares
};

// The four faces: italic is the regular font, bold italic the bold face,
// and without a bold file the regular font serves as bold.
struct FontFamily {
  LoadedFont regular;
  std::optional<LoadedFont> bold;
  // With a custom font: the bundled regular face, for the characters the
  // custom font has no glyph for (digits and Latin in many CJK fonts).
  std::optional<LoadedFont> fallback;
};

std::expected<LoadedFont, std::string> load_font(const std::filesystem::path& path);

// Largest font file read: 64 MiB. Only a regular file is read, so that a
// FIFO or a device named as a font is refused at once.
inline constexpr std::size_t kFontFileCap = 64u << 20;

// The bytes of a font file, or "Could not read font file: {why}".
std::expected<std::string, std::string> read_font_file(const std::filesystem::path& path);

// The system faces that cover the scripts and symbols the document's faces
// lack (Arabic and other alphabets, Chinese, Japanese, Korean, emoji, then
// one Noto face per script: Thai, Devanagari, Bengali, Tamil, Ethiopic and
// the rest), in the order they are tried; those not installed are left
// out. Each call looks them up afresh (FontSets keeps the answer).
std::vector<LoadedFont> find_script_fallback_fonts();

// Success, or a text for the user saying why the file is no embeddable
// TrueType font.
std::expected<void, std::string> validate_font_file(const std::filesystem::path& path);

// The same check on bytes already read from `path` (whose name gives the
// extension the texts mention).
std::expected<void, std::string> validate_font_bytes(const std::string& bytes, const std::filesystem::path& path);

// The application's resource folder, as the window's set-up hook found it:
// recorded at most once (a later folder is ignored), read from any thread.
// The composition keeps one in the shared state and hands it to the PDF
// renderer.
class ResourceFolder {
 public:
  void record(const std::filesystem::path& dir);
  std::optional<std::filesystem::path> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> dir_;
};

// The custom font of the settings, else the bundled family of the resource
// folder `bundle` (none: not known), else the system candidates and folder
// scan, with their diagnostics on stderr.
std::expected<FontFamily, std::string> find_font(const PdfConfig& config,
                                                 const std::optional<std::filesystem::path>& bundle);

}  // namespace pdf_builder
