// An export stops with what it reads: its session removed or its node
// deleted while the rows render, the rest is not rendered and the export
// answers the "not found" of what went, or, once its first part is sent,
// ends unfinished; an export of a session still there renders to the end.
#include <chrono>
#include <future>
#include <stdexcept>

#include "commands_fixture.hpp"
#include "command_layer/streamed_json.hpp"
#include "regex_analysis/commands/render_stops.hpp"
#include "regex_analysis/tables/result_export.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "util/thread_pool.hpp"

namespace racmd_test {
namespace {

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;

constexpr std::size_t kRows = 20000;

class ExportStops : public CommandsTest {
 protected:
  struct Made {
    std::string session, node;
  };
  // A session with a node of many rows.
  Made make_session() {
    const auto session = call("ra_create_session", {{"fileId", "f"}});
    EXPECT_TRUE(session);
    Made out{session->get<std::string>(), {}};
    out.node = call("ra_add_node", {{"sessionId", out.session}, {"parentId", "root"}, {"pattern", "x"},
                                    {"replacement", ""}, {"searchType", "pcre2"}})
                   ->get<std::string>();
    with_tree(out.session, [&](m::RegexTree& t) {
      std::vector<m::ResultLine> rows(kRows);
      for (std::size_t i = 0; i < kRows; ++i) rows[i].displayText = "row " + std::to_string(i);
      t.node(out.node)->set_rows(std::move(rows));
      return 0;
    });
    return out;
  }

  // The export as the bridge asks for it: its reply and the answer it
  // leaves to be sent as it renders.
  std::pair<command_layer::Reply, std::shared_ptr<command_layer::StreamedJson>> streamed(const Made& m,
                                                                                         const char* format) {
    auto slot = std::make_shared<command_layer::StreamedSlot>();
    std::promise<command_layer::Reply> done;
    auto reply = done.get_future();
    const Json args = {{"sessionId", m.session},
                       {"nodeId", m.node},
                       {"format", format},
                       {"columns", Json::parse(R"([["Text", "0"]])")},
                       {"rowIndexes", Json::array()}};
    EXPECT_TRUE(registry.dispatch(
        "ra_export_results", args, [&](command_layer::Reply r) { done.set_value(std::move(r)); }, {}, slot));
    return {reply.get(), slot->answer};
  }

  // Small ranges, so that the rows go out in many batches.
  tables::ScopedMinRangeRows small_ranges{16};
};

// Drains the plain text: the bytes sent, or -1 once a part throws.
long long drain(command_layer::TextSource& source, std::string& part) {
  long long bytes = 0;
  try {
    while (source.next(part)) bytes += static_cast<long long>(part.size());
  } catch (const std::runtime_error&) {
    return -1;
  }
  return bytes;
}

TEST_F(ExportStops, AStreamedExportEndsUnfinishedWhenWhatItReadsGoes) {
  struct Case {
    const char* what;
    const char* command;  // null: nothing goes
    bool with_node;       // the command names the exported node
    bool ends_unfinished;
  };
  const Case cases[] = {
      {"session removed", "ra_remove_session", false, true},
      {"session made blank", "ra_reset_session_to_blank", false, true},
      {"node deleted", "ra_delete_node", true, true},
      {"nothing goes", nullptr, false, false},
  };
  for (const char* format : {"plain", "table_csv"}) {
    for (const Case& c : cases) {
      const Made made = make_session();
      auto [reply, answer] = streamed(made, format);
      ASSERT_TRUE(reply) << c.what << " " << format << ": " << reply.error();
      ASSERT_TRUE(answer) << c.what << " " << format;
      command_layer::TextSource& plain = *answer->members.at(0).second;
      std::string part;
      ASSERT_TRUE(plain.next(part)) << c.what << " " << format;
      if (c.command) {
        Json args = {{"sessionId", made.session}};
        if (c.with_node) args["nodeId"] = made.node;
        ASSERT_EQ(this->answer(c.command, args), "null") << c.what;
      }
      const long long rest = drain(plain, part);
      if (c.ends_unfinished)
        EXPECT_EQ(rest, -1) << c.what << " " << format;
      else
        EXPECT_GT(rest, 0) << c.what << " " << format;
    }
  }
}

// An export answered whole, stopped by a removal that comes once it has
// been watched (it waits for the registry's lock, held here, to take its
// copy): it answers the session's "not found", not the rows.
TEST_F(ExportStops, AWholeExportAnswersNotFoundWhenItsSessionGoes) {
  for (const char* format : {"plain", "html", "table_plain"}) {
    const Made made = make_session();
    std::promise<command_layer::Reply> done;
    auto reply = done.get_future();
    {
      auto lock = state.get<regex_analysis::session::SharedSessions>().lock();
      ASSERT_TRUE(lock);
      const Json args = {{"sessionId", made.session},
                         {"nodeId", made.node},
                         {"format", format},
                         {"columns", Json::parse(R"([["Text", "0"]])")},
                         {"rowIndexes", Json::array()}};
      ASSERT_TRUE(registry.dispatch("ra_export_results", args,
                                    [&](command_layer::Reply r) { done.set_value(std::move(r)); }));
      // Long enough for the export to be watched and wait for the lock.
      ASSERT_EQ(reply.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << format;
      regex_analysis::commands::render_stops_of(state).session_removed(made.session);
    }
    const auto r = reply.get();
    EXPECT_EQ(r ? std::string("the rows") : r.error(), "Session '" + made.session + "' not found") << format;
  }
}

// A stop set before the rows render: no row is rendered and the export
// answers that it stopped, whichever road renders it.
TEST(ExportStopped, NoRowRendersOnceTheStopIsSet) {
  m::RegexNode node;
  std::vector<m::ResultLine> rows(kRows);
  for (std::size_t i = 0; i < kRows; ++i) rows[i].displayText = "row " + std::to_string(i);
  node.set_rows(std::move(rows));
  const std::vector<tables::ExportColumnSpec> columns = {{"Text", "0"}};
  const tables::ScopedMinRangeRows small_ranges(16);
  std::atomic<bool> stop{true};
  const auto pool = std::make_shared<util::thread_pool::ThreadPool>(2, "export-stop-test");
  for (const char* format : {"plain", "html", "table_csv", "table_plain", "table_html"}) {
    for (const std::vector<std::uint64_t>& picks : {std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{3, 1, 2}}) {
      const auto whole = tables::export_results(node, format, columns, picks, &stop);
      EXPECT_EQ(whole ? std::string("an answer") : whole.error(), tables::kExportStopped) << format;
      const auto parts = tables::export_in_parts(pool, node, format, columns, picks, true, &stop);
      // The forms rendered whole have no parts (null) and are checked above.
      if (!parts || *parts) {
        EXPECT_EQ(parts ? std::string("parts") : parts.error(), tables::kExportStopped) << format;
      }
    }
  }
}

}  // namespace
}  // namespace racmd_test
