// Signals to the release server, for the tests of its own shutdown (POSIX).
#include <signal.h>

#include "support/server_process.h"

namespace tavirel::test {

void ServerProcess::send_signal(int number) { ::kill(static_cast<pid_t>(process_.pid()), number); }

}  // namespace tavirel::test
