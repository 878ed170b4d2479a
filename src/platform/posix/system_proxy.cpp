#include "platform/system_proxy.h"

namespace tavirel::platform {

// Desktop proxy settings on these systems reach programs through the environment
// (http_proxy, https_proxy, no_proxy), which libcurl reads on its own.
std::optional<SystemProxy> system_proxy_for(std::string_view) { return std::nullopt; }

}  // namespace tavirel::platform
