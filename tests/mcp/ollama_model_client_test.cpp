// The chat turn's time-out for a silent model server, as the environment
// sets it: a whole number of seconds above 0, else the default.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mcp/ollama/model_client.hpp"

namespace {

TEST(ModelSilenceLimit, ReadFromTheEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    long long seconds;
  } cases[] = {
      {nullptr, 300}, {"", 300}, {"2", 2}, {"86400", 86400}, {"0", 300},
      {"-5", 300},    {"5s", 300}, {" 5", 300}, {"abc", 300}, {"99999999999999999999", 300},
  };
  const char* saved = std::getenv("SABLEMOOR_OLLAMA_TIMEOUT_SECS");
  const std::string kept = saved ? saved : "";
  for (const auto& c : cases) {
    if (c.value) ::setenv("SABLEMOOR_OLLAMA_TIMEOUT_SECS", c.value, 1);
    else ::unsetenv("SABLEMOOR_OLLAMA_TIMEOUT_SECS");
    EXPECT_EQ(mcp::ollama::model_silence_limit().count(), c.seconds) << (c.value ? c.value : "(unset)");
  }
  if (saved) ::setenv("SABLEMOOR_OLLAMA_TIMEOUT_SECS", kept.c_str(), 1);
  else ::unsetenv("SABLEMOOR_OLLAMA_TIMEOUT_SECS");
}

}  // namespace
