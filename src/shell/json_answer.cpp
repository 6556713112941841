#include "shell/json_answer.hpp"

#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_layer/streamed_json.hpp"
#include "util/cpu_pool.hpp"
#include "util/json_string.hpp"
#include "util/run_parts.hpp"
#include "util/side_task.hpp"

namespace shell {

namespace {

using Json = command_layer::Json;

// An answer with more bytes of text than this is streamed.
constexpr std::size_t kStreamAbove = std::size_t{1} << 20;
constexpr std::size_t kPiece = std::size_t{64} << 10;
// A text longer than this is escaped on all cores, in parts of about
// `kTextPart` bytes.
constexpr std::size_t kParallelAbove = std::size_t{4} << 20;
constexpr std::size_t kTextPart = std::size_t{512} << 10;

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

// Where a long text is cut into parts: about `kTextPart` bytes apart, at
// borders where the parts escape to the bytes of the whole.
std::vector<std::size_t> text_cuts(std::string_view s) {
  std::vector<std::size_t> cuts{0};
  while (cuts.back() < s.size()) cuts.push_back(util::json::escape_border(s, cuts.back() + kTextPart));
  return cuts;
}

// The client went away while the answer was being written.
struct ClientGone {};

// The compact dump of a value, the library's bytes with invalid UTF-8
// replaced, handed to the response in pieces. Texts are escaped by the
// fast writer; a long one is escaped on all cores a few parts ahead of
// what is sent, so that neither waits long for the other and only those
// parts are held beside the answer.
class DumpToSink {
 public:
  // `chunked`: each piece goes out as a chunk of its own, framed here
  // around the piece rather than copied into one.
  DumpToSink(httplib::DataSink& sink, util::thread_pool::ThreadPool& pool, bool chunked = false)
      : sink_(sink), pool_(pool), chunked_(chunked) {
    piece_.reserve(kPiece + 64);
  }

  void value(const Json& j) {
    switch (j.type()) {
      case Json::value_t::object: {
        piece_ += '{';
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
          if (!first) piece_ += ',';
          first = false;
          text(it.key());
          piece_ += ':';
          value(*it);
        }
        piece_ += '}';
        break;
      }
      case Json::value_t::array: {
        piece_ += '[';
        bool first = true;
        for (const auto& item : j) {
          if (!first) piece_ += ',';
          first = false;
          value(item);
        }
        piece_ += ']';
        break;
      }
      case Json::value_t::string:
        text(j.get_ref<const std::string&>());
        break;
      case Json::value_t::number_unsigned:
        integer(j.get<std::uint64_t>());
        break;
      case Json::value_t::number_integer:
        integer(j.get<std::int64_t>());
        break;
      default:
        piece_ += j.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    flush_if_full();
  }

  void flush() {
    if (!piece_.empty()) send(piece_);
    piece_.clear();
  }

 private:
  template <class T>
  void integer(T v) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    piece_.append(buf, end);
  }

  void text(std::string_view s) {
    piece_ += '"';
    if (s.size() <= kParallelAbove) {
      util::json::append_escaped(piece_, s);
    } else {
      flush();
      long_text(s);
    }
    piece_ += '"';
  }

  // Escapes batches of parts on the pool, the next batch while the
  // caller sends the one before.
  void long_text(std::string_view s) {
    const std::vector<std::size_t> cuts = text_cuts(s);
    const std::size_t parts = cuts.size() - 1;
    auto& pool = pool_;
    const std::size_t batch = std::max<std::size_t>(1, util::thread_pool::part_threads());
    const std::size_t batches = (parts + batch - 1) / batch;
    std::vector<std::string> escaped[2] = {std::vector<std::string>(batch), std::vector<std::string>(batch)};
    auto escape_batch = [&](std::size_t b) {
      const std::size_t first = b * batch, n = std::min(batch, parts - first);
      auto& out = escaped[b % 2];
      util::thread_pool::parallel_for(pool, n, [&](std::size_t i) {
        const std::size_t from = cuts[first + i], to = cuts[first + i + 1];
        out[i].clear();
        out[i].reserve((to - from) + (to - from) / 8 + 64);
        util::json::append_escaped(out[i], s.substr(from, to - from));
      });
    };
    util::thread_pool::SideTask ahead;
    escape_batch(0);
    for (std::size_t b = 0; b < batches; ++b) {
      if (b > 0) ahead.wait();
      if (b + 1 < batches) ahead.start(pool, [&escape_batch, b] { escape_batch(b + 1); });
      const std::size_t n = std::min(batch, parts - b * batch);
      for (std::size_t i = 0; i < n; ++i) {
        if (!put(escaped[b % 2][i])) {
          ahead.wait();
          throw ClientGone{};
        }
      }
    }
  }

 public:
  // The text of `source` as one JSON string, escaped part by part. A part
  // may end inside a character: the bytes after its last border wait for
  // the next part, so the escape is the one of the whole text.
  void streamed_text(command_layer::TextSource& source) {
    piece_ += '"';
    std::string part, carry;
    if (source.escaped()) {
      flush();
      while (source.next(part))
        if (!put(part)) throw ClientGone{};
      piece_ += '"';
      return;
    }
    while (source.next(part)) {
      const std::string_view p = part;
      const std::size_t head = util::json::escape_border(p, 0);
      carry.append(p.substr(0, head));
      if (head == p.size()) continue;
      std::size_t last = p.size() - 1;
      while (last > head && is_continuation(p[last])) --last;
      util::json::append_escaped(piece_, carry);
      carry.assign(p.substr(last));
      const std::string_view body = p.substr(head, last - head);
      if (body.size() <= kParallelAbove) {
        util::json::append_escaped(piece_, body);
        flush_if_full();
      } else {
        flush();
        long_text(body);
      }
    }
    util::json::append_escaped(piece_, carry);
    piece_ += '"';
    flush_if_full();
  }

  void raw(std::string_view bytes) { piece_ += bytes; }

 private:
  static bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

  void flush_if_full() {
    if (piece_.size() >= kPiece) flush();
  }
  void send(const std::string& bytes) {
    if (!put(bytes)) throw ClientGone{};
  }
  bool put(std::string_view bytes) {
    if (bytes.empty()) return true;
    written_ += bytes.size();
    if (!chunked_) return sink_.write(bytes.data(), bytes.size());
    char head[24];
    char* end = std::to_chars(head, head + sizeof head - 2, bytes.size(), 16).ptr;
    *end++ = '\r';
    *end++ = '\n';
    return sink_.write(head, end - head) && sink_.write(bytes.data(), bytes.size()) && sink_.write("\r\n", 2);
  }

 public:
  // The chunk that ends a chunked answer.
  bool end_chunks() { return sink_.write("0\r\n\r\n", 5); }

 private:
  httplib::DataSink& sink_;
  util::thread_pool::ThreadPool& pool_;
  bool chunked_;
  std::string piece_;
  std::size_t written_ = 0;

 public:
  std::size_t written() const { return written_; }
};

// The length of the dump `DumpToSink` writes, told beforehand so that the
// answer goes out with its length: the library copies every piece of a
// chunked answer into a chunk of its own, and this way writes the pieces as
// they are.
std::size_t dumped_size(const Json& j, util::thread_pool::ThreadPool& pool) {
  auto text = [&pool](std::string_view s) {
    if (s.size() <= kParallelAbove) return 2 + util::json::escaped_size(s);
    const std::vector<std::size_t> cuts = text_cuts(s);
    std::vector<std::size_t> sizes(cuts.size() - 1);
    util::thread_pool::parallel_for(pool, sizes.size(), [&](std::size_t i) {
      sizes[i] = util::json::escaped_size(s.substr(cuts[i], cuts[i + 1] - cuts[i]));
    });
    std::size_t n = 2;
    for (std::size_t k : sizes) n += k;
    return n;
  };
  char buf[24];
  switch (j.type()) {
    case Json::value_t::object: {
      std::size_t n = 2 + (j.empty() ? 0 : j.size() - 1);
      for (auto it = j.begin(); it != j.end(); ++it) n += text(it.key()) + 1 + dumped_size(*it, pool);
      return n;
    }
    case Json::value_t::array: {
      std::size_t n = 2 + (j.empty() ? 0 : j.size() - 1);
      for (const auto& item : j) n += dumped_size(item, pool);
      return n;
    }
    case Json::value_t::string:
      return text(j.get_ref<const std::string&>());
    case Json::value_t::number_unsigned:
      return static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, j.get<std::uint64_t>()).ptr - buf);
    case Json::value_t::number_integer:
      return static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, j.get<std::int64_t>()).ptr - buf);
    default:
      return j.dump(-1, ' ', false, Json::error_handler_t::replace).size();
  }
}

}  // namespace

bool is_long_answer(const Json& body) { return text_bytes(body, kStreamAbove) > kStreamAbove; }

void stream_json(httplib::Response& res, Json body, std::shared_ptr<util::thread_pool::ThreadPool> pool) {
  auto held = std::make_shared<const Json>(std::move(body));
  const std::size_t size = dumped_size(*held, *pool);
  res.set_content_provider(size, "application/json; charset=utf-8",
                           [held, size, pool](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             if (offset != 0) return false;  // the whole dump is written by the first call
                             try {
                               DumpToSink out(sink, *pool);
                               out.value(*held);
                               out.flush();
                               // A length told wrong ends the connection rather than the answer's framing.
                               return out.written() == size;
                             } catch (const ClientGone&) {
                               return false;
                             }
                           });
}

void stream_json(httplib::Response& res, std::shared_ptr<command_layer::StreamedJson> answer,
                 std::shared_ptr<util::thread_pool::ThreadPool> pool) {
  // Its length is known only once it is rendered: it goes out in chunks,
  // framed here (the library's chunked writer copies every piece twice).
  res.set_header("Transfer-Encoding", "chunked");
  res.set_content_provider("application/json; charset=utf-8", [answer, pool](std::size_t, httplib::DataSink& sink) {
    try {
      DumpToSink out(sink, *pool, true);
      out.raw("{");
      bool first = true;
      for (auto& [key, source] : answer->members) {
        if (!first) out.raw(",");
        first = false;
        out.value(Json(key));
        out.raw(":");
        out.streamed_text(*source);
      }
      out.raw("}");
      out.flush();
      if (!out.end_chunks()) return false;
      sink.done();
      return true;
    } catch (...) {
      // A fault after the first bytes ends the connection before the last
      // chunk, so the client never takes a cut answer for whole.
      return false;
    }
  });
}

}  // namespace shell
