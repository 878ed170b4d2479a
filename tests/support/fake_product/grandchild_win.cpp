#include "grandchild.h"
#include "platform/platform.h"

// Windows has no process groups to leave: a grandchild is the program started
// again, detached when it is to live apart from the product.
void start_grandchild(const std::filesystem::path&, bool own_session) {
  const std::string self = tavirel::platform::path_to_utf8(tavirel::platform::self_executable());
  std::error_code error;
  (void)tavirel::platform::spawn_process({.argv = {self, GRANDCHILD_ARGUMENT}, .detached = own_session}, error);
}
