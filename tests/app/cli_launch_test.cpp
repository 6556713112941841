/*
 * Checks how the command line becomes a launch configuration or an error message, first in process
 * and then through the real program. The tables pass argument lists to parse_command_line and
 * compare text, so one string covers success and failure alike. The value rules of the test-mode
 * port have a table of their own. The last test starts the built binary and looks at its exit code
 * and standard error.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_launch.hpp"
#include "app/test_mode_port.hpp"

namespace {

using Args = std::vector<std::string>;

// Turns either outcome into one string, the configuration as JSON or the message behind ERROR, so
// that an unexpected failure shows its reason in the comparison. Only config is printed, so a
// thread count does not show here.
std::string config_json(const Args& args) {
  auto p = app::cli_launch::parse_command_line(args);
  if (!p) return "ERROR: " + p.error();
  return app::cli_launch::to_json(p->config).dump();
}

// What a start without arguments gives. The key order is part of the comparison, as the cases
// match the dumped text.
const std::string kNormal =
    R"({"headless":false,"mode":"normal","batchfile":null,"logfile":null,"session":null,)"
    R"("reportDir":null,"spillEnabled":null,"spillDir":null,"spillThreshold":null,)"
    R"("mcpMode":false,"mcpPort":7447,"testModePort":null})";

TEST(CliLaunch, LaunchConfigTable) {
  struct Case {
    Args args;
    std::string json;
  };
  // An option can be accepted and still leave no trace: --port 9000 alone keeps 7447, while the
  // same port with --batchfile is taken. Empty --logfile and --session count as not given, yet an
  // empty --reportdir stays an empty string and replaces the earlier r1. Of --spill and --nospill
  // the last one wins, in both orders. A bare path is the batch file under --mcp, which is
  // headless without --batch; with --batch as well, the mode stays headlessBatchFile and only
  // mcpMode tells of the server.
  const std::vector<Case> cases = {
      {{}, kNormal},
      {{"--port", "9000"}, kNormal},
      {{"--logfile", "", "--session", ""}, kNormal},
      {{"--batchfile", "w.tvbatch", "--port", "9000"},
       R"({"headless":false,"mode":"guiBatchFile","batchfile":"w.tvbatch","logfile":null,"session":null,"reportDir":null,"spillEnabled":null,"spillDir":null,"spillThreshold":null,"mcpMode":false,"mcpPort":9000,"testModePort":null})"},
      {{"--logfile", "a.log", "--session", "s.tvsession"},
       R"({"headless":false,"mode":"guiLogSession","batchfile":null,"logfile":"a.log","session":"s.tvsession","reportDir":null,"spillEnabled":null,"spillDir":null,"spillThreshold":null,"mcpMode":false,"mcpPort":7447,"testModePort":null})"},
      {{"--batch", "--batchfile", "w.tvbatch", "--mcp"},
       R"({"headless":true,"mode":"headlessBatchFile","batchfile":"w.tvbatch","logfile":null,"session":null,"reportDir":null,"spillEnabled":null,"spillDir":null,"spillThreshold":null,"mcpMode":true,"mcpPort":7447,"testModePort":null})"},
      {{"--batch", "--logfile", "a.log", "--session", "s", "--spill", "--nospill"},
       R"({"headless":true,"mode":"headlessLogSession","batchfile":null,"logfile":"a.log","session":"s","reportDir":null,"spillEnabled":false,"spillDir":null,"spillThreshold":null,"mcpMode":false,"mcpPort":7447,"testModePort":null})"},
      {{"--mcp", "w.tvbatch", "--port", "8000"},
       R"({"headless":true,"mode":"mcpServer","batchfile":"w.tvbatch","logfile":null,"session":null,"reportDir":null,"spillEnabled":null,"spillDir":null,"spillThreshold":null,"mcpMode":true,"mcpPort":8000,"testModePort":null})"},
      {{"--mcp", "--batchfile", "w.tvbatch", "--port", "+80", "--nospill", "--spill"},
       R"({"headless":true,"mode":"mcpServer","batchfile":"w.tvbatch","logfile":null,"session":null,"reportDir":null,"spillEnabled":true,"spillDir":null,"spillThreshold":null,"mcpMode":true,"mcpPort":80,"testModePort":null})"},
      {{"--reportdir", "r1", "--reportdir", "", "--spilldir", "/sp", "--spillthreshold", "0",
        "-enable_test_mode= 9000 ", "--threads=4"},
       R"({"headless":false,"mode":"normal","batchfile":null,"logfile":null,"session":null,"reportDir":"","spillEnabled":null,"spillDir":"/sp","spillThreshold":0,"mcpMode":false,"mcpPort":7447,"testModePort":9000})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(config_json(c.args), c.json);
  }
}

TEST(CliLaunch, ErrorsTable) {
  struct Case {
    Args args;
    std::string error;
  };
  // One and two dashes spell the same option, so -enable_test_mode=9000 with
  // --enable_test_mode=9001 is a repeat. The -threads message quotes its value untrimmed, as in '
  // -1'; --port does not trim at all and refuses ' 80'. An empty --batchfile does not satisfy
  // --batch, and a value that starts with a dash is not taken as a path.
  const std::vector<Case> cases = {
      {{"app.log"}, "Unknown argument: app.log. Use --help for usage."},
      {{"--port=80"}, "Unknown argument: --port=80. Use --help for usage."},
      {{"-enable_test_mode"}, "-enable_test_mode requires a port: -enable_test_mode=<port>"},
      {{"-enable_test_mode=0"}, "-enable_test_mode: 0 is not a usable port (1-65533)"},
      {{"-enable_test_mode="}, "-enable_test_mode: -enable_test_mode= needs a port number"},
      {{"-enable_test_mode=9000", "--enable_test_mode=9001"}, "-enable_test_mode given more than once"},
      {{"-threads=0"}, "-threads: must be at least 1"},
      {{"-threads=8x"}, "-threads: '8x' is not a positive integer"},
      {{"--threads= -1"}, "-threads: ' -1' is not a positive integer"},
      {{"-threads"}, "-threads requires a count: -threads=<n>"},
      {{"-threads=2", "-threads=3"}, "-threads given more than once"},
      {{"--port", "0"}, "--port must be a valid port number (1–65535), got '0'"},
      {{"--port", "65536"}, "--port must be a valid port number (1–65535), got '65536'"},
      {{"--port", " 80"}, "--port must be a valid port number (1–65535), got ' 80'"},
      {{"--port"}, "--port requires a port number"},
      {{"--spillthreshold", "-5"}, "--spillthreshold must be a positive integer, got '-5'"},
      {{"--spillthreshold"}, "--spillthreshold requires an integer"},
      {{"--logfile", "a.log"}, "When using --logfile or --session, both options are required."},
      {{"--batchfile", "w", "--logfile", "a", "--session", "s"},
       "Cannot combine --batchfile with --logfile/--session. Choose one workspace form."},
      {{"--batch"}, "With --batch, provide either --batchfile <path> or both --logfile and --session."},
      {{"--batch", "--batchfile", ""},
       "With --batch, provide either --batchfile <path> or both --logfile and --session."},
      {{"--session", "-x"}, "--session path must not start with '-'"},
      {{"--reportdir"}, "--reportdir requires a directory path"},
      {{"--spilldir", "-d"}, "--spilldir path must not start with '-'"},
      {{"--batchfile"}, "--batchfile requires a path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(config_json(c.args), "ERROR: " + c.error);
  }
}

TEST(CliLaunch, ThreadCountIsTrimmedAndTestModeTakesItsPortFirst) {
  auto p = app::cli_launch::parse_command_line({"-threads= 8 "});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->threads, 8u);
  // The test-mode pass runs before the option pass, so its error wins.
  auto e = app::cli_launch::parse_command_line({"bogus", "-enable_test_mode"});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "-enable_test_mode requires a port: -enable_test_mode=<port>");
}

TEST(TestModePort, ValueTable) {
  struct Case {
    std::string value;
    std::string answer;  // the port, or the message
  };
  // The limits are tested from both sides. 4294967295 still fits 32 bits and is refused for its
  // range, while 4294967296 does not fit and is no port number at all. ErrorsTable shows the
  // parser putting the option name and a colon before these messages.
  const std::vector<Case> cases = {
      {"8080", "8080"}, {" 8080 ", "8080"}, {"+8080", "8080"}, {"1", "1"}, {"65533", "65533"},
      {"0", "0 is not a usable port (1-65533)"},
      {"65534", "65534 is not a usable port (1-65533)"},
      {"4294967295", "4294967295 is not a usable port (1-65533)"},
      {"4294967296", "\"4294967296\" is not a port number"},
      {"-1", "\"-1\" is not a port number"},
      {"+", "\"+\" is not a port number"},
      {"80x", "\"80x\" is not a port number"},
      {"   ", "-enable_test_mode= needs a port number"},
  };
  for (const auto& c : cases) {
    auto r = app::test_mode::port_from_value(c.value);
    EXPECT_EQ(r ? std::to_string(*r) : r.error(), c.answer) << c.value;
  }
}

struct ProcessResult {
  int exit_code;
  std::string err;
};

// Runs the program with the arguments; captures standard error.
ProcessResult run_program(const std::string& args) {
  // The order of the redirections matters: standard error goes to the pipe first, and only then is
  // standard output discarded. The shell splits args, so blanks separate arguments.
  std::string cmd = std::string(SABLEMOOR_BINARY) + " " + args + " 2>&1 >/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
  // The output has been read to its end by now, so the program cannot be stuck on a full pipe
  // while pclose waits for it.
  int status = pclose(f);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CliProcess, HelpAndErrorsExitCodes) {
  // The text depends on the program path, so it is built from the same path that run_program
  // starts.
  std::string usage = app::cli_launch::usage_text(SABLEMOOR_BINARY);
  ASSERT_TRUE(usage.starts_with("Sablemoor — command-line usage\n"));
  ASSERT_TRUE(usage.ends_with("(no GUI).\n\n\n"));

  // --logfile lacks its path here, but help wins over that error.
  auto help = run_program("--logfile --help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, usage);

  auto h = run_program("-enable_test_mode -h");
  EXPECT_EQ(h.exit_code, 0);

  auto bad = run_program("app.log");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err, "Error: Unknown argument: app.log. Use --help for usage.\n" + usage);

  auto port = run_program("--port 0");
  EXPECT_EQ(port.exit_code, 1);
  EXPECT_TRUE(port.err.starts_with("Error: --port must be a valid port number (1–65535), got '0'\n"));

  auto batch = run_program("--batch");
  EXPECT_EQ(batch.exit_code, 1);
  EXPECT_TRUE(batch.err.starts_with(
      "Error: With --batch, provide either --batchfile <path> or both --logfile and --session.\n"));
}

}  // namespace
