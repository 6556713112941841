// The chat assistant's routes: the model list of an Ollama server, one whole
// chat turn answered at once, and a chat turn streamed as server-sent
// events (its turn runs on a thread of its own that hands one event at a
// time to the response, with a keep-alive comment after 15 quiet seconds).
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "mcp/jsonrpc.hpp"
#include "mcp/ollama/agent_loop.hpp"
#include "mcp/ollama/chat_request.hpp"
#include "mcp/ollama/model_client.hpp"
#include "mcp/ollama/url_guard.hpp"
#include "mcp/server/event_stream.hpp"
#include "mcp/server/handlers.hpp"
#include "http_gate/gated_server.hpp"

namespace mcp::server {

namespace {

using Json = nlohmann::json;

constexpr std::chrono::seconds kModelListLimit{30};
constexpr std::chrono::milliseconds kReaderPoll{500};

void reply_json(httplib::Response& res, int status, const Json& value) {
  res.status = status;
  res.set_content(value.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& res, const ollama::Refusal& refusal) {
  res.status = refusal.status;
  res.set_content(refusal.text, "text/plain; charset=utf-8");
}

// Between a streamed turn and its response: at most one event waits.
class EventChannel {
 public:
  // Waits until the previous event was taken; false once the reader left.
  bool put(std::string text) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return events_.empty() || gone_; });
    if (gone_) return false;
    events_.push_back(std::move(text));
    wake_.notify_all();
    return true;
  }
  void finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    wake_.notify_all();
  }
  void leave() {
    std::lock_guard lock(mutex_);
    gone_ = true;
    wake_.notify_all();
  }
  bool gone() const {
    std::lock_guard lock(mutex_);
    return gone_;
  }

  enum class Next { Event, Quiet, End };
  Next take(std::string& out, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_for(lock, wait, [&] { return !events_.empty() || finished_; })) return Next::Quiet;
    if (events_.empty()) return Next::End;
    out = std::move(events_.front());
    events_.pop_front();
    wake_.notify_all();
    return Next::Event;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> events_;
  bool finished_ = false;
  bool gone_ = false;
};

struct StreamedTurn {
  EventChannel channel;
  std::thread worker;
  std::chrono::steady_clock::time_point last_write = std::chrono::steady_clock::now();

  // Normally the response's release has joined the turn already. Should the
  // last holder be the turn's own thread, it lets itself go.
  ~StreamedTurn() {
    channel.leave();
    if (!worker.joinable()) return;
    if (worker.get_id() == std::this_thread::get_id()) worker.detach();
    else worker.join();
  }
};

}  // namespace

void assistant_models_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res) {
  const std::string base = req.has_param("url") ? req.get_param_value("url") : std::string(ollama::kDefaultOllamaUrl);
  if (auto ok = ollama::validate_ollama_url(*state, base); !ok) return reply_json(res, 403, {{"error", ok.error()}});
  const bool allow = state->allow_non_local_ollama && state->allow_non_local_ollama->load();
  ollama::ModelClient client(allow, kModelListLimit);
  auto answer = client.get(base + "/api/tags");
  if (!answer)
    return reply_json(res, 502,
                      {{"error", fmt::format("Cannot reach Ollama at {}: {}", ollama::redact_url(base), answer.error())}});
  Json parsed = Json::parse(answer->body, nullptr, false);
  if (parsed.is_discarded())
    return reply_json(res, 502, {{"error", "Ollama response error: error decoding response body"}});
  reply_json(res, 200, parsed);
}

void assistant_chat_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res) {
  auto request = ollama::read_chat_request(req.get_header_value("Content-Type"), req.body);
  if (!request) return refuse(res, request.error());
  // The turn ends once its client has gone: nobody would read the answer.
  auto answer = ollama::run_agent_loop(state, *request, http_gate::client_gone_check());
  if (!answer) return reply_json(res, 500, {{"error", answer.error()}});
  reply_json(res, 200, ollama::to_json(*answer));
}

void assistant_stream_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res) {
  auto request = ollama::read_chat_request(req.get_header_value("Content-Type"), req.body);
  if (!request) return refuse(res, request.error());
  auto turn = std::make_shared<StreamedTurn>();
  res.status = 200;
  res.set_header("Cache-Control", "no-cache");
  res.set_chunked_content_provider(
      "text/event-stream",
      [state, turn, request = std::move(*request)](std::size_t, httplib::DataSink& sink) mutable {
        // The turn starts when the body is first asked for.
        if (!turn->worker.joinable()) {
          turn->worker = std::thread([state, turn, request = std::move(request)] {
            ollama::run_streaming_loop(
                state, request,
                [&](const Json& event) {
                  return turn->channel.put(event.dump(-1, ' ', false, Json::error_handler_t::replace));
                },
                [&] { return turn->channel.gone(); });
            turn->channel.finish();
          });
        }
        for (;;) {
          if (!sink.is_writable()) {
            turn->channel.leave();
            return false;
          }
          std::string event;
          switch (turn->channel.take(event, kReaderPoll)) {
            case EventChannel::Next::End: sink.done(); return true;
            case EventChannel::Next::Event: {
              turn->last_write = std::chrono::steady_clock::now();
              std::string text = event_text(SsePayload::message(std::move(event)));
              return sink.write(text.data(), text.size());
            }
            case EventChannel::Next::Quiet:
              if (std::chrono::steady_clock::now() - turn->last_write >= kKeepAliveAfter) {
                turn->last_write = std::chrono::steady_clock::now();
                return sink.write(kKeepAlive, 3);
              }
              break;
          }
        }
      },
      // The response is gone: the turn stops where it waits and is joined.
      [turn](bool) {
        turn->channel.leave();
        if (turn->worker.joinable()) turn->worker.join();
      });
}

}  // namespace mcp::server
