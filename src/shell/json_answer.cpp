#include "shell/json_answer.hpp"

#include <memory>
#include <string>
#include <utility>

namespace shell {

namespace {

using Json = command_layer::Json;

// An answer with more bytes of text than this is streamed.
constexpr std::size_t kStreamAbove = std::size_t{1} << 20;
constexpr std::size_t kPiece = std::size_t{64} << 10;

// The bytes of the texts in `j`, counted until they pass `limit`.
std::size_t text_bytes(const Json& j, std::size_t limit) {
  if (j.is_string()) return j.get_ref<const std::string&>().size();
  std::size_t n = 0;
  if (j.is_object())
    for (auto it = j.begin(); it != j.end() && n <= limit; ++it) n += it.key().size() + text_bytes(*it, limit - n);
  else if (j.is_array())
    for (auto it = j.begin(); it != j.end() && n <= limit; ++it) n += text_bytes(*it, limit - n);
  return n;
}

// The client went away while the answer was being written.
struct ClientGone {};

// The serialiser's output: its bytes handed to the response in pieces.
class SinkOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit SinkOutput(httplib::DataSink& sink) : sink_(sink) { piece_.reserve(kPiece + 64); }
  void write_character(char c) override {
    piece_ += c;
    if (piece_.size() >= kPiece) flush();
  }
  void write_characters(const char* s, std::size_t n) override {
    piece_.append(s, n);
    if (piece_.size() >= kPiece) flush();
  }
  void flush() {
    if (!piece_.empty() && !sink_.write(piece_.data(), piece_.size())) throw ClientGone{};
    piece_.clear();
  }

 private:
  httplib::DataSink& sink_;
  std::string piece_;
};

}  // namespace

bool is_long_answer(const Json& body) { return text_bytes(body, kStreamAbove) > kStreamAbove; }

void stream_json(httplib::Response& res, Json body) {
  auto held = std::make_shared<const Json>(std::move(body));
  res.set_chunked_content_provider("application/json; charset=utf-8", [held](std::size_t, httplib::DataSink& sink) {
    try {
      auto out = std::make_shared<SinkOutput>(sink);
      nlohmann::detail::serializer<Json> serializer(out, ' ', Json::error_handler_t::replace);
      serializer.dump(*held, false, false, 0);
      out->flush();
    } catch (const ClientGone&) {
      return false;
    }
    sink.done();
    return true;
  });
}

}  // namespace shell
