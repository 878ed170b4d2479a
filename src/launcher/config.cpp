#include "launcher/config.h"

#include "launcher/transport.h"
#include "platform/platform.h"
#include "tavirel/build_config.h"

namespace tavirel::launcher::config {

std::string SERVER_URL;

std::string server_url_from_environment() {
  if (auto value = platform::get_env_nonempty("TAVIREL_SERVER")) return *value;
  return build_config::DEFAULT_SERVER_URL;
}

void init() {
  SERVER_URL = server_url_from_environment();
  transport::SERVER_URL = SERVER_URL;
}

}  // namespace tavirel::launcher::config
