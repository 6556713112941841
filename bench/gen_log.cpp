// Writes a realistic synthetic log of a given size: ISO timestamps that move
// forward, levels, components, key=value fields, mostly short lines with
// now and then a long one (stack traces, JSON payloads). Deterministic.
//   bench_gen_log <output> <size: bytes, or with K/M/G suffix>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_rng.hpp"

namespace {

using bench::Rng;

// A plain number is taken as bytes. Only the first character after the number is looked at, so
// "1.5G" gives 1610612736 and "10KB" gives 10240. Text with no number gives 0, which makes an
// empty output file.
std::uint64_t parse_size(const char* t) {
  char* end = nullptr;
  double v = std::strtod(t, &end);
  switch (end && *end ? *end : ' ') {
    case 'K': case 'k': v *= 1024; break;
    case 'M': case 'm': v *= 1024.0 * 1024; break;
    case 'G': case 'g': v *= 1024.0 * 1024 * 1024; break;
    default: break;
  }
  return static_cast<std::uint64_t>(v);
}

// Repeated entries act as weights: about half the lines are INFO, a fifth DEBUG, and a tenth each
// WARN, ERROR and TRACE. The draws below use the literal lengths of these tables, so a table and
// its rng.below() bound must change together.
const char* kLevels[] = {"INFO", "INFO", "INFO", "INFO", "INFO", "DEBUG", "DEBUG", "WARN", "ERROR", "TRACE"};
const char* kComponents[] = {"http.server", "db.pool", "auth", "scheduler", "cache", "queue.consumer",
                             "payments", "search.indexer", "mailer", "gateway"};
const char* kMessages[] = {"request completed", "connection acquired", "token refreshed", "job started",
                           "cache miss", "message processed", "retrying operation", "slow query detected",
                           "user logged in", "upstream timeout", "payment authorised", "index segment merged"};
const char* kMethods[] = {"GET", "POST", "PUT", "DELETE"};
const char* kPaths[] = {"/api/v1/orders", "/api/v1/users/me", "/health", "/api/v2/search", "/static/app.js",
                        "/api/v1/payments/authorize"};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <output> <size>\n", argv[0]);
    return 2;
  }
  const std::uint64_t target = parse_size(argv[2]);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  // Static because the stream keeps using this buffer until fclose; setvbuf has to come before the
  // first write.
  static char iobuf[1 << 20];
  std::setvbuf(out, iobuf, _IOFBF, sizeof iobuf);
  // The seed must not be zero: a xorshift state of zero stays zero. Each draw moves the one
  // sequence on, so adding or removing a draw changes everything written after it.
  Rng rng{0x9E3779B97F4A7C15ull};
  std::uint64_t written = 0, line = 0;
  std::int64_t ms = 1'735'689'600'000;  // 2025-01-01T00:00:00Z
  char buf[8192];
  std::string longline;
  // The size is checked only between entries, so the last one is finished whole and the file may
  // end somewhat past the target.
  while (written < target) {
    // Steps of 0 to 39 ms: neighbouring lines may share a timestamp, but time never runs
    // backwards.
    ms += rng.below(40);
    std::int64_t secs = ms / 1000, day = secs / 86400, sod = secs % 86400;
    // Civil date from days since 1970 (Howard Hinnant's algorithm).
    std::int64_t z = day + 719468, era = z / 146097, doe = z - era * 146097;
    // Years here begin on 1 March, which puts the leap day last. For the starting day 20089, z is
    // 739557, era 5 and doe 9072, giving yoe 24.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Continuing that example: doy 306 and mp 10 give day 1, month 1.
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1), m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the added one: 24 + 2000 +
    // 1 = 2025.
    int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    const char* level = kLevels[rng.below(10)];
    // No newline yet, since the branches below may extend this same line.
    int n = std::snprintf(buf, sizeof buf,
                          "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ %-5s [%s] %s req_id=%08llx user=u%05u "
                          "latency_ms=%u status=%u",
                          y, m, d, static_cast<int>(sod / 3600), static_cast<int>(sod / 60 % 60),
                          static_cast<int>(sod % 60), static_cast<int>(ms % 1000), level,
                          kComponents[rng.below(10)], kMessages[rng.below(12)],
                          static_cast<unsigned long long>(rng.next() & 0xFFFFFFFF), rng.below(100000),
                          rng.below(5000), 200 + 100 * rng.below(4));
    std::fwrite(buf, 1, static_cast<std::size_t>(n), out);
    written += static_cast<std::uint64_t>(n);
    // One draw picks the ending: 30% get request fields, 2% a payload, and 1% a stack trace if the
    // level is also ERROR, about one entry in a thousand.
    std::uint32_t kind = rng.below(100);
    if (kind < 30) {
      n = std::snprintf(buf, sizeof buf, " method=%s path=%s bytes=%u", kMethods[rng.below(4)],
                        kPaths[rng.below(6)], rng.below(1 << 20));
      std::fwrite(buf, 1, static_cast<std::size_t>(n), out);
      written += static_cast<std::uint64_t>(n);
    } else if (kind < 32) {
      // A long line: a JSON payload of a few kilobytes.
      longline = " payload={\"items\":[";
      std::uint32_t items = 20 + rng.below(80);
      for (std::uint32_t i = 0; i < items; ++i) {
        n = std::snprintf(buf, sizeof buf, "%s{\"sku\":\"SKU-%06u\",\"qty\":%u,\"price\":%u.%02u}", i ? "," : "",
                          rng.below(1000000), 1 + rng.below(9), rng.below(500), rng.below(100));
        longline.append(buf, static_cast<std::size_t>(n));
      }
      longline += "]}";
      std::fwrite(longline.data(), 1, longline.size(), out);
      written += longline.size();
    } else if (kind < 33 && level[0] == 'E') {
      // A stack trace: several short continuation lines.
      for (int f = 0; f < 6; ++f) {
        // The newline leads each frame, so the first ends the log line and the shared newline
        // below ends the last frame: seven lines in all.
        n = std::snprintf(buf, sizeof buf, "\n    at com.example.%s.Handler%u.invoke(Handler.java:%u)",
                          kComponents[rng.below(10)], rng.below(50), 10 + rng.below(900));
        std::fwrite(buf, 1, static_cast<std::size_t>(n), out);
        written += static_cast<std::uint64_t>(n);
        ++line;
      }
    }
    std::fputc('\n', out);
    ++written;
    ++line;
  }
  std::fclose(out);
  std::fprintf(stderr, "wrote %llu bytes, %llu lines\n", static_cast<unsigned long long>(written),
               static_cast<unsigned long long>(line));
  return 0;
}
