// A TLS server in a process of its own, for test programs that cannot serve TLS
// themselves: the Windows build has no OpenSSL, and its HTTPS tests under Wine
// talk to this one, started by the test stage. It serves the test CA's leaf for
// localhost and releases.tavirel.test ("server") or the leaf for another name
// ("wrong_name") on 127.0.0.1, announces "listening on https://127.0.0.1:PORT"
// and answers every request with what reached it: {"sni": the TLS server name,
// "host": the Host header, "method", "path"}. The name is the last handshake's,
// which is the request's own for clients that ask one at a time, as the tests
// do. Runs until killed.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/loopback_server.h"

int main(int argc, char** argv) {
  using tavirel::test::Tls;
  const std::string_view kind = argc == 2 ? argv[1] : "";
  if (kind != "server" && kind != "wrong_name") {
    std::fprintf(stderr, "usage: tls_peer server|wrong_name\n");
    return 2;
  }
  tavirel::test::LoopbackServer server(kind == "server" ? Tls::server_cert : Tls::wrong_name_cert);
  const auto echo = [&server](const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json seen = {{"sni", server.last_sni()},
                                 {"host", request.get_header_value("Host")},
                                 {"method", request.method},
                                 {"path", request.path}};
    response.set_content(seen.dump(), "application/json");
  };
  server.http().Get(".*", echo);
  server.http().Post(".*", echo);
  server.start();
  std::cout << "listening on " << server.url() << std::endl;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
