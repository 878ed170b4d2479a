/*
 * Fixes the release server's address once by copying the environment's choice, or the built-in
 * default, into the transport, which SERVER_URL refers to without a copy.
 */
#include "launcher/config.h"

#include "launcher/release_client/transport.h"
#include "platform/platform.h"
#include "tavirel/build_config.h"

namespace tavirel::launcher::config {

const std::string& SERVER_URL = transport::SERVER_URL;

std::string server_url_from_environment() {
  if (auto value = platform::get_env_nonempty("TAVIREL_SERVER")) return *value;
  return build_config::DEFAULT_SERVER_URL;
}

void init() { transport::SERVER_URL = server_url_from_environment(); }

}  // namespace tavirel::launcher::config
