#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "support/loopback_server.h"
#include "support/loopback_sockets.h"

namespace tavirel::test {

// Those are the connected sockets whose own port is the server's; the listener
// has no peer, and the clients' sockets have ports of their own.
void end_kept_connections(int port) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    const std::string name = entry.path().filename().string();
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    sockaddr_in own{};
    sockaddr_in peer{};
    socklen_t own_length = sizeof own;
    socklen_t peer_length = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_length) != 0 || own.sin_family != AF_INET ||
        ntohs(own.sin_port) != port || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
      continue;
    ::shutdown(fd, SHUT_RDWR);
  }
}

int free_port_run(int count) {
  // Linux hands out 32768 and above by default.
  constexpr int LOWEST = 20000;
  constexpr int HIGHEST = 32000;
  std::random_device seed;
  std::mt19937 pick(seed());
  std::uniform_int_distribution<int> start(LOWEST, HIGHEST - count);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int first = start(pick);
    bool all_free = true;
    for (int port = first; port < first + count && all_free; ++port) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0) throw std::runtime_error("cannot open a socket");
      // As the servers that take the ports later bind.
      const int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      all_free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
    }
    if (all_free) return first;
  }
  throw std::runtime_error("no run of free loopback ports");
}

}  // namespace tavirel::test
