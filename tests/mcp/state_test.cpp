// The agent server's shared state: interface events and their payloads,
// client queues with their bound, the context and the history counters.
#include <gtest/gtest.h>

#include "command_layer/events_testing.hpp"
#include "mcp/server/event_stream.hpp"
#include "mcp/state.hpp"

namespace mcp_state_test {
namespace {

using mcp::ClientQueue;
using mcp::SsePayload;

// States are handed the address of this sink. They are locals of the tests, so they are gone
// before the fixture destroys it.
struct McpStateTest : ::testing::Test {
  command_layer::SharedState registries;
  command_layer::RecordingEventSink sink;
};

TEST_F(McpStateTest, EventsCarrySortedPayloadsAndNothingWithoutAnApplication) {
  mcp::McpState s = mcp::McpState::create(registries, &sink, 7447, "t", false);
  s.emit_tree_changed("ra_1");
  s.emit_run_complete("ra_1", "node_2");
  s.emit_focus_node("ra_1", "node_2", std::nullopt);
  s.emit_focus_node("ra_1", "node_2", 0);
  auto events = sink.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].name, "mcp://tree-changed");
  // This payload is a bare JSON string, while the other two events carry objects whose keys come
  // out sorted, node_id before session_id.
  EXPECT_EQ(events[0].payload.dump(), R"("ra_1")");
  EXPECT_EQ(events[1].name, "mcp://run-complete");
  EXPECT_EQ(events[1].payload.dump(), R"({"node_id":"node_2","session_id":"ra_1"})");
  EXPECT_EQ(events[2].name, "mcp://focus-node");
  EXPECT_EQ(events[2].payload.dump(), R"({"line_index":null,"node_id":"node_2","session_id":"ra_1"})");
  EXPECT_EQ(events[3].payload.dump(), R"({"line_index":0,"node_id":"node_2","session_id":"ra_1"})");

  command_layer::RecordingEventSink unused;
  // A null sink stands for running without an interface: the emit calls are accepted and do
  // nothing. The first sink must still hold its four events, although both states share one
  // registry.
  mcp::McpState server_mode = mcp::McpState::create(registries, nullptr, 7447, "t", false);
  server_mode.emit_tree_changed("ra_1");
  server_mode.emit_run_complete("ra_1", "n");
  server_mode.emit_focus_node("ra_1", "n", 3);
  EXPECT_TRUE(unused.events().empty());
  EXPECT_EQ(sink.events().size(), 4u);
}

TEST_F(McpStateTest, FreshStateStartsEmptyWithHistoryOn) {
  mcp::McpState s = mcp::McpState::create(registries, nullptr, 7447, "tok", true);
  // The guard is a temporary, so the lock is released at the end of the statement.
  EXPECT_TRUE(*s.llm_history_enabled->lock_even_if_poisoned());
  EXPECT_TRUE(s.allow_non_local_ollama->load());
  EXPECT_EQ(*s.token, "tok");
  EXPECT_FALSE(s.get_file_path("ra_1"));
  // Asking for a number also uses it up. Each session counts for itself from 1, so ra_2 starts
  // anew after ra_1 has reached 2.
  EXPECT_EQ(s.next_history_line("ra_1"), 1u);
  EXPECT_EQ(s.next_history_line("ra_1"), 2u);
  EXPECT_EQ(s.next_history_line("ra_2"), 1u);
  mcp::McpState copy = s;
  EXPECT_EQ(copy.next_history_line("ra_1"), 3u) << "copies share their tables";
}

// A choice made in the interface wins over the session an agent had made active. The capture
// reference is not part of that choice and survives it.
TEST_F(McpStateTest, InterfaceSelectionReplacesTheActiveSessionAndKeepsTheCapture) {
  mcp::McpContext c;
  c.active_session = "agent_session";
  c.selected_capture_ref = "cap";
  c.set_selected_node("ui_session", "node_7");
  EXPECT_EQ(c.active_session, "ui_session");
  EXPECT_EQ(c.selected_session_id, "ui_session");
  EXPECT_EQ(c.selected_node_id, "node_7");
  EXPECT_EQ(c.selected_capture_ref, "cap");
}

TEST_F(McpStateTest, SendToReachesOnlyItsClientAndNothingAfterRemoval) {
  mcp::McpState s = mcp::McpState::create(registries, nullptr, 7447, "t", false);
  auto a = std::make_shared<ClientQueue>(), b = std::make_shared<ClientQueue>();
  ASSERT_TRUE(s.add_client("a", a));
  ASSERT_TRUE(s.add_client("b", b));
  EXPECT_EQ(s.client_count(), 2u);
  s.send_to("a", SsePayload::message("1"));
  // A message to an unknown client is dropped without an error, so a sender need not check first
  // whether the client is still there.
  s.send_to("never", SsePayload::message("lost"));
  s.remove_client("a");
  s.send_to("a", SsePayload::message("2"));
  EXPECT_EQ(s.client_count(), 1u);
  // Message "1" was still waiting when the client was removed, yet the reader sees Closed and not
  // the payload. The other queue answers Quiet: still open, with nothing in it.
  EXPECT_EQ(a->pop(std::chrono::milliseconds(0)).outcome, ClientQueue::Outcome::Closed);
  EXPECT_EQ(b->pop(std::chrono::milliseconds(0)).outcome, ClientQueue::Outcome::Quiet);
}

TEST_F(McpStateTest, StreamsAreCappedAndNoneIsTakenOnceClosing) {
  mcp::McpState s = mcp::McpState::create(registries, nullptr, 7447, "t", false);
  for (std::size_t i = 0; i < mcp::kMaxEventStreams; ++i)
    ASSERT_TRUE(s.add_client("c" + std::to_string(i), std::make_shared<ClientQueue>()));
  EXPECT_FALSE(s.add_client("one-more", std::make_shared<ClientQueue>()));
  // Removing a client frees its place at once, so the next one fits under the cap again.
  s.remove_client("c0");
  auto open = std::make_shared<ClientQueue>();
  EXPECT_TRUE(s.add_client("again", open));
  s.close_all_clients();
  EXPECT_TRUE(open->closed());
  // This makes room below the cap, so the refusal that follows can only come from the closing.
  s.remove_client("c1");
  EXPECT_FALSE(s.add_client("late", std::make_shared<ClientQueue>()));
}

TEST(McpClientQueue, KeepsOrderAndClosesOnOverflow) {
  // The first bound counts waiting items, the second the bytes of their text. Here only the item
  // bound can be reached.
  ClientQueue q(3, 1000);
  EXPECT_TRUE(q.push(SsePayload::endpoint("/message?sessionId=x")));
  EXPECT_TRUE(q.push(SsePayload::message("1")));
  auto first = q.pop(std::chrono::milliseconds(0));
  ASSERT_EQ(first.outcome, ClientQueue::Outcome::Payload);
  EXPECT_EQ(first.payload->kind, SsePayload::Kind::Endpoint);
  // Both items are now out, and the three pushed next fill the queue exactly. Popped items do not
  // count towards the bound.
  EXPECT_EQ(q.pop(std::chrono::milliseconds(0)).payload->text, "1");
  EXPECT_TRUE(q.push(SsePayload::message("a")));
  EXPECT_TRUE(q.push(SsePayload::message("b")));
  EXPECT_TRUE(q.push(SsePayload::message("c")));
  EXPECT_FALSE(q.push(SsePayload::message("d")));  // a fourth waiting item overflows
  EXPECT_TRUE(q.closed());
  // The overflow also costs the reader a, b and c: a closed queue hands out nothing more.
  EXPECT_EQ(q.pop(std::chrono::milliseconds(0)).outcome, ClientQueue::Outcome::Closed);

  // Now the byte bound decides: 5 bytes fit within 10, but 5 + 6 = 11 do not, though just one of
  // 100 items is waiting.
  ClientQueue bytes(100, 10);
  EXPECT_TRUE(bytes.push(SsePayload::message("12345")));
  EXPECT_FALSE(bytes.push(SsePayload::message("123456")));
  EXPECT_TRUE(bytes.closed());
}

TEST(McpClientQueue, AReaderThatLeftEndsTheWait) {
  ClientQueue q;
  auto t0 = std::chrono::steady_clock::now();
  // The callback tells whether the reader is still there and is asked about every 10 ms. Its "no"
  // ends the 30 second wait early, and the 5 second limit leaves room for a slow machine.
  auto next = q.pop(std::chrono::seconds(30), [] { return false; }, std::chrono::milliseconds(10));
  EXPECT_EQ(next.outcome, ClientQueue::Outcome::Closed);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(McpEventStream, EventWireFormAndClientIds) {
  EXPECT_EQ(mcp::server::event_text(SsePayload::endpoint("/message?sessionId=x")),
            "event: endpoint\ndata: /message?sessionId=x\n\n");
  EXPECT_EQ(mcp::server::event_text(SsePayload::message(R"({"a":1})")), "data: {\"a\":1}\n\n");
  // A line feed inside the text would end the field, so each line gets its own "data: " prefix.
  // Clients join the lines with a line feed again.
  EXPECT_EQ(mcp::server::event_text(SsePayload::message("a\nb")), "data: a\ndata: b\n\n");
  std::string id = mcp::server::new_client_id();
  // 32 hex digits and 4 hyphens. Position 14 opens the third group and holds the version, position
  // 19 opens the fourth and holds the variant.
  ASSERT_EQ(id.size(), 36u);
  for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-');
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_NE(id, mcp::server::new_client_id());
}

}  // namespace
}  // namespace mcp_state_test
