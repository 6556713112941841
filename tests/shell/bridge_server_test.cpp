// The bridge over real loopback HTTP: the checks on Host, Origin and token,
// the command route, the event stream and the served files.
#include <httplib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "command_layer/chosen_files.hpp"
#include "command_layer/command_registry.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "command_layer/streamed_json.hpp"
#include "command_layer/written_json.hpp"
#include "shell/app_context.hpp"
#include "shell/bridge_server.hpp"
#include "shell/csp.hpp"
#include "shell/host_services.hpp"

namespace {

// Sixty-four characters, so that the tests can offer a wrong token of the same length and one that
// is a character short.
const std::string kToken(64, 'a');

// A bridge on a real loopback port. Members are destroyed in reverse order, so the bridge goes
// first, while the dispatcher, context, hub and registry it was built on still exist. The tests
// add their commands to the registry and then call start().
struct Fixture {
  command_layer::SharedState state;
  command_layer::NullEventSink none;
  command_layer::CommandRegistry registry{state, none};
  shell::EventHub hub;
  shell::AppContext context = shell::build_app_context();
  std::optional<shell::Dispatcher> dispatcher;
  std::optional<shell::BridgeServer> bridge;
  std::uint16_t port = 0;

  void start() {
    // Until here the registry emits into a sink that drops events; from now on they go to the hub
    // that feeds the event stream.
    registry.set_events(hub);
    dispatcher.emplace(registry);
    bridge.emplace(context, *dispatcher, hub, kToken);
    // Port 0 lets the system pick a free port, and start() returns the one it got. Requests and
    // expected Host values have to use `port`, which stays 0 until then.
    auto p = bridge->start(0);
    ASSERT_TRUE(p) << p.error();
    port = *p;
  }
  // Makes a new client for each call, so that threads can hold one each. The long read timeout
  // leaves room for answers of many MiB.
  httplib::Client client() {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    return c;
  }
  httplib::Headers auth(std::string token = kToken) { return {{"Authorization", "Bearer " + token}}; }
};

// Needs a result that holds a response; a body that is not JSON throws and so fails the test.
command_layer::Json body_of(const httplib::Result& r) { return command_layer::Json::parse(r->body); }

// An export posted by a client that takes the encodings `accepted`,
// answered 200 as JSON, uncompressed.
httplib::Result post_export(Fixture& f, httplib::Client& c, const char* accepted) {
  auto headers = f.auth();
  headers.emplace("Accept-Encoding", accepted);
  auto r = c.Post("/ipc/ra_export_results", headers, "{}", "application/json");
  // A failed connection goes back as an empty result, which the caller's ASSERT_TRUE reports; the
  // checks below would dereference it.
  if (!r) return r;
  EXPECT_EQ(r->status, 200) << accepted;
  EXPECT_FALSE(r->has_header("Content-Encoding")) << accepted;
  EXPECT_TRUE(r->get_header_value("Content-Type").starts_with("application/json")) << accepted;
  return r;
}

}  // namespace

TEST(BridgeServer, CommandsAnswerJsonOrTheirErrorText) {
  Fixture f;
  f.registry.add("ra_test_regex", command_layer::Mode::Sync, [](const command_layer::Args& a, command_layer::CommandContext&) -> command_layer::Reply {
    // Without `text` the handler returns here, with the error that the first case below spells
    // out.
    SABLEMOOR_TRY(auto text, a.required<std::string>("text"));
    return command_layer::Json{{"echo", text}};
  });
  f.registry.add("close_file", command_layer::Mode::Sync, [](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply {
    return nullptr;
  });
  f.start();
  auto c = f.client();
  auto ok = c.Post("/ipc/ra_test_regex", f.auth(), R"({"text":"héllo"})", "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(body_of(ok), (command_layer::Json{{"echo", "héllo"}}));

  auto null_answer = c.Post("/ipc/close_file", f.auth(), "{}", "application/json");
  EXPECT_EQ(null_answer->status, 200);
  // A command with nothing to say still answers valid JSON, the word null, and not an empty body.
  EXPECT_EQ(null_answer->body, "null");

  // Each of these is a 400 whose body is an object with the one member "error". The last case
  // holds a raw 0xFF byte inside a string, which is not UTF-8, so the body is refused as JSON
  // before any command sees it.
  struct Case {
    const char* path;
    const char* body;
    const char* error;
  } cases[] = {
      {"/ipc/ra_test_regex", "{}", "invalid args `text` for command `ra_test_regex`: command ra_test_regex missing required key text"},
      {"/ipc/no_such_command", "{}", "Command no_such_command not found"},
      {"/ipc/open_file", "{}", "Command open_file not found"},  // in the table, no handler
      // A body that is not an object reads as an empty object.
      {"/ipc/ra_test_regex", R"(["text"])", "invalid args `text` for command `ra_test_regex`: command ra_test_regex missing required key text"},
      {"/ipc/ra_test_regex", R"("text")", "invalid args `text` for command `ra_test_regex`: command ra_test_regex missing required key text"},
      {"/ipc/ra_test_regex", "null", "invalid args `text` for command `ra_test_regex`: command ra_test_regex missing required key text"},
      {"/ipc/close_file", "{oops", "request body is not valid JSON"},
      {"/ipc/close_file", "{\"a\": \"\xff\"}", "request body is not valid JSON"},
  };
  for (auto& k : cases) {
    auto r = c.Post(k.path, f.auth(), k.body, "application/json");
    ASSERT_TRUE(r) << k.path;
    EXPECT_EQ(r->status, 400) << k.path;
    EXPECT_EQ(body_of(r), (command_layer::Json{{"error", k.error}})) << k.path;
  }
  // The route exists but takes POST only, so a GET with a valid token is told which method to use.
  auto get = c.Get("/ipc/close_file", f.auth());
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(get->get_header_value("Allow"), "POST");
}

TEST(BridgeServer, HostOriginAndTokenAreChecked) {
  Fixture f;
  // Atomic because the command runs on a thread of the bridge while the test reads the count on
  // its own.
  std::atomic<int> runs{0};
  f.registry.add("close_file", command_layer::Mode::Sync, [&](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply {
    ++runs;
    return nullptr;
  });
  f.start();
  const std::string good_host = "127.0.0.1:" + std::to_string(f.port);
  const std::string local_host = "localhost:" + std::to_string(f.port);
  struct Case {
    std::string host, origin, auth;
    int status;
  } cases[] = {
      {good_host, "", "Bearer " + kToken, 200},
      {local_host, "http://localhost:" + std::to_string(f.port), "Bearer " + kToken, 200},
      {good_host, "http://127.0.0.1:" + std::to_string(f.port), "Bearer " + kToken, 200},
      {good_host, "", "", 401},
      {good_host, "", "Bearer " + std::string(64, 'b'), 401},
      {good_host, "", "Bearer " + kToken.substr(1), 401},
      {good_host, "", kToken, 401},
      {good_host, "http://evil.example", "Bearer " + kToken, 403},
      {good_host, "null", "Bearer " + kToken, 403},
      {good_host, "http://127.0.0.1:1", "Bearer " + kToken, 403},
      {"evil.example:" + std::to_string(f.port), "", "Bearer " + kToken, 403},
      {"127.0.0.1", "", "Bearer " + kToken, 403},
  };
  auto c = f.client();
  int expected_runs = 0;
  for (auto& k : cases) {
    // An explicit Host header takes the place of the one the client would make from its address,
    // so a foreign name can be sent over a loopback connection.
    httplib::Headers h{{"Host", k.host}};
    if (!k.origin.empty()) h.emplace("Origin", k.origin);
    if (!k.auth.empty()) h.emplace("Authorization", k.auth);
    auto r = c.Post("/ipc/close_file", h, "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << k.host << " / " << k.origin << " / " << k.auth;
    // Three of the cases pass, so the command has to have run exactly three times at the end.
    if (k.status == 200) ++expected_runs;
  }
  EXPECT_EQ(runs.load(), expected_runs);  // refused calls never reach the command
  // The page itself needs no token, but a foreign Host is refused there too.
  EXPECT_EQ(c.Get("/")->status, 200);
  EXPECT_EQ(c.Get("/", httplib::Headers{{"Host", "evil.example"}})->status, 403);
  // The token in the query counts for the event stream only.
  EXPECT_EQ(c.Post("/ipc/close_file?token=" + kToken, "{}", "application/json")->status, 401);
}

TEST(BridgeServer, APostWithoutLengthOrChunksIsRefusedWithAText) {
  Fixture f;
  f.start();
  // A plain socket is used because the HTTP client would add a Content-Length by itself.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(f.port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The headers end without Content-Length or Transfer-Encoding. "Connection: close" has the
  // server close after its answer, which is what ends the reading loop below. No handler is
  // registered for this command, yet the answer is about the length, so that check comes before
  // the command is looked up.
  const std::string request = "POST /ipc/list_sessions HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(f.port) +
                              "\r\nAuthorization: Bearer " + kToken + "\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a connection closed early into an error return; without it the SIGPIPE
  // would end the whole test process.
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string raw;
  char buf[4096];
  // recv returns 0 once the peer has closed and -1 on an error; both end the loop, and whatever
  // arrived until then is checked.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  // rfind with position 0 can match at the very start only, so this asks whether the answer begins
  // with the status line.
  EXPECT_EQ(raw.rfind("HTTP/1.1 400 ", 0), 0u) << raw;
  EXPECT_NE(raw.find("\r\n\r\n{\"error\":\"request body without Content-Length\"}"), std::string::npos) << raw;
}

// Eight clients at once post a synchronous command that records how many of its runs overlap and
// which threads they are on.
TEST(BridgeServer, SynchronousCommandsRunOneAtATimeOnOneThread) {
  Fixture f;
  std::mutex m;
  std::set<std::thread::id> threads;
  std::atomic<int> active{0}, most{0};
  f.registry.add("get_lines", command_layer::Mode::Sync, [&](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply {
    int now = ++active;
    int seen = most.load();
    // Raises `most` to `now` unless it is already as high. A failed exchange reloads `seen`, so
    // the loop ends as soon as another run has stored a value at least as large.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    {
      // A std::set may not be changed by two threads at once, and this handler must not rely on
      // the very thing the test is checking.
      std::lock_guard lock(m);
      threads.insert(std::this_thread::get_id());
    }
    // Keeps each run active for a while, so that runs which could overlap would do so and push
    // `most` above 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --active;
    return nullptr;
  });
  f.start();
  std::vector<std::thread> callers;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    // Each thread has a client of its own and only counts its successes; 8 callers of 5 posts each
    // make the 40 expected below.
    callers.emplace_back([&] {
      auto c = f.client();
      for (int j = 0; j < 5; ++j)
        if (auto r = c.Post("/ipc/get_lines", f.auth(), "{}", "application/json"); r && r->status == 200) ++ok;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(ok.load(), 40);
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(threads.size(), 1u);
  // The one thread is the bridge's own, not the thread that runs the test.
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(BridgeServer, EventsReachTheStreamAsDataFrames) {
  Fixture f;
  f.registry.add("open_file", command_layer::Mode::Async, [](const command_layer::Args& a, command_layer::CommandContext& ctx) -> command_layer::Reply {
    SABLEMOOR_TRY(auto path, a.required<std::string>("path"));
    // The event is emitted before the command answers, so the stream and the answer carry it
    // independently of each other.
    ctx.events.emit("file://index-ready", command_layer::Json{{"fileId", path}, {"lineCount", 3}});
    return command_layer::Json{{"fileId", path}};
  });
  f.start();

  std::string received;
  std::mutex m;
  std::atomic<bool> done{false};
  // The request blocks while the stream stays open, so it needs a thread of its own. The post to
  // open_file waits until the hub counts a subscriber, so that the stream is listening before the
  // event is emitted.
  std::thread reader([&] {
    auto c = f.client();
    c.Get("/ipc/events?token=" + kToken, [&](const char* data, std::size_t n) {
      std::lock_guard lock(m);
      received.append(data, n);
      // Network reads can split a frame anywhere, so the text gathered so far is searched, not the
      // latest piece. It is complete once a data line follows an earlier block and the text ends
      // with the blank line that closes a frame.
      if (received.find("\n\ndata: ") != std::string::npos && received.ends_with("\n\n")) done = true;
      // Returning false makes the client drop the request; without that the stream would stay open
      // and the join below would not return.
      return !done.load();
    });
  });
  while (f.hub.subscriber_count() == 0) std::this_thread::yield();
  auto c = f.client();
  auto r = c.Post("/ipc/open_file", f.auth(), R"({"path":"f1"})", "application/json");
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(body_of(r), (command_layer::Json{{"fileId", "f1"}}));
  reader.join();
  std::lock_guard lock(m);
  auto at = received.find("data: ");
  ASSERT_NE(at, std::string::npos) << received;
  // Six is the length of "data: ". The frame runs from just after it to the blank line, hence the
  // search from `at` and the same offset taken off the length.
  std::string frame = received.substr(at + 6, received.find("\n\n", at) - at - 6);
  EXPECT_EQ(command_layer::Json::parse(frame),
            (command_layer::Json{{"event", "file://index-ready"}, {"payload", {{"fileId", "f1"}, {"lineCount", 3}}}}));
  // Without the token no stream opens.
  EXPECT_EQ(c.Get("/ipc/events")->status, 401);
}

TEST(BridgeServer, PagesCarryTheCompletedPolicyAndFilesTheirBytes) {
  Fixture f;
  f.start();
  auto c = f.client();
  // A path that names no file answers with the page itself, so a route handled inside the page can
  // be loaded directly.
  auto page = c.Get("/some/deep/route");
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<div id=\"app\"></div>"), std::string::npos);
  std::string policy = page->get_header_value("Content-Security-Policy");
  EXPECT_EQ(policy, shell::csp::complete_for_html(shell::csp::kPolicy, f.context.files.script_hashes()));
  // The comparison above uses the same function on both sides, so it would hold with no hashes at
  // all; this checks that at least one got in.
  EXPECT_NE(policy.find("'sha256-"), std::string::npos);
  // Checks the first script it finds and stops there.
  for (auto& key : f.context.files.keys()) {
    if (!key.ends_with(".js")) continue;
    auto r = c.Get(key);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->body, shell::embedded_files::serve(f.context.files, key)->bytes);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    // The policy header goes out with the page and not with a script.
    EXPECT_FALSE(r->has_header("Content-Security-Policy"));
    break;
  }
  EXPECT_EQ(c.Post("/index.html", "{}", "application/json")->status, 405);
  // The host's calls: without a window the dialogs answer a clear error.
  auto dialog = c.Post("/shell/dialog_open", f.auth(), "{}", "application/json");
  // No host services were set, so the dialog route answers an error and the page can tell the user
  // why.
  EXPECT_EQ(dialog->status, 400);
  EXPECT_EQ(body_of(dialog), (command_layer::Json{{"error", shell::kNoDialog}}));
  auto version = c.Post("/shell/app_version", f.auth(), "{}", "application/json");
  // The version is spelled out here, so a new version number has to be entered here as well.
  EXPECT_EQ(body_of(version), command_layer::Json("2.0.2"));
  EXPECT_EQ(body_of(c.Post("/shell/app_name", f.auth(), "{}", "application/json")), command_layer::Json("WoxSablemoor"));
  // The host's calls need the token just as commands do. An unknown one is a 404, while an unknown
  // command is a 400.
  EXPECT_EQ(c.Post("/shell/app_version", "{}", "application/json")->status, 401);
  EXPECT_EQ(c.Post("/shell/no_such_call", f.auth(), "{}", "application/json")->status, 404);
}

namespace {
// A host whose dialogs answer fixed picks.
struct PickingHost : shell::HostServices {
  // Returns an array, as for a request that allows several files; the bridge has to record each
  // entry and not just the first.
  command_layer::Reply open_dialog(const command_layer::Json&) override { return command_layer::Json::array({"/picked/a.log", "/picked/b.log"}); }
  command_layer::Reply save_dialog(const command_layer::Json&) override { return command_layer::Json("/picked/out.csv"); }
  void set_close_handler(bool) override {}
};
}  // namespace

TEST(BridgeServer, DialogAnswersAreRecordedAsTheUsersPicks) {
  Fixture f;
  PickingHost host;
  f.start();
  // The dialogs can be supplied after the bridge has started; the calls that follow already use
  // them.
  f.bridge->set_host_services(&host);
  auto c = f.client();
  auto opened = c.Post("/shell/dialog_open", f.auth(), R"({"multiple":true})", "application/json");
  ASSERT_EQ(opened->status, 200);
  auto saved = c.Post("/shell/dialog_save", f.auth(), "{}", "application/json");
  ASSERT_EQ(saved->status, 200);
  EXPECT_TRUE(command_layer::write_guard::vouched_of(f.state).is_dialog_pick("/picked/a.log", command_layer::write_guard::Pick::Open));
  EXPECT_TRUE(command_layer::write_guard::vouched_of(f.state).is_dialog_pick("/picked/b.log", command_layer::write_guard::Pick::Open));
  // Picks are kept by kind: choosing a file to open does not make it a path chosen for saving.
  EXPECT_FALSE(command_layer::write_guard::vouched_of(f.state).is_dialog_pick("/picked/a.log", command_layer::write_guard::Pick::Save));
  EXPECT_TRUE(command_layer::write_guard::vouched_of(f.state).is_dialog_pick("/picked/out.csv", command_layer::write_guard::Pick::Save));
  // `host` is declared after the fixture and so is destroyed before it. The bridge has to let go
  // of the pointer first, or it would outlive the object it points to.
  f.bridge->set_host_services(nullptr);
}

// Without a window the page asks for a path in its own field and hands the
// typed path to the host, which records it as the user's pick (a filter or
// workspace file for later runs too); where the window has its dialogs only
// their answers count.
TEST(BridgeServer, APathTypedInThePageCountsOnlyInAHostWithoutDialogs) {
  namespace wg = command_layer::write_guard;
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path prefs = std::filesystem::temp_directory_path() /
                                      ("sablemoor-prompt-" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id may have left, so that "new.tvworkspace"
  // really is absent.
  std::filesystem::remove_all(prefs);
  std::filesystem::create_directories(prefs);
  ::setenv("WOX_TV_PREFS_DIR", prefs.c_str(), 1);
  std::ofstream(prefs / "there.tvworkspace") << "{}";
  // Built after the environment variable is set, so that code reading it from here on finds the
  // scratch folder.
  Fixture f;
  f.start();
  auto c = f.client();
  auto post = [&](const char* call, const command_layer::Json& body) {
    return c.Post(fmt::format("/shell/{}", call).c_str(), f.auth(), body.dump(), "application/json");
  };
  EXPECT_EQ(body_of(post("has_dialogs", command_layer::Json::object())), command_layer::Json(false));
  const std::string there = (prefs / "there.tvworkspace").string();
  // The folder "sub" is never created, yet the answer below names the path with "sub/.." taken
  // out, so tidying the path must not depend on its parts existing.
  const std::string fresh = (prefs / "sub/../new.tvworkspace").string();
  // A relative path is refused with a text meant for the user. A full one is answered in its
  // tidied form along with whether the file exists; a file that is not there yet is no error.
  struct Case {
    command_layer::Json body;
    int status;
    command_layer::Json answer;
  } cases[] = {
      {{{"path", "w.tvworkspace"}, {"save", true}}, 400,
       {{"error", "Enter a full path starting with \"/\" (got \"w.tvworkspace\")"}}},
      {{{"path", there}, {"save", true}}, 200, {{"path", there}, {"exists", true}}},
      {{{"path", fresh}}, 200, {{"path", (prefs / "new.tvworkspace").string()}, {"exists", false}}},
  };
  for (const auto& k : cases) {
    auto r = post("dialog_prompt", k.body);
    EXPECT_EQ(r->status, k.status) << k.body.dump();
    EXPECT_EQ(body_of(r), k.answer) << k.body.dump();
  }
  auto& vouched = wg::vouched_of(f.state);
  EXPECT_TRUE(vouched.is_dialog_pick(there, wg::Pick::Save));
  // The pick is recorded under the tidied path, so a later check has to ask for that spelling.
  // Without "save" in the request it counts as a pick for opening, with it as one for saving.
  EXPECT_TRUE(vouched.is_dialog_pick((prefs / "new.tvworkspace").string(), wg::Pick::Open));
  EXPECT_TRUE(command_layer::chosen_files::chosen_files_of(f.state).holds(there));

  PickingHost host;
  f.bridge->set_host_services(&host);
  const std::string claimed = (prefs / "claimed.tvworkspace").string();
  EXPECT_EQ(body_of(post("has_dialogs", command_layer::Json::object())), command_layer::Json(true));
  // Once the host has dialogs, a path claimed by the page is refused, and the two checks below
  // make sure that the refusal left no record behind.
  EXPECT_EQ(post("dialog_prompt", {{"path", claimed}})->status, 400);
  EXPECT_FALSE(vouched.is_dialog_pick(claimed, wg::Pick::Open));
  EXPECT_FALSE(command_layer::chosen_files::chosen_files_of(f.state).holds(claimed));
  // As above, the bridge must drop the host before `host` goes out of scope.
  f.bridge->set_host_services(nullptr);
  ::unsetenv("WOX_TV_PREFS_DIR");
  std::filesystem::remove_all(prefs);
}

// An answer of several MiB of text (an export) is written as it is
// serialised: the same bytes as the compact dump, invalid UTF-8 replaced
// and control characters escaped, uncompressed whatever the client takes.
TEST(BridgeServer, LongAnswersArriveAsTheirCompactDump) {
  Fixture f;
  std::string plain;
  while (plain.size() < (3u << 20)) plain += "a,\"b\"\n\t\\ \x01 \xff\xfe é 日本 </script>\r";
  const command_layer::Json answer{{"plain", plain}, {"html", ""}, {"rows", {1, 2.5, nullptr, true}}};
  f.registry.add("ra_export_results", command_layer::Mode::Sync,
                 [&](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply { return answer; });
  f.start();
  auto c = f.client();
  // Keeps the client from unpacking a body, so that the comparison sees the bytes as they
  // travelled.
  c.set_decompress(false);
  // An indent of -1 gives the compact form. The replace handler puts U+FFFD in place of invalid
  // UTF-8; the default handler would throw on the 0xFF bytes in `plain`.
  const std::string expected = answer.dump(-1, ' ', false, command_layer::Json::error_handler_t::replace);
  for (const char* accepted : {"gzip, deflate, br", "br", ""}) {
    auto r = post_export(f, c, accepted);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.size(), expected.size()) << accepted;
    // Compared inside EXPECT_TRUE so that a mismatch does not print several MiB; the size check
    // before it gives the first hint.
    EXPECT_TRUE(r->body == expected) << accepted;
    // Sent as it is made, with its length told beforehand.
    EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(expected.size())) << accepted;
  }
}

// A text long enough to be escaped on several threads in parts, over
// several rounds, arrives as the library's compact dump: the part borders
// fall inside multi-byte characters, cut-short and invalid sequences, and
// escapes, and the text ends inside a character.
TEST(BridgeServer, TextsEscapedInPartsArriveAsTheirCompactDump) {
  Fixture f;
  // One leading byte shifts all the units that follow, so they do not start at round offsets.
  std::string text = "x";
  // Twenty bytes: a four-byte character, a three-byte one cut short after two, the same one whole,
  // a control character, a quote, a backslash, a two-byte character, an encoded surrogate (invalid
  // in UTF-8) and plain text. The literal is split before "ab" because those letters are hex
  // digits and would otherwise be read as part of the \x80 escape.
  const std::string unit = "\xf0\x9f\x98\x80\xe6\x97\xe6\x97\xa5\x01\"\\\xc3\xa9\xed\xa0\x80" "ab\n";
  while (text.size() < (40u << 20)) text += unit;
  // The first two bytes of a four-byte character: with nothing after them, they have to be
  // replaced at the very end of the text.
  text.append("\xf0\x9f", 2);
  const command_layer::Json answer{{"plain", text}, {"html", "<p>\xff</p>"}, {"n", 7}};
  f.registry.add("ra_export_results", command_layer::Mode::Sync,
                 [&](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply { return answer; });
  f.start();
  auto c = f.client();
  const std::string expected = answer.dump(-1, ' ', false, command_layer::Json::error_handler_t::replace);
  auto r = c.Post("/ipc/ra_export_results", f.auth(), "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // A wrong length stops the test here, before 40 MiB are compared.
  ASSERT_EQ(r->body.size(), expected.size());
  EXPECT_TRUE(r->body == expected);
  EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(expected.size()));
}

// A text handed over in parts.
struct PartsSource : command_layer::TextSource {
  std::vector<std::string> parts;
  // Only moves forward, so a source can be read once and each answer needs a new one.
  std::size_t at = 0;
  std::size_t fail_after = SIZE_MAX;  // throws when asked for the part after this many
  // False alone means the end. An empty part returned with true is an ordinary part, and the
  // reader has to ask again.
  bool next(std::string& part) override {
    part.clear();
    // Tested before the end, so that a source can also fail in place of reporting that it is
    // finished. With fail_after at 1 the first part is delivered and the second call throws.
    if (at == fail_after) throw std::runtime_error("render failed");
    if (at == parts.size()) return false;
    part = parts[at++];
    return true;
  }
};

// An answer sent as it renders arrives as the compact dump of its texts
// whole, uncompressed whatever the client takes: its parts cut inside
// multi-byte characters, invalid and cut-short sequences and escapes, one
// part long enough to be escaped on several threads, empty parts, and a
// text that ends inside a character. An error found before the command
// answers is answered as its error; a fault after the first bytes cuts
// the connection, so no answer is taken for whole.
TEST(BridgeServer, StreamedAnswersArriveAsTheCompactDumpOfTheirTexts) {
  Fixture f;
  const std::string unit = "\xf0\x9f\x98\x80\xe6\x97\xe6\x97\xa5\x01\"\\\xc3\xa9\xed\xa0\x80,ab\n\xff";
  std::string text;
  std::vector<std::string> parts;
  // Part k holds k % 7 units less its first k % 5 bytes. Part 7 is empty; part 8 is one unit
  // without three bytes, so it starts with the last byte of a four-byte character.
  for (std::size_t k = 1; k < 400; ++k) {
    std::string part;
    for (std::size_t n = 0; n < k % 7; ++n) part += unit;
    // substr throws when the start lies past the end, and part 7 would ask for offset 2 of an
    // empty string; the minimum prevents that.
    part = part.substr(std::min(part.size(), k % 5));  // cut inside a character
    // Part 200 is grown to 9 MiB, to be the one long enough for several threads.
    if (k == 200) while (part.size() < (9u << 20)) part += unit;
    // The expected dump is made from the joined text, so a sequence that crosses from one part to
    // the next has to be treated as if there were no border.
    text += part;
    parts.push_back(part);
  }
  parts.push_back("\xf0\x9f");
  text += parts.back();
  std::string failing;  // "": the answer's source fails after its first part; else the command's error
  f.registry.add("ra_export_results", command_layer::Mode::Async,
                 [&](const command_layer::Args&, command_layer::CommandContext& ctx) -> command_layer::Reply {
                   // Returned before a source exists, so nothing has been sent and the bridge can
                   // still choose the status.
                   if (!failing.empty() && failing != "late") return std::unexpected(failing);
                   EXPECT_TRUE(ctx.streamed);
                   // Made anew for every request, since the sources of an earlier answer have been
                   // read to their end.
                   auto plain = std::make_unique<PartsSource>();
                   plain->parts = parts;
                   if (failing == "late") plain->fail_after = 1;
                   auto answer = std::make_shared<command_layer::StreamedJson>();
                   answer->members.emplace_back("plain", std::move(plain));
                   // A source without parts, which has to arrive as an empty string and not as a
                   // missing member.
                   answer->members.emplace_back("html", std::make_unique<PartsSource>());
                   ctx.streamed->answer = std::move(answer);
                   // The answer travels through ctx.streamed; the null returned beside it is not
                   // what the client receives.
                   return command_layer::Json(nullptr);
                 });
  f.start();
  auto c = f.client();
  c.set_decompress(false);
  const command_layer::Json whole{{"plain", text}, {"html", ""}};
  const std::string expected = whole.dump(-1, ' ', false, command_layer::Json::error_handler_t::replace);
  for (const char* accepted : {"gzip, deflate, br", ""}) {
    auto r = post_export(f, c, accepted);
    ASSERT_TRUE(r);
    // The length is unknown while the texts are still being rendered, so the body goes out in
    // chunks and without a Content-Length.
    EXPECT_EQ(r->get_header_value("Transfer-Encoding"), "chunked") << accepted;
    EXPECT_FALSE(r->has_header("Content-Length")) << accepted;
    ASSERT_EQ(r->body.size(), expected.size()) << accepted;
    EXPECT_TRUE(r->body == expected) << accepted;
  }
  // The handler holds `failing` by reference, so setting it here changes what the next request
  // gets.
  failing = "Unknown export format: csv";
  auto refused = c.Post("/ipc/ra_export_results", f.auth(), "{}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(body_of(refused), command_layer::Json({{"error", failing}}));
  failing = "late";
  auto cut = c.Post("/ipc/ra_export_results", f.auth(), "{}", "application/json");
  EXPECT_FALSE(cut && cut->body == expected);
  // With the first part already sent, the status can no longer turn into an error. The chunked
  // body breaks off without its closing chunk, and the client reports a failed request instead of
  // a short answer.
  EXPECT_FALSE(cut) << "a cut answer arrived as whole: " << (cut ? cut->body.substr(0, 40) : "");
}

// An answer its command wrote as JSON text arrives as exactly those bytes,
// long or short, uncompressed and with its length.
TEST(BridgeServer, WrittenAnswersArriveAsTheirBytes) {
  Fixture f;
  // The command answers whatever this holds when it runs, so each round of the loop below sets it
  // before posting.
  std::string text;
  f.registry.add("ra_get_graph_data", command_layer::Mode::Sync,
                 [&](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply {
                   return command_layer::written_json(std::vector<std::uint8_t>(text.begin(), text.end()));
                 });
  f.start();
  auto c = f.client();
  c.set_decompress(false);
  std::string points;
  while (points.size() < (3u << 20)) points += "1.5,-0.0,null,1e-07,";
  // Both elements have to be std::string for the braced list to have one type, hence the explicit
  // conversion of the first. One text is short and the other over 3 MiB, so both lengths take the
  // same checks.
  for (const std::string& written :
       {std::string(R"({"type":"graphError","message":"No X axis configured"})"),
        R"({"type":"lineSeries","series":[{"label":"é \" \u0001","x":[)" + points + R"(2.0],"y":[]}],"x_label":""})"}) {
    text = written;
    auto headers = f.auth();
    headers.emplace("Accept-Encoding", "gzip, deflate, br");
    auto r = c.Post("/ipc/ra_get_graph_data", headers, "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_FALSE(r->has_header("Content-Encoding"));
    EXPECT_EQ(r->body.size(), written.size());
    // Compared with the command's own bytes and not with a dump of them, so number spellings such
    // as 1e-07 and -0.0 have to come through untouched.
    EXPECT_TRUE(r->body == written);
    EXPECT_TRUE(r->get_header_value("Content-Type").starts_with("application/json"));
    EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(written.size()));
  }
}

TEST(BridgeServer, AnswersTravelUncompressedAndFilesInTheirBuiltInBrotli) {
  Fixture f;
  // A single repeated letter would shrink to almost nothing, so an answer left uncompressed is not
  // a matter of poor gain.
  const std::string long_text(200000, 'x');
  f.registry.add("get_lines", command_layer::Mode::Sync, [&](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply {
    return command_layer::Json{{"text", long_text}};
  });
  f.start();
  auto c = f.client();
  c.set_decompress(false);  // see the bytes as they travel
  for (const char* accepted : {"gzip, deflate, br", "br", "gzip"}) {
    auto headers = f.auth();
    headers.emplace("Accept-Encoding", accepted);
    auto r = c.Post("/ipc/get_lines", headers, "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_FALSE(r->has_header("Content-Encoding")) << accepted;
    EXPECT_EQ(body_of(r), (command_layer::Json{{"text", long_text}})) << accepted;
  }
  std::string script;
  for (auto& key : f.context.files.keys())
    if (key.ends_with(".js")) script = key;
  ASSERT_FALSE(script.empty());
  // Holds the file both ways, as plain bytes and in its brotli form, and the cases below expect
  // one or the other exactly.
  auto served = shell::embedded_files::serve(f.context.files, script);
  ASSERT_TRUE(served);
  // "br" has to be matched as a whole name, so "brotli" does not count. Spaces around the weight
  // are allowed, any weight above zero shown here accepts it, and q=0 refuses it.
  struct Case {
    const char* accepted;
    bool brotli;
  } cases[] = {
      {"gzip, deflate, br", true}, {"br", true}, {"gzip, br ; q=0.5", true}, {"br;q=0", false},
      {"gzip, deflate", false},    {"", false},  {"brotli", false},
  };
  for (const Case& k : cases) {
    httplib::Headers headers{{"Accept-Encoding", k.accepted}};
    auto r = c.Get(script, headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // get_header_value gives an empty string for an absent header, so "" here means that the plain
    // bytes carry no Content-Encoding.
    EXPECT_EQ(r->get_header_value("Content-Encoding"), k.brotli ? "br" : "") << k.accepted;
    EXPECT_EQ(r->body, k.brotli ? std::string(served->compressed) : served->bytes) << k.accepted;
    // The type describes the script itself and stays the same whether or not the bytes are
    // compressed.
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  }
}
