// The socket work of the loopback servers that the system's socket interface
// decides: one file per system (loopback_sockets_posix.cpp, _win.cpp).
#pragma once

namespace tavirel::test {

// Ends the connections this process's server on `port` still holds. A client that
// keeps its connections (as the launcher does) would otherwise leave the server's
// threads waiting out the keep-alive time, 5 s, before the server can stop.
void end_kept_connections(int port);

}  // namespace tavirel::test
