// Windows sockets (httplib.h has brought in winsock2.h and started Winsock).
#include <random>
#include <stdexcept>

#include "support/loopback_server.h"
#include "support/loopback_sockets.h"

namespace tavirel::test {

// A process cannot list its own sockets here: the server's threads wait out the
// keep-alive time of connections a client still holds.
void end_kept_connections(int) {}

int free_port_run(int count) {
  // Windows hands out 49152 and above by default.
  constexpr int LOWEST = 20000;
  constexpr int HIGHEST = 32000;
  std::random_device seed;
  std::mt19937 pick(seed());
  std::uniform_int_distribution<int> start(LOWEST, HIGHEST - count);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int first = start(pick);
    bool all_free = true;
    for (int port = first; port < first + count && all_free; ++port) {
      const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
      if (socket == INVALID_SOCKET) throw std::runtime_error("cannot open a socket");
      // As the servers that take the ports later bind (httplib asks for exclusive use).
      const int yes = 1;
      ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = ::htons(static_cast<u_short>(port));
      address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
      all_free = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::closesocket(socket);
    }
    if (all_free) return first;
  }
  throw std::runtime_error("no run of free loopback ports");
}

}  // namespace tavirel::test
