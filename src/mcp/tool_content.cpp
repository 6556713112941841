#include "mcp/tool_content.hpp"

namespace mcp::protocol {

nlohmann::json text_content(std::string text) {
  nlohmann::json item = nlohmann::json::object();
  item["text"] = std::move(text);
  item["type"] = "text";
  nlohmann::json out = nlohmann::json::object();
  out["content"] = nlohmann::json::array({std::move(item)});
  return out;
}

nlohmann::json json_content(const nlohmann::json& value) {
  // Invalid UTF-8 is replaced, so the text is never lost.
  return text_content(value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace mcp::protocol
