// The command line: the four passes over the arguments (help, test-mode
// port, thread count, options) and the launch configuration they resolve.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace app::cli_launch {

struct LaunchConfig {
  bool headless = false;
  std::string mode = "normal";
  std::optional<std::string> batchfile;
  std::optional<std::string> logfile;
  std::optional<std::string> session;
  std::optional<std::string> report_dir;
  std::optional<bool> spill_enabled;
  std::optional<std::string> spill_dir;
  std::optional<std::uint64_t> spill_threshold;
  bool mcp_mode = false;
  std::uint16_t mcp_port = 7447;
  std::optional<std::uint16_t> test_mode_port;
};

// The answer of `get_launch_config`: twelve keys in declaration order.
nlohmann::ordered_json to_json(const LaunchConfig& c);

struct Extracted {
  std::vector<std::string> rest;
  std::optional<std::uint64_t> value;
};

bool wants_help(const std::vector<std::string>& args);
std::expected<Extracted, std::string> extract_test_mode_arg(const std::vector<std::string>& args);
std::expected<Extracted, std::string> extract_threads_arg(const std::vector<std::string>& args);
std::expected<LaunchConfig, std::string> parse_launch_mode_args(
    const std::vector<std::string>& args, std::optional<std::uint16_t> test_mode_port);

// The usage text with the program path filled in (ends with two empty lines).
std::string usage_text(const std::string& program);

// All four passes. On success the thread count (when given) is in `threads`.
struct Parsed {
  bool help = false;
  LaunchConfig config;
  std::optional<std::uint64_t> threads;
};
std::expected<Parsed, std::string> parse_command_line(const std::vector<std::string>& args);

}  // namespace app::cli_launch
