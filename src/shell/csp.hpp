// The page's content security policy: the policy of the application
// context, its completion for an HTML response with the recorded script
// hashes (and nonces of injected scripts or styles, where any), and the
// relaxation the automation bridge needs in test mode (eval in the page).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell::csp {

// The bridge and the interface files share the page's own origin, so 'self'
// stands for both; the loopback origins of connect-src reach the agent
// server and, in test mode, the automation WebSocket.
inline constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' http://localhost:* ws://localhost:* http://127.0.0.1:* ws://127.0.0.1:*; "
    "worker-src 'self' blob:; frame-src 'self' blob:; child-src 'self' blob:; "
    "object-src 'none'; base-uri 'self'; frame-ancestors 'none'";

std::string complete_for_html(std::string_view policy, const std::vector<std::string>& script_hashes,
                              const std::optional<std::string>& script_nonce = std::nullopt,
                              const std::optional<std::string>& style_nonce = std::nullopt);

// A content security policy as one text, or as a map from directive to its
// sources (one text or a list).
using CspSources = std::variant<std::string, std::vector<std::string>>;
using CspMap = std::map<std::string, CspSources>;
using Csp = std::variant<std::string, CspMap>;

// Adds 'unsafe-eval' to script-src, once.
void relax_csp_for_bridge(std::optional<Csp>& csp);

inline constexpr const char* kUnsafeEval = "'unsafe-eval'";

}  // namespace shell::csp
