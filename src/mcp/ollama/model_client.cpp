/*
 * Runs blocking HTTP requests on one reusable libcurl handle. Both public request methods go
 * through `perform`, which checks the URL, sets the handle up afresh, restarts the watch and then
 * transfers. While bytes move or the line is idle, libcurl calls `progress`, which asks the
 * TransferWatch whether to go on; a stop makes the transfer fail, and `perform` reads the watch
 * afterwards to word the error. The handle and the watch are shared by all requests of one client,
 * so a client can run only one transfer at a time.
 */
#include "mcp/ollama/model_client.hpp"

#include <curl/curl.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "mcp/ollama/url_guard.hpp"

namespace mcp::ollama {

namespace {

// Declared long because curl_easy_setopt is variadic and reads this option as a long; an int
// passed there would be read with the wrong type.
constexpr long kConnectSeconds = 10;

// The static local makes the libcurl set-up run once per process, even when several threads
// construct their first client together.
void global_init() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

// libcurl delivers the body in pieces, so each call appends. Returning a number other than the
// bytes handed in would make libcurl fail the transfer with a write error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kDefaultSilence{300};

// Asked by the transfer about once a second and whenever bytes move: ends
// it when the caller cancels or the server has been silent too long.
struct TransferWatch {
  std::function<bool()> cancelled;
  std::optional<std::chrono::seconds> silence;

  // What the transfer under way has moved so far, and when.
  curl_off_t moved = 0;
  Clock::time_point last_move;
  // Empty until the first body byte arrives; time spent waiting for the model to start answering
  // is therefore not counted against the reply's own limit.
  std::optional<Clock::time_point> reply_began;
  enum class Overrun { None, Silent, Slow } overrun = Overrun::None;

  // The watch outlives a transfer, so its clocks must restart before the next one. With an old
  // `last_move` left over, a request made long after the previous one would count as silent at its
  // first check.
  void begin_transfer() {
    moved = 0;
    last_move = Clock::now();
    reply_began.reset();
    overrun = Overrun::None;
  }
  // Whether the transfer must end now.
  bool should_stop(curl_off_t received, curl_off_t sent) {
    // Cancelling comes before the time checks and leaves `overrun` at None, so `perform` then
    // reports libcurl's own text for the aborted transfer.
    if (cancelled && cancelled()) return true;
    if (!silence) return false;
    const auto now = Clock::now();
    // Bytes in either direction count as movement, so uploading a long conversation also keeps the
    // silence clock fresh.
    if (received + sent != moved) {
      moved = received + sent;
      last_move = now;
    }
    if (received > 0 && !reply_began) reply_began = now;
    // With a limit of 300 s, a transfer whose last byte moved at second 10 ends as Silent at the
    // first check after second 310. A reply that began at second 20 and keeps trickling never gets
    // that far, but ends as Slow after second 320. When both limits have passed, Silent is
    // reported.
    if (now - last_move > *silence) overrun = Overrun::Silent;
    else if (reply_began && now - *reply_began > *silence) overrun = Overrun::Slow;
    return overrun != Overrun::None;
  }
};

// A nonzero return tells libcurl to abort. The two unnamed parameters are the expected totals,
// which the watch does not need.
int progress(void* watch, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  return static_cast<TransferWatch*>(watch)->should_stop(received, sent) ? 1 : 0;
}

}  // namespace

struct ModelClient::Impl {
  CURL* easy = nullptr;
  bool allow_other_hosts = false;
  std::chrono::seconds limit;
  TransferWatch watch;
};

// The whole value must be a number: "120" gives 120 s, while "120s", " 120", "0", "-5" and a
// number too large for long long all fall back to the default. from_chars skips no leading blanks,
// and `at != end` catches trailing characters.
std::chrono::seconds model_silence_limit() {
  const char* set = std::getenv("SABLEMOOR_OLLAMA_TIMEOUT_SECS");
  if (!set || !*set) return kDefaultSilence;
  long long seconds = 0;
  const char* end = set + std::strlen(set);
  auto [at, ec] = std::from_chars(set, end, seconds);
  if (ec != std::errc() || at != end || seconds <= 0) return kDefaultSilence;
  return std::chrono::seconds(seconds);
}

ModelClient::ModelClient(bool allow_other_hosts, std::chrono::seconds transfer_limit, std::function<bool()> cancelled)
    : impl_(std::make_unique<Impl>()) {
  global_init();
  // This can yield null; the constructor does not report it, and `perform` turns it into an error
  // for each request instead.
  impl_->easy = curl_easy_init();
  impl_->allow_other_hosts = allow_other_hosts;
  impl_->limit = transfer_limit;
  impl_->watch.cancelled = std::move(cancelled);
}

// Applies to later transfers until it is set again. Before the first call there is no silence
// limit, and only the cancel check and the transfer limit can end a running transfer.
void ModelClient::set_silence_limit(std::chrono::seconds limit) { impl_->watch.silence = limit; }

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
ModelClient::~ModelClient() {
  if (impl_->easy) curl_easy_cleanup(impl_->easy);
}

std::expected<HttpReply, std::string> ModelClient::get(const std::string& url) { return perform(url, nullptr); }

std::expected<HttpReply, std::string> ModelClient::post_json(const std::string& url, const std::string& body) {
  return perform(url, &body);
}

// A null `body` means GET, and a non-null one means POST even when it is empty. Errors quote
// `shown`, the output of redact_url, in place of the raw URL.
std::expected<HttpReply, std::string> ModelClient::perform(const std::string& url, const std::string* body) {
  const std::string shown = redact_url(url);
  CURL* easy = impl_->easy;
  if (!easy) return std::unexpected(fmt::format("client error for url ({})", shown));
  if (auto ok = check_ollama_url(impl_->allow_other_hosts, url); !ok)
    return std::unexpected(fmt::format("refused for url ({}): {}", shown, ok.error()));
  // Non-supported schemes are allowed at the parsing stage only; the protocol list set below still
  // limits the transfer to http and https. The handle must live until the transfer is over, since
  // libcurl reads the URL from it.
  std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::unexpected(fmt::format("builder error: relative URL without a base for url ({})", shown));

  // Clears the previous request's options, so a GET after a POST does not carry the old body
  // settings. Open connections survive the reset and can be reused.
  curl_easy_reset(easy);
  HttpReply reply;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy, CURLOPT_CURLU, parsed.get());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(impl_->limit.count()));
  // A proxy of the environment would carry a local conversation elsewhere.
  if (!impl_->allow_other_hosts) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply.body);
  // libcurl leaves its progress callback off by default; without this line neither cancelling nor
  // the silence limit would work.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &impl_->watch);
  curl_slist* headers = nullptr;
  if (body) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    // A header name with no value removes the header. Otherwise libcurl may announce a larger body
    // with "Expect: 100-continue" and pause for the server's go-ahead.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the data, so the caller's string must stay
    // unchanged until the transfer ends. The explicit size sends the string whole, even with a
    // zero byte inside it.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  impl_->watch.begin_transfer();
  const CURLcode rc = curl_easy_perform(easy);
  // The easy handle outlives this call, while the header list and the parsed URL do not; both are
  // detached before they are freed.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_CURLU, nullptr);
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    // The watch is consulted first because libcurl knows only that a callback aborted the
    // transfer, not which limit was passed.
    const TransferWatch& w = impl_->watch;
    if (w.overrun == TransferWatch::Overrun::Silent)
      return std::unexpected(fmt::format("error sending request: the model server sent nothing for {} s for url ({})",
                                         w.silence->count(), shown));
    if (w.overrun == TransferWatch::Overrun::Slow)
      return std::unexpected(fmt::format(
          "error sending request: the model server's reply took longer than {} s to arrive for url ({})",
          w.silence->count(), shown));
    // The buffer starts out zeroed, so an empty one means that libcurl gave no details and the
    // general text for the code is used.
    const std::string what = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
    return std::unexpected(fmt::format("error sending request: {} for url ({})", what, shown));
  }
  // An HTTP error status is not a failure here: a 404 returns an HttpReply with its status and
  // body, and the caller has to look at `status`.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

// The number is printed even when no phrase is found: 404 gives "404 Not Found" and 599 gives "599
// <unknown status code>".
std::string status_line(long status) {
  const char* reason = nullptr;
  switch (status) {
    case 100: reason = "Continue"; break;
    case 101: reason = "Switching Protocols"; break;
    case 200: reason = "OK"; break;
    case 201: reason = "Created"; break;
    case 202: reason = "Accepted"; break;
    case 204: reason = "No Content"; break;
    case 206: reason = "Partial Content"; break;
    case 300: reason = "Multiple Choices"; break;
    case 301: reason = "Moved Permanently"; break;
    case 302: reason = "Found"; break;
    case 303: reason = "See Other"; break;
    case 304: reason = "Not Modified"; break;
    case 307: reason = "Temporary Redirect"; break;
    case 308: reason = "Permanent Redirect"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 408: reason = "Request Timeout"; break;
    case 409: reason = "Conflict"; break;
    case 413: reason = "Payload Too Large"; break;
    case 415: reason = "Unsupported Media Type"; break;
    case 422: reason = "Unprocessable Entity"; break;
    case 429: reason = "Too Many Requests"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 502: reason = "Bad Gateway"; break;
    case 503: reason = "Service Unavailable"; break;
    case 504: reason = "Gateway Timeout"; break;
    default: break;
  }
  return fmt::format("{} {}", status, reason ? reason : "<unknown status code>");
}

}  // namespace mcp::ollama
