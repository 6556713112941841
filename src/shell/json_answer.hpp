// A long JSON answer of a command written straight into the bridge's
// response as it is serialised, in pieces as the client takes them, so that
// a long export is never held a second time as its JSON text.
#pragma once

#include <httplib.h>

#include <memory>

#include "command_layer/command_registry.hpp"
#include "command_layer/streamed_json.hpp"
#include "util/thread_pool.hpp"

namespace shell {

// Whether `body` holds more than 1 MiB of text.
bool is_long_answer(const command_layer::Json& body);

// Answers `body` with its length, the bytes of its compact dump (invalid
// UTF-8 replaced) written as they are made, under a type the library does
// not compress (it would take Brotli at its slowest level for JSON). Long
// texts are escaped in parts on `pool` (kept until the answer is sent).
void stream_json(httplib::Response& res, command_layer::Json body, std::shared_ptr<util::thread_pool::ThreadPool> pool);

// Answers `answer` in chunks as its sources render it, the bytes of the
// compact dump of the object it stands for. A fault while it renders ends
// the connection without the last chunk.
void stream_json(httplib::Response& res, std::shared_ptr<command_layer::StreamedJson> answer,
                 std::shared_ptr<util::thread_pool::ThreadPool> pool);

}  // namespace shell
