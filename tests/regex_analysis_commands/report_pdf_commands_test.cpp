// The PDF commands of reports: stored page settings, importing and checking
// report fonts, and the PDF of the template editor's document with its page
// settings, chart pictures, errors and generated state.
#include <cairo.h>
#include <sys/stat.h>
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "../pdf/pdf_tools.hpp"
#include "commands_fixture.hpp"
#include "pdf/fonts.hpp"
#include "regex_analysis/commands/report_pdf_commands.hpp"
#include "regex_analysis/reports/report_files.hpp"
#include "util/json_reader.hpp"

namespace racmd_test {
namespace {

namespace m = regex_analysis::model;
namespace fs = std::filesystem;

// A system font that must be installed where the tests run. It serves both as a valid font file
// and as a source of CJK glyphs.
const char* kCjkFont = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// A PNG of a solid colour, with or without an alpha channel.
std::string png_of(int w, int h, bool alpha) {
  // The surface format decides whether the PNG gets an alpha channel: ARGB32 stores one, RGB24
  // does not.
  cairo_surface_t* s = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 0.1, 0.4, 0.8, alpha ? 0.5 : 1.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int n) {
        // Cairo hands over the PNG piece by piece, so the bytes are appended. A lambda passed as a
        // C callback cannot capture, which is why the string travels through the closure pointer.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

// A baseline JPEG of a colour gradient.
std::string jpeg_of(int w, int h) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The error handler must be in place before jpeg_create_compress, which may already report
  // through it. The standard handler ends the process on a fatal error.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  // A null buffer of size 0 makes jpeg_mem_dest allocate the memory itself and enlarge it as
  // needed; the caller has to free it.
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buf, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so the colour space has to be set before this call, and
  // own settings would have to follow it.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  // jpeg_write_scanlines advances next_scanline, so the loop has no counter of its own and ends
  // after h rows.
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < w; ++x) {
      // Red grows from left to right and green from top to bottom. The division keeps both below
      // 255: for w = 1600 the last column gives 1599 * 255 / 1600 = 254.
      row[3 * x] = static_cast<unsigned char>(x * 255 / w);
      row[3 * x + 1] = static_cast<unsigned char>(info.next_scanline * 255 / h);
      row[3 * x + 2] = 128;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  // Finishing flushes the last data and sets the final buf and size, so the bytes can be copied
  // only after it. Destroying the compressor does not free buf.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buf), size);
  std::free(buf);
  return out;
}

// Standard base64 with padding for the data URLs of the chart pictures. Empty input passes the
// loop and both tail branches and gives an empty string.
std::string base64(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form one 24-bit number that is cut into four 6-bit indexes. Without the unsigned
    // casts a byte from 0x80 up could be sign-extended and overwrite the bits of its neighbours.
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
  }
  // One byte left over gives two characters and two pads: "M" is 77, so the indexes are 77 >> 2 =
  // 19 and (77 << 4) & 63 = 16, which makes "TQ==".
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    // Two bytes left over give three characters and one pad: "Hi" yields the indexes 18, 6 and 36,
    // which makes "SGk=".
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
  }
  return out;
}

// Json::array is spelled out because a plain brace list with one element can collapse into that
// element, and children has to stay an array.
Json paragraph(const std::string& text) {
  return {{"type", "paragraph"}, {"children", Json::array({{{"type", "text"}, {"text", text}}})}};
}

// The blocks must sit under root.children; the command refuses a document without that array.
std::string editor_doc(Json blocks) { return Json{{"root", {{"children", std::move(blocks)}}}}.dump(); }

// Gives each test a session "ra_1" with a report, the report's generated node and a plain search
// node. The search node stands for an id that exists but is no report.
class ReportPdfCommands : public CommandsTest {
 protected:
  void SetUp() override {
    ::setenv("TMPDIR", tmp().c_str(), 1);
    ::setenv("USER", "pdf-user", 1);
    state.get<pdf_builder::ResourceFolder>().record(fs::path(SABLEMOOR_BINARY).parent_path());
    // Later calls use the id "ra_1" literally, so a different id ends the set-up here instead of
    // failing in many places afterwards.
    ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")");
    with_tree("ra_1", [&](m::RegexTree& t) {
      // The ids are copied as strings because the tree is reachable only inside with_tree. Child 0
      // of a report holds the template and child 1 the generated state.
      report = *t.add_report("root", "Weekly");
      generated = t.node(report)->children[1];
      search = *t.add_node("root", "x", "", m::SearchType::pcre2);
      return 0;
    });
  }
  // The environment belongs to the whole process, so TMPDIR is removed again before later tests
  // could inherit this test's folder.
  ~ReportPdfCommands() override { ::unsetenv("TMPDIR"); }

  fs::path output() const { return *regex_analysis::reports::session_report_dir("ra_1") / (report + "_generated.pdf"); }
  const fs::path& tmp() const { return const_cast<ReportPdfCommands*>(this)->CommandsTest::tmp(); }

  // Left out, the configuration is sent as JSON null and the pictures as an empty object. A
  // success answers "null", a failure a text that starts with "error: ".
  std::string generate(const std::string& doc, Json graphs = Json::object(), Json config = nullptr) {
    return answer("ra_generate_pdf_from_editor_state", {{"sessionId", "ra_1"},
                                                         {"reportNodeId", report},
                                                         {"editorStateJson", doc},
                                                         {"graphSvgs", std::move(graphs)},
                                                         {"pdfConfig", std::move(config)}});
  }

  std::string report, generated, search;
};

TEST_F(ReportPdfCommands, PageSettingsAreStoredAsSentAndClearedWhenLeftOut) {
  EXPECT_EQ(answer("ra_set_report_pdf_settings", {{"sessionId", "ra_1"},
                                                  {"reportNodeId", report},
                                                  {"pdfPageSize", "letter"},
                                                  {"pdfMarginTopMm", 0},
                                                  {"pdfMarginRightMm", 10},
                                                  {"pdfMarginBottomMm", 20},
                                                  {"pdfMarginLeftMm", 255},
                                                  {"pdfLineSpacing", 1.5}}),
            "null");
  with_tree("ra_1", [&](m::RegexTree& t) {
    const auto* n = t.node(report);
    EXPECT_EQ(n->pdfPageSize, "letter");
    // A margin of 0 has to be stored as a value; it differs from a margin that was never set,
    // which is empty as checked further down.
    EXPECT_EQ(n->pdfMarginTopMm, 0);
    EXPECT_EQ(n->pdfMarginLeftMm, 255);
    EXPECT_EQ(n->pdfLineSpacing, 1.5);
    return 0;
  });
  // 0 and 255 were accepted above, while 300 and -1 fall outside that range and are refused, not
  // clamped or wrapped.
  for (int bad : {300, -1}) {
    auto r = answer("ra_set_report_pdf_settings",
                    {{"sessionId", "ra_1"}, {"reportNodeId", report}, {"pdfMarginTopMm", bad}});
    EXPECT_EQ(r.rfind("error: ", 0), 0u) << r;
  }
  // The call replaces the settings as a group: sending the page size alone empties the margins and
  // the line spacing. The size is stored with its spaces, untrimmed.
  EXPECT_EQ(answer("ra_set_report_pdf_settings",
                   {{"sessionId", "ra_1"}, {"reportNodeId", report}, {"pdfPageSize", " A4 "}}),
            "null");
  with_tree("ra_1", [&](m::RegexTree& t) {
    const auto* n = t.node(report);
    EXPECT_EQ(n->pdfPageSize, " A4 ");
    EXPECT_FALSE(n->pdfMarginTopMm.has_value());
    EXPECT_FALSE(n->pdfMarginLeftMm.has_value());
    EXPECT_FALSE(n->pdfLineSpacing.has_value());
    return 0;
  });
  // The node has to exist but need not be a report: a search node takes the settings too.
  EXPECT_EQ(answer("ra_set_report_pdf_settings", {{"sessionId", "ra_1"}, {"reportNodeId", search}, {"pdfPageSize", "legal"}}),
            "null");
  EXPECT_EQ(answer("ra_set_report_pdf_settings", {{"sessionId", "ra_1"}, {"reportNodeId", "node_77"}}),
            "error: Node 'node_77' not found");
  EXPECT_EQ(answer("ra_set_report_pdf_settings", {{"sessionId", "ra_9"}, {"reportNodeId", report}}),
            "error: Session 'ra_9' not found");
}

TEST_F(ReportPdfCommands, EditorDocumentBecomesTheReportsPdfOnA4ByDefault) {
  EXPECT_EQ(generate(editor_doc({paragraph("Hello {{report:username}}")})), "null");
  ASSERT_TRUE(fs::exists(output()));
  EXPECT_NE(pdf_test::pdftotext(output()).find("Hello pdf-user"), std::string::npos) << pdf_test::pdftotext(output());
  // A4 in points: 210 mm * 72 / 25.4 = 595.276 and 297 mm * 72 / 25.4 = 841.89.
  EXPECT_NE(pdf_test::pdfinfo(output()).find("595.276 x 841.89"), std::string::npos);
  for (const auto& f : pdf_test::font_lines(output())) EXPECT_NE(f.find(" yes "), std::string::npos) << f;
  EXPECT_EQ(pdf_test::qpdf_check(output()).status, 0);
  with_tree("ra_1", [&](m::RegexTree& t) {
    const auto& st = t.node(generated)->reportGenerated;
    // EXPECT is used because a fatal ASSERT returns without a value, which does not compile in a
    // lambda that returns an int.
    EXPECT_TRUE(st.has_value());
    EXPECT_EQ(st->status, "generated");
    EXPECT_EQ(st->outputPath, output().string());
    EXPECT_EQ(st->pdfPath, output().string());
    EXPECT_EQ(st->outputMime, "application/pdf");
    EXPECT_EQ(st->outputFormat, m::ReportOutputFormat::pdf);
    EXPECT_TRUE(st->generatedAt.has_value());
    EXPECT_FALSE(st->error.has_value());
    return 0;
  });
}

TEST_F(ReportPdfCommands, StoredPageSettingsWinOverTheInterfacesOnes) {
  ASSERT_EQ(answer("ra_set_report_pdf_settings",
                   {{"sessionId", "ra_1"}, {"reportNodeId", report}, {"pdfPageSize", "letter"}}),
            "null");
  EXPECT_EQ(generate(editor_doc({paragraph("Letter page")}), Json::object(),
                     {{"pageSize", "a4"}, {"showPageNumbers", true}}),
            "null");
  std::string info = pdf_test::pdfinfo(output());
  // Letter is laid out in whole millimetres: 216 * 72 / 25.4 = 612.283 and 279 * 72 / 25.4 =
  // 790.866, instead of the 612 x 792 points of exact inches. The "a4" sent with the call loses to
  // the stored size.
  EXPECT_NE(info.find("612.283 x 790.866"), std::string::npos) << info;
  // Page numbers still come from the interface.
  EXPECT_NE(pdf_test::pdftotext(output()).find("Page 1"), std::string::npos);
}

TEST_F(ReportPdfCommands, ChartPicturesAreEmbeddedAndBadOnesLeaveThePlaceholder) {
  Json doc = Json::array({paragraph("{{report:graph nodeId=\"node_9\"}}"), paragraph("{{report:graph nodeId=\"node_8\"}}"),
                          paragraph("{{report:graph nodeId=\"node_7\"}}")});
  // Three outcomes in one document: node_9 has an opaque PNG, node_8 one with an alpha channel,
  // which is refused, and node_7 no picture at all.
  Json graphs = {{"node_9", "data:image/png;base64," + base64(png_of(600, 300, false))},
                 {"node_8", "data:image/png;base64," + base64(png_of(20, 20, true))}};
  testing::internal::CaptureStderr();
  EXPECT_EQ(generate(editor_doc(doc), graphs), "null");
  std::string err = testing::internal::GetCapturedStderr();
  std::string text = pdf_test::pdftotext(output());
  EXPECT_EQ(text.find("[Chart (node_9)"), std::string::npos) << text;
  EXPECT_NE(text.find("[Chart (node_8) — see HTML view]"), std::string::npos) << text;
  EXPECT_NE(text.find("[Chart (node_7) — see HTML view]"), std::string::npos) << text;
  // A refused picture is logged to stderr and the command still succeeds. A chart without a
  // picture gets the same placeholder but no log line, as the next check shows.
  EXPECT_NE(err.find("[PDF] graph image embed failed for node_8: image load: PNG:"), std::string::npos) << err;
  EXPECT_EQ(err.find("node_7"), std::string::npos) << err;
  // One picture of 600 x 300 pixels: 50.8 mm wide at 300 dots per inch.
  std::string images = pdf_test::run("pdfimages -list " + pdf_test::shell_quote(output().string())).output;
  EXPECT_NE(images.find("  600   300  rgb"), std::string::npos) << images;
  EXPECT_EQ(pdf_test::qpdf_check(output()).status, 0);
}

TEST_F(ReportPdfCommands, AJpegChartIsEmbeddedAsJpegAt300DotsPerInch) {
  Json doc = Json::array({paragraph("{{report:graph nodeId=\"node_9\"}}"), paragraph("after the chart")});
  EXPECT_EQ(generate(editor_doc(doc), {{"node_9", "data:image/jpeg;base64," + base64(jpeg_of(1600, 960))}}), "null");
  // 1600 x 960 pixels at 300 dots per inch: about 135.5 mm by 81.3 mm.
  std::string images = pdf_test::run("pdfimages -list " + pdf_test::shell_quote(output().string())).output;
  // The jpeg column shows that the picture is stored in the PDF as JPEG data, with 3 components of
  // 8 bits.
  EXPECT_NE(images.find(" 1600   960  rgb     3   8  jpeg "), std::string::npos) << images;
  EXPECT_NE(images.find("  300   300 "), std::string::npos) << images;
  EXPECT_NE(pdf_test::pdftotext(output()).find("after the chart"), std::string::npos);
  EXPECT_EQ(pdf_test::pdftotext(output()).find("[Chart"), std::string::npos);
  EXPECT_EQ(pdf_test::qpdf_check(output()).status, 0);
}

TEST_F(ReportPdfCommands, FailuresAnswerTheirTextAndLeaveTheStateAlone) {
  struct Case {
    std::string doc;
    std::string error;
  };
  // An object in place of the children array counts as missing. The answers are compared by
  // prefix, since the parser's own message follows the last text.
  const Case cases[] = {
      {"{}", "error: WoxLexicalPdf: EditorState missing root.children"},
      {R"({"root": {"children": {}}})", "error: WoxLexicalPdf: EditorState missing root.children"},
      {"not json", "error: WoxLexicalPdf: EditorState JSON parse: "},
  };
  for (const auto& c : cases) EXPECT_EQ(generate(c.doc).rfind(c.error, 0), 0u) << c.doc << " -> " << generate(c.doc);
  // The document "{}" would fail by itself, so this answer shows that the node is looked up before
  // the document is read.
  EXPECT_EQ(answer("ra_generate_pdf_from_editor_state", {{"sessionId", "ra_1"},
                                                          {"reportNodeId", "node_77"},
                                                          {"editorStateJson", "{}"},
                                                          {"graphSvgs", Json::object()}}),
            "error: Report node 'node_77' not found");
  EXPECT_EQ(answer("ra_generate_pdf_from_editor_state", {{"sessionId", "ra_1"},
                                                          {"reportNodeId", search},
                                                          {"editorStateJson", "{}"},
                                                          {"graphSvgs", Json::object()}}),
            "error: Report generated node missing");
  // The arguments are checked for their types first: the wrong picture value is reported although
  // the document "{}" is invalid as well.
  EXPECT_EQ(answer("ra_generate_pdf_from_editor_state", {{"sessionId", "ra_1"},
                                                          {"reportNodeId", report},
                                                          {"editorStateJson", "{}"},
                                                          {"graphSvgs", {{"node_1", 5}}}}),
            "error: invalid args `graphSvgs` for command `ra_generate_pdf_from_editor_state`: invalid type: integer "
            "`5`, expected a string");

  // A folder standing where the PDF should go is an error, never a success.
  fs::create_directories(output());
  auto r = generate(editor_doc({paragraph("text")}));
  EXPECT_EQ(r.rfind("error: PDF write: ", 0), 0u) << r;
  EXPECT_TRUE(fs::is_directory(output()));
  with_tree("ra_1", [&](m::RegexTree& t) {
    // The editor command leaves the status as it was when it fails. ra_generate_report behaves
    // differently and stores "error", as the last test shows.
    EXPECT_EQ(t.node(generated)->reportGenerated->status, "idle");
    return 0;
  });
}

TEST(ReportFontNames, CopiesAreNamedFromTheSafeStem) {
  using regex_analysis::commands::report_font_copy_name;
  struct Case {
    const char* source;
    const char* name;
  };
  // The folder and the last extension go, other unsuitable characters become "_", and ".ttf" is
  // added whatever the source had. The "ü" has two bytes but gives one "_", so characters are
  // replaced, not bytes. ".ttf" counts as a stem without extension, hence "_ttf.ttf". An empty
  // stem or one that is not valid UTF-8 falls back to "report-font.ttf".
  const Case cases[] = {
      {"/fonts/My Font-Bold.ttf", "My_Font-Bold.ttf"}, {"/fonts/.ttf", "_ttf.ttf"},
      {"/fonts/über.TTF", "_ber.ttf"},                 {"/fonts/plain", "plain.ttf"},
      {"/fonts/a.b.otf", "a_b.ttf"},                   {"/fonts/", "report-font.ttf"},
      {"/fonts/\xff\xfe.ttf", "report-font.ttf"},
  };
  for (const auto& c : cases) EXPECT_EQ(report_font_copy_name(c.source), c.name) << c.source;
}

// A FIFO named as a font is refused at once, a device is not read without
// end, and a file over the cap is refused from its size before any read.
TEST_F(ReportPdfCommands, FontsAreReadOnlyFromRegularFilesWithinTheCap) {
  fs::path prefs = fs::path(tmp()) / "prefs";
  ::setenv("WOX_TV_PREFS_DIR", prefs.c_str(), 1);
  const fs::path fifo = fs::path(tmp()) / "p.ttf";
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a command
  // that opened it first would hang instead of answering.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = fs::path(tmp()) / "big.ttf";
  std::ofstream(big).put('x');
  // 300 << 20 is 314572800 bytes, well above the cap of 67108864, which is 64 << 20.
  fs::resize_file(big, 300u << 20);  // sparse: nothing to read but its size
  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {fifo, "error: Could not read font file: not a regular file"},
      {"/dev/zero", "error: Could not read font file: not a regular file"},
      {"/dev/urandom", "error: Could not read font file: not a regular file"},
      {big, "error: Could not read font file: " + big.string() + " is larger than 67108864 bytes"},
  };
  for (const auto& c : cases) {
    // Checking and importing must refuse with the same text, so the interface can check a font
    // first and rely on the same verdict at import.
    EXPECT_EQ(answer("ra_validate_report_font", {{"path", c.path.string()}}), c.error) << c.path;
    EXPECT_EQ(answer("ra_import_report_font", {{"path", c.path.string()}}), c.error) << c.path;
  }
  // Refused imports must not even create the fonts folder.
  EXPECT_FALSE(fs::exists(prefs / "report-fonts"));
  // The next command is answered.
  EXPECT_EQ(answer("ra_validate_report_font", {{"path", kCjkFont}}), "null");
  ::unsetenv("WOX_TV_PREFS_DIR");
}

TEST_F(ReportPdfCommands, ImportedFontsAreCheckedThenCopiedIntoThePreferences) {
  fs::path prefs = fs::path(tmp()) / "prefs";
  ::setenv("WOX_TV_PREFS_DIR", prefs.c_str(), 1);
  // The file starts with the OTTO tag of OpenType fonts with CFF outlines, but no font tables
  // follow.
  std::ofstream(fs::path(tmp()) / "fake.otf") << "OTTO not really a font";
  auto refused = answer("ra_import_report_font", {{"path", (fs::path(tmp()) / "fake.otf").string()}});
  EXPECT_EQ(refused.rfind("error: This looks like a .otf font", 0), 0u) << refused;
  EXPECT_FALSE(fs::exists(prefs / "report-fonts"));
  EXPECT_EQ(answer("ra_validate_report_font", {{"path", (fs::path(tmp()) / "fake.otf").string()}}), refused);
  EXPECT_EQ(answer("ra_validate_report_font", {{"path", kCjkFont}}), "null");

  auto copied = answer("ra_import_report_font", {{"path", kCjkFont}});
  fs::path target = prefs / "report-fonts" / "DroidSansFallbackFull.ttf";
  // The command answers the new path as a JSON string, so the expected path is dumped too and gets
  // the same quotes and escapes.
  EXPECT_EQ(copied, Json(target.string()).dump());
  EXPECT_EQ(fs::file_size(target), fs::file_size(kCjkFont));
  // The imported copy draws CJK text into a PDF of the editor.
  EXPECT_EQ(generate(editor_doc({paragraph("日志分析报告")}), Json::object(), {{"customFontPath", target.string()}}),
            "null");
  // Finding the characters in the extracted text shows that the PDF maps the glyphs back to
  // Unicode, beyond merely drawing them.
  EXPECT_NE(pdf_test::pdftotext(output()).find("日志分析报告"), std::string::npos);
  ::unsetenv("WOX_TV_PREFS_DIR");
}

}  // namespace
}  // namespace racmd_test

namespace racmd_test {
namespace {

// The generation road of reports writes its PDF through the report PDF
// builder that start-up plugs in.
TEST_F(ReportPdfCommands, GeneratedReportsAreRealPdfsAndAFolderInTheWayIsAnError) {
  // The template document goes into child 0 of the report, while the result is looked for in the
  // generated node, child 1.
  with_tree("ra_1", [&](m::RegexTree& t) {
    return t.set_template_doc(t.node(report)->children[0], "<p>Hello {{report:username}}</p>").has_value();
  });
  EXPECT_EQ(answer("ra_generate_report", {{"sessionId", "ra_1"}, {"reportNodeId", report}}), "null");
  EXPECT_NE(pdf_test::pdftotext(output()).find("Hello pdf-user"), std::string::npos);
  EXPECT_NE(pdf_test::pdfinfo(output()).find("595.276 x 841.89"), std::string::npos);
  EXPECT_EQ(pdf_test::qpdf_check(output()).status, 0);
  with_tree("ra_1", [&](m::RegexTree& t) {
    EXPECT_EQ(t.node(generated)->reportGenerated->status, "generated");
    return 0;
  });

  // The PDF written above has to go first: create_directories throws when a regular file already
  // stands at that path.
  fs::remove(output());
  fs::create_directories(output());
  auto r = answer("ra_generate_report", {{"sessionId", "ra_1"}, {"reportNodeId", report}});
  EXPECT_EQ(r.rfind("error: ", 0), 0u) << r;
  with_tree("ra_1", [&](m::RegexTree& t) {
    const auto& st = t.node(generated)->reportGenerated;
    // On this road the failure is stored in the generated node together with its message,
    // replacing the "generated" status of the first run.
    EXPECT_EQ(st->status, "error");
    EXPECT_TRUE(st->error.has_value());
    return 0;
  });
}

}  // namespace
}  // namespace racmd_test
