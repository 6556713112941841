/*
 * Runs report generation from a template in a tree to a file on disk and a state record on the
 * generated node. generate_report_worker produces a success or a failure, apply_report_gen_result
 * writes that result into the tree, generate_report_internal makes a single report, and
 * generate_all_reports_internal makes a pass over the root's reports, in sequence or on a thread
 * pool. Fake PDF renderers stand in for the real one and expose what they were given or which
 * thread they ran on. Tests that write files begin with a Scratch, since the output root is found
 * through the environment it sets.
 */
#include "regex_analysis/commands/report_generation.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "regex_analysis/reports/expansion_bound.hpp"
#include "regex_analysis/reports/pdf_output.hpp"
#include "regex_analysis/reports/report_files.hpp"
#include "regex_analysis/reports/report_page.hpp"
#include "report_fixture.hpp"
#include "util/thread_pool.hpp"
#include "util/debug_log_testing.hpp"
#include "util/process_stamp.hpp"

namespace regex_analysis::commands {
namespace {

using model::ReportGeneratedState;
using model::ReportOutputFormat;
using namespace report_fixture;

// A missing file reads as empty, so comparisons with non-empty expected text fail instead of
// throwing.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Node ids and not pointers, so they stay usable while nodes are added to the tree.
struct Report {
  std::string id, tmpl, gen;
};

// Relies on the order in which a new report gets its children: the template first, the generated
// node second. An empty format leaves the report's format unset, which is a case of its own in the
// tests below.
Report add_report(RegexTree& tree, std::string doc, std::optional<ReportOutputFormat> format) {
  auto id = tree.add_report(tree.rootId, "R");
  Report r{*id, tree.node(*id)->children[0], tree.node(*id)->children[1]};
  tree.node(r.tmpl)->reportTemplateDoc = std::move(doc);
  tree.node(r.id)->reportOutputFormat = format;
  return r;
}

// A null renderer means that no PDF can be made. The CPU pool is not set here; tests that want one
// assign it afterwards.
ReportGenInputs inputs(std::string session = "ra_1", std::shared_ptr<const reports::PdfOutput> pdf = nullptr) {
  ReportGenInputs in;
  in.session_id = std::move(session);
  in.pdf = std::move(pdf);
  return in;
}

TEST(ReportGeneration, WorkerFailuresNameTheGeneratedChildWhenKnown) {
  Scratch scratch;
  RegexTree tree;
  Report ok = add_report(tree, "<p>x</p>", ReportOutputFormat::html);
  Report no_tmpl = add_report(tree, "", ReportOutputFormat::html);
  // The template's id points at no node while the generated child is real, so the failure can
  // still say where to record itself.
  tree.node(no_tmpl.id)->children = {"node_404", no_tmpl.gen};
  Report no_gen = add_report(tree, "", ReportOutputFormat::html);
  // With the generated child removed there is no node to hold the error, hence the nullopt in the
  // expected result.
  tree.node(no_gen.id)->children = {no_gen.tmpl};
  struct Case {
    std::string report;
    std::string error;
    std::optional<std::string> generated;
  };
  const std::vector<Case> cases = {
      {"node_404", "Report node 'node_404' not found", std::nullopt},
      {ok.tmpl, "Target node is not a report node", std::nullopt},
      {no_tmpl.id, "Report template node missing", no_tmpl.gen},
      {no_gen.id, "Report generated node missing", std::nullopt},
  };
  for (const auto& c : cases) {
    ReportGenWorkerResult r = generate_report_worker(tree, c.report, inputs());
    // Asserts before std::get, which would throw if the worker had returned a success.
    ASSERT_TRUE(std::holds_alternative<ReportGenFailure>(r)) << c.report;
    EXPECT_EQ(std::get<ReportGenFailure>(r).error, c.error);
    EXPECT_EQ(std::get<ReportGenFailure>(r).generated_id, c.generated);
  }
}

// A file where the session's report folder should be made: the failure
// names that folder beside the system's words.
TEST(ReportGeneration, AReportFolderThatCannotBeMadeIsNamed) {
  Scratch scratch;
  RegexTree tree;
  Report r = add_report(tree, "<p>x</p>", ReportOutputFormat::html);
  const auto root = *reports::temp_report_root();
  // Creates only the parent, because the root itself has to be a plain file for the next step.
  std::filesystem::create_directories(root.parent_path());
  std::ofstream(root) << "in the way";
  ReportGenWorkerResult got = generate_report_worker(tree, r.id, inputs());
  ASSERT_TRUE(std::holds_alternative<ReportGenFailure>(got));
  // Error 20 is ENOTDIR on Linux: a folder cannot be made beneath something that is a file.
  EXPECT_EQ(std::get<ReportGenFailure>(got).error,
            fmt::format("Failed creating report output dir: {}: Not a directory (os error 20)",
                        (root / inputs().session_id).string()));
}

TEST(ReportGeneration, HtmlAndTextFilesWithTheirHashAndState) {
  Scratch scratch;
  RegexTree tree;
  const std::string rows_id = add_rows_node(tree, rows({"x <b>y</b>"}));
  // fmt turns each doubled brace into one, so four braces in the format string leave the two that
  // a token needs.
  Report html = add_report(tree, fmt::format("<p>{{{{report:searchResults nodeId=\"{}\"}}}}</p>", rows_id), ReportOutputFormat::html);
  Report text = add_report(tree, fmt::format("<p>{{{{report:searchResults nodeId=\"{}\"}}}}</p>", rows_id), ReportOutputFormat::plainText);
  Report empty = add_report(tree, "", ReportOutputFormat::html);
  // Drops the document altogether, which differs from the empty string that add_report stored. The
  // page is then expected to hold a single empty paragraph.
  tree.node(empty.tmpl)->reportTemplateDoc.reset();
  // Fills in auto-save fields beforehand to show that a new result replaces the output fields but
  // carries these over, blanks in the pattern included.
  ReportGeneratedState before;
  before.autoSavePathPattern = "  p ";
  before.autosaveWarn = "old warning";
  tree.node(html.gen)->reportGenerated = before;

  auto warning = generate_report_internal(tree, html.id, inputs());
  // Two levels are checked: the expected says whether generation worked, and the optional inside
  // it holds a warning.
  ASSERT_TRUE(warning) << warning.error();
  EXPECT_EQ(*warning, std::nullopt);
  // Refers into the tree's node and does not copy. Its last use comes before the same report is
  // generated again further down.
  const ReportGeneratedState& s = *tree.node(html.gen)->reportGenerated;
  // The stamp of this process is a folder level between the report root's name and the session id,
  // so two running processes do not share output files.
  const std::filesystem::path folder = scratch.root / "tmp" / fmt::format("sablemoor-{}", ::geteuid()) /
                                       "woxloomwright-reports" / util::process_stamp::own_stamp() / "ra_1";
  EXPECT_EQ(s.outputPath, (folder / (html.id + "_generated.html")).string());
  const std::string page = read_file(*s.outputPath);
  // The row's own markup is escaped in the page, whereas the plain text report below must contain
  // it as it was typed.
  EXPECT_EQ(page, reports::report_page(reports::kSansFontStack,
                                       "<p><div class=\"report-block report-text\"><pre>x &lt;b&gt;y&lt;/b&gt;\n</pre></div></p>",
                                       reports::PageKind::Generated));
  // The hash covers the complete page with its surrounding markup, not just the template or the
  // expanded body.
  EXPECT_EQ(s.sourceHash, reports::md5_hex(page));
  EXPECT_EQ(s.status, std::optional<std::string>("generated"));
  EXPECT_EQ(s.outputMime, std::optional<std::string>("text/html"));
  EXPECT_EQ(s.outputFormat, ReportOutputFormat::html);
  EXPECT_EQ(s.pdfPath, std::nullopt);
  EXPECT_EQ(s.error, std::nullopt);
  EXPECT_EQ(s.autoSavePathPattern, "  p ");
  EXPECT_EQ(s.autosaveWarn, std::optional<std::string>("old warning"));  // the single road keeps it

  ASSERT_TRUE(generate_report_internal(tree, text.id, inputs()));
  const ReportGeneratedState& t = *tree.node(text.gen)->reportGenerated;
  EXPECT_EQ(read_file(*t.outputPath), "x <b>y</b>");
  // Both reports have the same template and rows, so the hashes agree even though the files
  // differ.
  EXPECT_EQ(t.sourceHash, s.sourceHash);  // the hash of the page an HTML report would write

  ASSERT_TRUE(generate_report_internal(tree, empty.id, inputs()));
  EXPECT_NE(read_file(*tree.node(empty.gen)->reportGenerated->outputPath).find("<body><p></p></body>"), std::string::npos);

  // A session id that is no plain name stays inside the report folder.
  ASSERT_TRUE(generate_report_internal(tree, html.id, inputs("../../x")));
  // Slashes become underscores, so "../../x" names the single folder ".._.._x" beside "ra_1" and
  // does not climb out.
  EXPECT_EQ(std::filesystem::path(*tree.node(html.gen)->reportGenerated->outputPath).parent_path(),
            folder.parent_path() / ".._.._x");
}

// The template's wording steers this renderer: "fail" makes it refuse and "boxes" adds a warning.
// Otherwise it echoes the template after a PDF prefix, which lets a test read the file to see what
// was passed in.
class FakePdf : public reports::PdfOutput {
 public:
  std::expected<reports::PdfBytes, std::string> generated_report_pdf(const reports::PdfReportRequest& r) const override {
    if (r.template_html.find("fail") != std::string_view::npos) return std::unexpected(std::string("builder said no"));
    std::optional<std::string> warning;
    if (r.template_html.find("boxes") != std::string_view::npos) warning = "some characters print as boxes";
    return reports::PdfBytes{"%PDF-" + std::string(r.template_html), std::move(warning)};
  }
  std::expected<reports::PdfBytes, std::string> page_pdf(std::string_view page) const override {
    return reports::PdfBytes{"%PDF-" + std::string(page), std::nullopt};
  }
};

TEST(ReportGeneration, PdfGoesThroughTheRendererOnly) {
  Scratch scratch;
  RegexTree tree;
  // A report with no format is treated as a PDF report, as the missing renderer's error and the
  // later mime type show.
  Report unset = add_report(tree, "<p>a</p>", std::nullopt);
  Report failing = add_report(tree, "<p>fail</p>", ReportOutputFormat::pdf);
  auto none = generate_report_internal(tree, unset.id, inputs());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), reports::kPdfUnavailable);
  const auto& err = *tree.node(unset.gen)->reportGenerated;
  EXPECT_EQ(err.status, std::optional<std::string>("error"));
  EXPECT_EQ(err.error, std::optional<std::string>(reports::kPdfUnavailable));
  // The failed attempt must not leave an empty or partial file at the path where the PDF would
  // have gone.
  EXPECT_FALSE(std::filesystem::exists(*reports::session_report_dir("ra_1") / (unset.id + "_generated.pdf")));

  const auto fake = std::make_shared<FakePdf>();
  ASSERT_TRUE(generate_report_internal(tree, unset.id, inputs("ra_1", fake)));
  const auto& s = *tree.node(unset.gen)->reportGenerated;
  EXPECT_EQ(read_file(*s.outputPath), "%PDF-<p>a</p>");
  EXPECT_EQ(s.outputMime, std::optional<std::string>("application/pdf"));
  EXPECT_EQ(s.outputFormat, ReportOutputFormat::pdf);
  // For a PDF both fields hold the same path; for the HTML report above pdfPath stays empty.
  EXPECT_EQ(s.pdfPath, s.outputPath);
  auto no = generate_report_internal(tree, failing.id, inputs("ra_1", fake));
  EXPECT_EQ(no.error(), "builder said no");
}

// A template of a few bytes whose variable expands past the bound fails
// with the bound's text in every text road, recorded in its state; the
// other report of the pass is made as usual.
TEST(ReportGeneration, AnExpansionPastTheBoundFailsThatReportAlone) {
  Scratch scratch;
  for (const auto format : {ReportOutputFormat::html, ReportOutputFormat::plainText}) {
    RegexTree tree;
    // One value of 1 MiB used 70 times makes 70 MiB of text from a 777-byte template. The test
    // needs the bound to lie below that total.
    tree.variables.set("%g:big%", std::string(std::size_t{1} << 20, 'x'));
    std::string doc = "<p>";
    for (int i = 0; i < 70; ++i) doc += "{{var:big}}";
    doc += "</p>";
    Report big = add_report(tree, doc, format);
    // An undefined variable does not fail a report, so this one succeeds beside the oversized one.
    Report small = add_report(tree, "<p>{{var:missing}}fine</p>", format);
    // The pair holds the generated count first and the failed count second.
    EXPECT_EQ(generate_all_reports_internal(tree, inputs(), false, 1), std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
    const auto& failed = *tree.node(big.gen)->reportGenerated;
    EXPECT_EQ(failed.status, std::optional<std::string>("error"));
    EXPECT_EQ(failed.error, std::optional<std::string>(std::string("Report generation failed: ") + reports::kReportTooLarge));
    EXPECT_EQ(tree.node(small.gen)->reportGenerated->status, std::optional<std::string>("generated"));
  }
}

// A PDF whose characters print as boxes is generated, and its state says
// so in its warning.
TEST(ReportGeneration, APdfWarningGoesIntoTheGeneratedState) {
  Scratch scratch;
  RegexTree tree;
  Report r = add_report(tree, "<p>boxes</p>", ReportOutputFormat::pdf);
  ASSERT_TRUE(generate_report_internal(tree, r.id, inputs("ra_1", std::make_shared<FakePdf>())));
  const auto& s = *tree.node(r.gen)->reportGenerated;
  EXPECT_EQ(s.status, std::optional<std::string>("generated"));
  // The warning is kept in the error field while the status says "generated". Code that asks
  // whether a report failed must therefore read the status, not whether an error is present.
  EXPECT_EQ(s.error, std::optional<std::string>("some characters print as boxes"));
}

TEST(ReportGeneration, FailureAfterSuccessKeepsTheAutoSaveFields) {
  RegexTree tree;
  Report r = add_report(tree, "", ReportOutputFormat::html);
  // Fills the output fields as well as the auto-save fields, so that the checks can tell which of
  // them a failure clears.
  ReportGeneratedState ok;
  ok.outputPath = "/x";
  ok.outputMime = "text/html";
  ok.outputFormat = ReportOutputFormat::html;
  ok.pdfPath = "/x";
  ok.sourceHash = "h";
  ok.status = "generated";
  ok.generatedAt = "then";
  ok.autosavePath = "/copy";
  ok.autosaveWarn = "w";
  ok.autoSaveEnabled = true;
  ok.autoSavePathPattern = "p";
  tree.node(r.gen)->reportGenerated = ok;
  apply_report_gen_result(tree, ReportGenFailure{"broke", r.gen}, true);
  const auto& s = *tree.node(r.gen)->reportGenerated;
  EXPECT_EQ(s.status, std::optional<std::string>("error"));
  EXPECT_EQ(s.error, std::optional<std::string>("broke"));
  // A failure stamps its own time, while the output's path, type, format and hash are emptied. A
  // reader of the state is then not led to a file from the earlier success.
  EXPECT_NE(s.generatedAt, std::optional<std::string>("then"));
  for (const auto* gone : {&s.outputPath, &s.outputMime, &s.pdfPath, &s.sourceHash}) EXPECT_EQ(*gone, std::nullopt);
  EXPECT_EQ(s.outputFormat, std::nullopt);
  EXPECT_EQ(s.autosavePath, std::optional<std::string>("/copy"));
  EXPECT_EQ(s.autosaveWarn, std::optional<std::string>("w"));
  EXPECT_TRUE(s.autoSaveEnabled);
  EXPECT_EQ(s.autoSavePathPattern, "p");

  // A failure without a child, or for a child that is gone, changes nothing.
  const RegexTree same = tree;
  apply_report_gen_result(tree, ReportGenFailure{"x", std::nullopt}, true);
  apply_report_gen_result(tree, ReportGenFailure{"x", std::string("node_404")}, true);
  EXPECT_EQ(*tree.node(r.gen)->reportGenerated, *same.node(r.gen)->reportGenerated);

  // A success of the pass stores its new warning and prints it once; the
  // interface's road stores it without a line.
  testing::internal::CaptureStderr();
  // The last argument decides about the stderr line: true prints the warning, false stores it
  // silently. The captured text must hold the first warning only.
  apply_report_gen_result(tree, ReportGenSuccess{r.gen, ReportGeneratedState{}, std::string("careful")}, true);
  apply_report_gen_result(tree, ReportGenSuccess{r.gen, ReportGeneratedState{}, std::string("quiet")}, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[report-autosave] careful\n");
  EXPECT_EQ(tree.node(r.gen)->reportGenerated->autosaveWarn, std::optional<std::string>("quiet"));
  // Through this call a success without a warning clears the old one. That differs from
  // generate_report_internal, which kept "old warning" in the HTML test.
  apply_report_gen_result(tree, ReportGenSuccess{r.gen, ReportGeneratedState{}, std::nullopt}, true);
  EXPECT_EQ(tree.node(r.gen)->reportGenerated->autosaveWarn, std::nullopt);
}

TEST(ReportGeneration, ThePassTakesEnabledReportsUnderTheRoot) {
  Scratch scratch;
  struct Case {
    bool parallel;
    std::uint64_t workers;
  };
  util::thread_pool::ThreadPool pool(4, "cpu-test");
  // Covers a sequential pass, then parallel passes with 0, 1 and 2 workers; the counts and files
  // must come out the same each time.
  for (const Case c : {Case{false, 0}, Case{true, 0}, Case{true, 1}, Case{true, 2}}) {
    RegexTree tree;
    std::vector<Report> good;
    for (int i = 0; i < 5; ++i) good.push_back(add_report(tree, fmt::format("<p>{}</p>", i), ReportOutputFormat::html));
    Report off = add_report(tree, "<p>off</p>", ReportOutputFormat::html);
    tree.node(off.id)->enabled = false;
    Report broken = add_report(tree, "<p>b</p>", ReportOutputFormat::html);
    // Leaves the generated node as the only child, so the first child is no template and the
    // report fails with a place to record it.
    tree.node(broken.id)->children = {broken.gen};
    // A report node that is not a child of the root is no report of the pass.
    Report nested = add_report(tree, "<p>n</p>", ReportOutputFormat::html);
    auto& kids = tree.node(tree.rootId)->children;
    // Moves the nested report from the root to another report. It is appended there after the
    // template and generated node, so the host report's first two children keep their places.
    kids.erase(std::find(kids.begin(), kids.end(), nested.id));
    tree.node(good[0].id)->children.push_back(nested.id);

    ReportGenInputs in = inputs();
    // The inputs hold only a pointer, so the pool has to outlive the pass.
    in.cpu = &pool;
    auto [generated, failed] = generate_all_reports_internal(tree, in, c.parallel, c.workers);
    // Eight reports exist, but the disabled and nested ones count neither as generated nor as
    // failed: five succeed and one fails.
    EXPECT_EQ(generated, 5u);
    EXPECT_EQ(failed, 1u);
    for (int i = 0; i < 5; ++i) {
      const auto& s = *tree.node(good[i].gen)->reportGenerated;
      EXPECT_EQ(s.status, std::optional<std::string>("generated"));
      // Each body carries its own index, so a result stored on the wrong node by a parallel pass
      // would be noticed.
      EXPECT_NE(read_file(*s.outputPath).find(fmt::format("<body><p>{}</p></body>", i)), std::string::npos);
    }
    // "idle" is the status of a generated node that no result has been applied to.
    EXPECT_EQ(tree.node(off.gen)->reportGenerated->status, std::optional<std::string>("idle"));
    EXPECT_EQ(tree.node(nested.gen)->reportGenerated->status, std::optional<std::string>("idle"));
    EXPECT_EQ(tree.node(broken.gen)->reportGenerated->error, std::optional<std::string>("Report template node missing"));
  }
  RegexTree empty;
  EXPECT_EQ(generate_all_reports_internal(empty, inputs(), true, 0), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

TEST(ReportGeneration, FontStackFromThePreferences) {
  Scratch scratch;
  struct Case {
    std::string prefs;
    std::string_view stack;
  };
  // Only the exact string "mono" selects the monospace stack. Another case, a leading blank, a
  // number or an absent key falls back to the sans stack without an error.
  const std::vector<Case> cases = {
      {R"({"data": {"reportDefaultFont": "mono"}})", reports::kMonoFontStack},
      {R"({"data": {"reportDefaultFont": "Mono"}})", reports::kSansFontStack},
      {R"({"data": {"reportDefaultFont": " mono"}})", reports::kSansFontStack},
      {R"({"data": {"reportDefaultFont": 1}})", reports::kSansFontStack},
      {R"({"data": {}})", reports::kSansFontStack},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next call reads it. The preferences must be read anew on each call, or the second case would
    // still see the first one's font.
    std::ofstream(scratch.root / "prefs" / "preferences.tvpref") << c.prefs;
    EXPECT_EQ(html_body_font_family(), c.stack) << c.prefs;
  }
}

}  // namespace
}  // namespace regex_analysis::commands

namespace regex_analysis::commands {
namespace {

// Records the name and id of every thread a report's PDF is made on.
class ThreadNames : public reports::PdfOutput {
 public:
  std::expected<reports::PdfBytes, std::string> generated_report_pdf(const reports::PdfReportRequest&) const override {
    // Linux limits a thread name to 16 bytes including the terminating zero.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    // Pool threads may call this at the same time on the one shared renderer, so the sets are
    // changed only under the lock.
    std::lock_guard lock(mutex);
    names.insert(name);
    ids.insert(std::this_thread::get_id());
    return reports::PdfBytes{"%PDF-", std::nullopt};
  }
  std::expected<reports::PdfBytes, std::string> page_pdf(std::string_view) const override {
    return reports::PdfBytes{"%PDF-", std::nullopt};
  }
  // The interface's methods are const, so the recording members have to be mutable.
  mutable std::mutex mutex;
  mutable std::set<std::string> names;
  mutable std::set<std::thread::id> ids;
};

// Reports are made on the CPU pool handed in and the caller's thread, never
// on more threads than the workers asked for or the reports there are.
TEST(ReportGeneration, ReportsRunOnThePoolWithOneThreadPerReportAtMost) {
  Scratch scratch;
  char own[16] = {};
  // The caller's thread is allowed to make reports too, so its name must be known before the cases
  // are built.
  pthread_getname_np(pthread_self(), own, sizeof own);
  // Four threads are more than any case permits, so the limits come from the worker and report
  // counts and not from the pool's size.
  util::thread_pool::ThreadPool pool(4, "cpu-test");
  struct Case {
    int reports;
    bool parallel;
    std::uint64_t workers;
    std::set<std::string> allowed;
    std::size_t most_threads;
  };
  // Workers of 0 allow up to one thread per report: three reports, three threads. Five reports
  // with two workers stay at two. A single report, a single worker or a sequential pass stays on
  // the caller's thread.
  const std::vector<Case> cases = {
      {3, true, 0, {own, "cpu-test"}, 3},
      {5, true, 2, {own, "cpu-test"}, 2},
      {1, true, 0, {own}, 1},
      {2, true, 1, {own}, 1},
      {3, false, 0, {own}, 1},
  };
  for (const auto& c : cases) {
    auto names = std::make_shared<ThreadNames>();
    RegexTree tree;
    for (int i = 0; i < c.reports; ++i) add_report(tree, "<p>x</p>", ReportOutputFormat::pdf);
    ReportGenInputs in = inputs("ra_1", names);
    in.cpu = &pool;
    auto [generated, failed] = generate_all_reports_internal(tree, in, c.parallel, c.workers);
    EXPECT_EQ(generated, static_cast<std::uint64_t>(c.reports));
    EXPECT_EQ(failed, 0u);
    // An empty set would satisfy both of the checks below, so first make sure the renderer was
    // called at all.
    EXPECT_FALSE(names->names.empty());
    for (const auto& n : names->names) EXPECT_TRUE(c.allowed.contains(n)) << n << " with " << c.reports << " reports";
    // Counts ids because the pool's threads share one name. It is an upper limit: a quick thread
    // may take several reports, leaving fewer threads used than permitted.
    EXPECT_LE(names->ids.size(), c.most_threads) << c.reports << " reports";
  }
}

}  // namespace
}  // namespace regex_analysis::commands

namespace regex_analysis::commands {
namespace {

TEST(ReportGeneration, OutputFilesStayInTheirSessionFolderWhateverTheIds) {
  Scratch scratch;
  const auto root = *reports::temp_report_root();
  // The process stamp is the process id joined to its start ticks, so a later process that gets
  // the same id still has a different folder.
  EXPECT_EQ(root, scratch.root / "tmp" / fmt::format("sablemoor-{}", ::geteuid()) / "woxloomwright-reports" /
                      fmt::format("{}-{}", ::getpid(), *util::process_stamp::start_ticks(::getpid())));
  struct Case {
    std::string session, report;
    std::optional<ReportOutputFormat> format;
    std::string folder, file;
  };
  // Slashes and backslashes become underscores. A name that is exactly ".." or empty gets a
  // leading underscore, giving "_.." and "_", whereas ".._.._evil" needs none. The id is cleaned
  // before the suffix is added, so the report ".." ends as "_.._generated.pdf". An unset format
  // takes the PDF extension.
  const std::vector<Case> cases = {
      {"ra_1", "node_4", ReportOutputFormat::html, "ra_1", "node_4_generated.html"},
      {"ra_1", "../../evil", ReportOutputFormat::plainText, "ra_1", ".._.._evil_generated.txt"},
      {"..", "a/b\\c", std::nullopt, "_..", "a_b_c_generated.pdf"},
      {"", "..", ReportOutputFormat::pdf, "_", "_.._generated.pdf"},
  };
  for (const auto& c : cases) {
    auto file = reports::report_output_file(c.session, c.report, c.format);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(*file, root / c.folder / c.file) << c.session << " " << c.report;
    // Asking for the path also creates the session's folder, so a caller can write the file
    // straight away.
    EXPECT_TRUE(std::filesystem::is_directory(root / c.folder));
  }
}

}  // namespace
}  // namespace regex_analysis::commands

namespace regex_analysis::commands {
namespace {

// The record with its elapsed time and thread id cut out.
std::string shape_of(const std::string& record) {
  // The value runs to the next blank, so "elapsedMs=12 thread=7" becomes "elapsedMs=* thread=*".
  static const std::regex kVolatile("(elapsedMs|thread)=[^ ]+");
  return std::regex_replace(record, kVolatile, "$1=*");
}

TEST(ReportGeneration, DebugRecordsOfSequentialAndPoolPasses) {
  Scratch scratch;
  RegexTree tree;
  Report a = add_report(tree, "<p>a</p>", ReportOutputFormat::html);
  Report broken = add_report(tree, "<p>b</p>", ReportOutputFormat::html);
  tree.node(broken.id)->children = {broken.gen};
  Report c = add_report(tree, "<p>c</p>", ReportOutputFormat::html);

  {
    // Each capture lives in its own block, so the records of one pass do not run into those of the
    // next.
    util::debug_log::CapturedRecords captured;
    generate_all_reports_internal(tree, inputs("ra_7"), false, 0);
    std::vector<std::string> shapes;
    for (const auto& [target, record] : captured.records()) {
      EXPECT_EQ(target, "wox_loomwright_lib::regex_analysis::commands");
      EXPECT_EQ(record.find("thread="), std::string::npos) << record;
      shapes.push_back(shape_of(record));
    }
    // A sequential pass logs in the order of the reports, and the failing one in the middle does
    // not stop the third. Workers of 0 are logged as the three reports there are, even when the
    // pass is not parallel.
    EXPECT_EQ(shapes, (std::vector<std::string>{
                          "[RA][reports] generating 3 report(s) session='ra_7' parallel=false workers=3",
                          fmt::format("[RA][reports] report='{}' ok=true failed=false elapsedMs=*", a.id),
                          fmt::format("[RA][reports] report='{}' ok=false failed=true elapsedMs=*", broken.id),
                          fmt::format("[RA][reports] report='{}' ok=true failed=false elapsedMs=*", c.id),
                      }));
  }
  {
    util::debug_log::CapturedRecords captured;
    util::thread_pool::ThreadPool pool(2, "cpu-test");
    ReportGenInputs in = inputs("ra_7");
    in.cpu = &pool;
    generate_all_reports_internal(tree, in, true, 2);
    const auto records = captured.records();
    ASSERT_FALSE(records.empty());
    // The opening record is written before any report starts, so its place is fixed although the
    // order of the others is not.
    EXPECT_EQ(records[0].second, "[RA][reports] generating 3 report(s) session='ra_7' parallel=true workers=2");
    // The reports run as parts on the CPU pool and the caller's thread, on
    // no more threads than the two workers asked for.
    std::multiset<std::string> rest;
    std::set<std::string> threads;
    static const std::regex kThread("thread=([^ ]+)");
    for (std::size_t i = 1; i < records.size(); ++i) {
      const std::string& record = records[i].second;
      std::smatch m;
      EXPECT_TRUE(std::regex_search(record, m, kThread)) << record;
      // EXPECT_TRUE does not end the test, so a record without a thread id must be skipped here
      // before its group is read.
      if (!m.empty()) threads.insert(m[1]);
      // The thread id has to be taken out above, before shape_of replaces it with a star.
      rest.insert(shape_of(record));
    }
    EXPECT_LE(threads.size(), 2u);
    std::multiset<std::string> expected;
    // Two records per report, one at the start and one at the end, make six. Comparing multisets
    // ignores how the threads interleave but still notices a record that is missing or written
    // twice.
    for (const auto& [id, ok] : {std::pair{a.id, true}, std::pair{broken.id, false}, std::pair{c.id, true}}) {
      expected.insert(fmt::format("[RA][reports] starting report='{}' thread=*", id));
      expected.insert(fmt::format("[RA][reports] done report='{}' ok={} failed={} elapsedMs=* thread=*", id, ok, !ok));
    }
    EXPECT_EQ(rest, expected);
  }
  {
    util::debug_log::CapturedRecords captured;
    RegexTree empty;
    generate_all_reports_internal(empty, inputs(), true, 0);
    // A tree without reports logs nothing, not even an opening record with a count of zero.
    EXPECT_TRUE(captured.records().empty());
  }
}

}  // namespace
}  // namespace regex_analysis::commands
