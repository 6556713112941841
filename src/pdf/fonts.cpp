/*
 * Turns font files into faces a PDF can embed, and picks which ones to use. A file's bytes are
 * read whole, parsed in memory by FreeType and reduced to a path and family name; find_font builds
 * a family from these results, trying the custom font, the bundle, known system files and a folder
 * scan in turn. The script fallbacks take a shorter road, asking fontconfig for the family name
 * alone. Failures travel as text in std::expected, and the one state kept between calls is the
 * folder in ResourceFolder, guarded by its mutex.
 */
#include "pdf/fonts.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>

#include "file_model/regular_file.hpp"
#include "util/text.hpp"
#include "util/unicode_space.hpp"

namespace pdf_builder {

namespace fs = std::filesystem;

namespace {

void diag(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::string qpath(const fs::path& p) { return util::quoted(p.string()); }

std::expected<std::string, std::string> read_whole(const fs::path& path) {
  namespace rf = file_model::regular_file;
  auto bytes = rf::read_regular(path, kFontFileCap);
  if (!bytes) {
    rf::ReadError e = bytes.error();
    e.err = rf::folder_errno(e.err, path);
    return std::unexpected(rf::read_error(e, path, kFontFileCap));
  }
  // The error type differs from the reader's, so the result cannot be returned as it stands;
  // moving the string out saves a copy of up to 64 MiB.
  return std::move(*bytes);
}

// FT_Error_String answers null when FreeType was built without its message table; the text is then
// the bare number, such as "FreeType error 2".
std::string ft_message(FT_Error e) {
  const char* s = FT_Error_String(e);
  if (s) return s;
  return fmt::format("FreeType error {}", static_cast<int>(e));
}

// Parses the bytes as one TrueType font (glyf outlines, no collection) and
// answers its family name or the parser's message.
std::expected<std::string, std::string> parse_truetype(const std::string& bytes) {
  // Both signatures are tested before FreeType sees the bytes, because it would open such files
  // too: index 0 of a collection is simply its first face. Fewer than four bytes go on to
  // FreeType, which reports its own error.
  if (bytes.size() >= 4 && bytes.compare(0, 4, "ttcf") == 0)
    return std::unexpected(std::string("font collections (.ttc) cannot be embedded"));
  if (bytes.size() >= 4 && bytes.compare(0, 4, "OTTO") == 0)
    return std::unexpected(std::string("the font has PostScript (CFF) outlines, not TrueType outlines"));
  // Each call has a library instance of its own, so calls on different threads share no FreeType
  // object.
  FT_Library lib = nullptr;
  if (FT_Error e = FT_Init_FreeType(&lib)) return std::unexpected(ft_message(e));
  FT_Face face = nullptr;
  // FreeType keeps a pointer to this buffer rather than a copy, so `bytes` must stay alive and
  // unchanged until FT_Done_Face.
  FT_Error e = FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                  static_cast<FT_Long>(bytes.size()), 0, &face);
  if (e) {
    FT_Done_FreeType(lib);
    return std::unexpected(ft_message(e));
  }
  std::string error;
  FT_ULong glyf_len = 0;
  // With a null buffer and a length of 0, FT_Load_Sfnt_Table only reports the table's size. A glyf
  // table that is present but empty is refused like a missing one.
  if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyf_len) != 0 ||
      glyf_len == 0)
    error = "the file holds no TrueType glyph outlines";
  std::string family;
  if (error.empty()) {
    // Fontconfig's reading of the family name comes first, as for the script fallbacks; FreeType's
    // own name serves when it gives none. `fam` points into the pattern, so it is copied before
    // the pattern is destroyed.
    FcPattern* pat = FcFreeTypeQueryFace(face, reinterpret_cast<const FcChar8*>(""), 0, nullptr);
    FcChar8* fam = nullptr;
    if (pat && FcPatternGetString(pat, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
      family = reinterpret_cast<const char*>(fam);
    if (pat) FcPatternDestroy(pat);
    if (family.empty() && face->family_name) family = face->family_name;
    if (family.empty()) error = "the font declares no family name";
  }
  // Problems found after the face was opened are gathered in `error` instead of returned at once,
  // so that each of those paths releases the face and then the library here.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (!error.empty()) return std::unexpected(error);
  return family;
}

// Answers false instead of throwing when the status cannot be read, for example below a folder
// without search permission. A directory counts as existing too, so true does not mean that the
// font will load.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

// The extension rule of the font checks: the text after the last "." unless
// that dot starts the name; ASCII lower case.
std::string extension_of(const fs::path& p) {
  // "Noto.Sans.TTF" gives "ttf"; ".ttf", "font" and "font." all give an empty text.
  std::string name = p.filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

struct Candidate {
  fs::path regular;
  std::optional<fs::path> bold;
};

// The regular face decides success. A bold file that fails to load just leaves `bold` empty, and
// the family is still returned.
std::expected<FontFamily, std::string> load_candidate(const Candidate& c) {
  auto regular = load_font(c.regular);
  if (!regular) return std::unexpected(regular.error());
  FontFamily family{*regular, std::nullopt, std::nullopt};
  if (c.bold) {
    auto bold = load_font(*c.bold);
    if (bold) family.bold = *bold;
  }
  return family;
}

}  // namespace

// The bytes are released on return; the result carries just the path and family name, so whoever
// embeds the font needs the file to be still there. The prefix of the error tells reading from
// parsing.
std::expected<LoadedFont, std::string> load_font(const fs::path& path) {
  auto bytes = read_whole(path);
  if (!bytes) return std::unexpected(fmt::format("font read {}: {}", qpath(path), bytes.error()));
  auto family = parse_truetype(*bytes);
  if (!family) return std::unexpected(fmt::format("font parse: {}", family.error()));
  return LoadedFont{path, *family};
}

std::vector<LoadedFont> find_script_fallback_fonts() {
  // Debian's fallback faces (scripts/setup installs them); the first file
  // of each row that exists serves.
  static const char* const kFallbacks[][2] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf"},
      {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", "/usr/share/fonts/truetype/droid/DroidSansFallback.ttf"},
      {"/usr/share/fonts/truetype/nanum/NanumGothic.ttf", "/usr/share/fonts/nanum/NanumGothic.ttf"},
      // Emoji in outlines: a colour-bitmap face would be embedded as
      // pictures that the PDF surface does not scale to the text size.
      {"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf", "/usr/share/fonts/TTF/Symbola.ttf"},
  };
  std::vector<LoadedFont> out;
  // Only the family name is needed here.
  auto add = [&](const std::string& file) {
    int count = 0;
    FcPattern* pat = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count);
    FcChar8* fam = nullptr;
    if (pat && FcPatternGetString(pat, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
      out.push_back(LoadedFont{file, reinterpret_cast<const char*>(fam)});
    if (pat) FcPatternDestroy(pat);
  };
  for (const auto& row : kFallbacks)
    for (const char* file : row) {
      // The first existing path ends its row, even when fontconfig finds no family name in it and
      // nothing is added.
      if (!path_exists(file)) continue;
      add(file);
      break;
    }
  // Then the sans faces of the scripts of Southeast and South Asia,
  // Ethiopia and the rest (Debian's fonts-noto-core, which scripts/setup
  // installs), one regular face per script, in name order.
  for (const char* dir : {"/usr/share/fonts/truetype/noto", "/usr/share/fonts/noto"}) {
    // A folder that cannot be opened yields an empty iteration through `ec`, and the next one is
    // tried.
    std::error_code ec;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      // "NotoSansThai-Regular.ttf" passes, while "NotoSansThai-Bold.ttf" and the plain
      // "NotoSans-Regular.ttf" do not.
      if (name.starts_with("NotoSans") && name.ends_with("-Regular.ttf") && name != "NotoSans-Regular.ttf")
        files.push_back(e.path().string());
    }
    if (files.empty()) continue;
    // Directory iteration has no defined order; sorting keeps the order in which fallbacks are
    // tried the same between runs.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) add(f);
    break;
  }
  return out;
}

std::expected<std::string, std::string> read_font_file(const fs::path& path) {
  auto bytes = read_whole(path);
  if (!bytes) return std::unexpected(fmt::format("Could not read font file: {}", bytes.error()));
  return bytes;
}

std::expected<void, std::string> validate_font_file(const fs::path& path) {
  auto bytes = read_font_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return validate_font_bytes(*bytes, path);
}

// The parser alone decides; the extension merely picks the wording. A TrueType font named "a.otf"
// passes, and a CFF font named "a.ttf" gets the general message.
std::expected<void, std::string> validate_font_bytes(const std::string& bytes, const fs::path& path) {
  std::string ext = extension_of(path);
  auto family = parse_truetype(bytes);
  if (family) return {};
  if (ext == "otf" || ext == "ttc")
    return std::unexpected(fmt::format(
        "This looks like a .{} font, which the PDF engine can't embed. Please choose a TrueType .ttf "
        "font (for Korean/CJK, e.g. Nanum Gothic). [{}]",
        ext, family.error()));
  return std::unexpected(fmt::format("Not a usable TrueType (.ttf) font: {}", family.error()));
}

void ResourceFolder::record(const fs::path& dir) {
  std::lock_guard lock(mutex_);
  if (!dir_) dir_ = dir;
}

// Hands out a copy made under the lock, so the caller holds no reference into guarded state.
std::optional<fs::path> ResourceFolder::get() const {
  std::lock_guard lock(mutex_);
  return dir_;
}

// A custom font that fails to load is no error: it is reported on stderr and the search goes on as
// if none were set. A path of nothing but white space counts as unset, without a message.
std::expected<FontFamily, std::string> find_font(const PdfConfig& config, const std::optional<fs::path>& bundle) {
  if (config.customFontPath) {
    std::string trimmed(util::trim_unicode(*config.customFontPath));
    if (!trimmed.empty()) {
      auto font = load_font(trimmed);
      if (font) {
        FontFamily family{*font, std::nullopt, std::nullopt};
        std::vector<fs::path> fallbacks;
        if (bundle) fallbacks.push_back(*bundle / "fonts" / "LiberationSans-Regular.ttf");
        fallbacks.push_back("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
        // Here a file that exists but fails to load gives way to the next one. If neither loads,
        // `fallback` stays empty and the custom font is still used.
        for (const auto& f : fallbacks)
          if (path_exists(f))
            if (auto loaded = load_font(f)) {
              family.fallback = *loaded;
              break;
            }
        return family;
      }
      diag(fmt::format(
          "[pdf_builder] custom report font {} failed to load ({}); falling back to bundled family.",
          qpath(trimmed), font.error()));
    }
  }
  const std::string_view F = diagnostic_name(config.fontFamily);
  const bool mono = config.fontFamily == FontFamilyKind::Mono;
  if (!bundle) {
    diag(fmt::format(
        "[pdf_builder] find_font({}): BUNDLE_RESOURCE_DIR is unset — setup hook either failed or hasn't run "
        "yet. Falling back to system font scan.",
        F));
  } else {
    fs::path regular = *bundle / "fonts" / (mono ? "LiberationMono-Regular.ttf" : "LiberationSans-Regular.ttf");
    fs::path bold = *bundle / "fonts" / (mono ? "LiberationMono-Bold.ttf" : "LiberationSans-Bold.ttf");
    bool found = path_exists(regular);
    diag(fmt::format("[pdf_builder] find_font({}): checking bundle path {} (exists={})", F, qpath(regular),
                     found));
    // Once the bundled regular file exists, its load result is final: an error goes to the caller
    // and the system fonts are not tried.
    if (found)
      return load_candidate({regular, path_exists(bold) ? std::optional<fs::path>(bold) : std::nullopt});
    diag(fmt::format(
        "[pdf_builder] find_font({}): bundle font not found — falling back to system scan. This will fail in "
        "the macOS App Sandbox and produce text-less PDFs. Bundle dir was: {}",
        F, qpath(*bundle)));
  }
  // Folder, regular file and bold file, in order of preference. The configured family kind plays
  // no part in this table or in the scan below.
  static const char* const kCandidates[][3] = {
      {"/System/Library/Fonts/Supplemental", "Arial.ttf", "Arial Bold.ttf"},
      {"/System/Library/Fonts/Supplemental", "Georgia.ttf", "Georgia Bold.ttf"},
      {"/System/Library/Fonts/Supplemental", "Verdana.ttf", "Verdana Bold.ttf"},
      {"/Library/Fonts", "Arial.ttf", "Arial Bold.ttf"},
      {"/Library/Fonts", "Georgia.ttf", "Georgia Bold.ttf"},
      {"/usr/share/fonts/truetype/liberation", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"},
      {"/usr/share/fonts/truetype/dejavu", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
      {"/usr/share/fonts/truetype/noto", "NotoSans-Regular.ttf", "NotoSans-Bold.ttf"},
      {"/usr/share/fonts/noto", "NotoSans-Regular.ttf", "NotoSans-Bold.ttf"},
      {"/usr/share/fonts/TTF", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
      {"C:\\Windows\\Fonts", "arial.ttf", "arialbd.ttf"},
      {"C:\\Windows\\Fonts", "times.ttf", "timesbd.ttf"},
      {"C:\\Windows\\Fonts", "calibri.ttf", "calibrib.ttf"},
  };
  for (const auto& row : kCandidates) {
    fs::path regular = fs::path(row[0]) / row[1];
    // Only a missing regular file moves on to the next row; the first one present settles the
    // answer, whether it loads or not.
    if (!path_exists(regular)) continue;
    fs::path bold = fs::path(row[0]) / row[2];
    return load_candidate({regular, path_exists(bold) ? std::optional<fs::path>(bold) : std::nullopt});
  }
  static const char* const kScan[] = {"/System/Library/Fonts/Supplemental", "/System/Library/Fonts",
                                      "/Library/Fonts", "/usr/share/fonts/truetype", "/usr/share/fonts",
                                      "C:\\Windows\\Fonts"};
  // Last resort: the first entry directly inside a folder with the extension ttf in either letter
  // case, in whatever order the system lists them. Subfolders are not entered, and no bold face is
  // looked for.
  for (const char* folder : kScan) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (extension_of(it->path()) == "ttf") return load_candidate({it->path(), std::nullopt});
    }
  }
  std::string state = bundle ? fmt::format("set to {}", qpath(*bundle))
                             : std::string("UNSET (setup hook didn't run or failed)");
  return std::unexpected(fmt::format(
      "ReportPdfBuilder: no TTF font found. Bundle resource dir is {}. Fonts from the application's resources "
      "are required where system fonts are not accessible: the resources/fonts/Liberation*.ttf files must be "
      "present in the application's resource \"fonts\" folder, and the start-up hook must have set the "
      "resource folder. See the [pdf_builder] diagnostics for the path resolution.",
      state));
}

}  // namespace pdf_builder
