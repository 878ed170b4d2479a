#include "launcher/config.h"

#include "platform/platform.h"
#include "tavirel/build_config.h"

namespace tavirel::launcher::config {

std::string SERVER_URL;

std::string server_url_from_environment() {
  if (auto value = platform::get_env_nonempty("TAVIREL_SERVER")) return *value;
  return build_config::DEFAULT_SERVER_URL;
}

void init() { SERVER_URL = server_url_from_environment(); }

}  // namespace tavirel::launcher::config
