// release_server: a development release server over a folder of releases.
// Binds 127.0.0.1 only, announces its address as the first line of standard
// output and ends with status 0 on SIGINT or SIGTERM. Exit status 2 for a bad
// command line, 1 when the server cannot start.
// "release_server publish ..." puts a release into such a folder instead (publish.h);
// "release_server keygen ..." makes a publisher's signing key (signing.h).
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalog.h"
#include "handlers.h"
#include "options.h"
#include "platform/platform.h"
#include "publish.h"
#include "signing.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void request_stop(int) { stop_requested = 1; }

}  // namespace

int main(int argc, char** argv) {
  using namespace tavirel::release_server;
  const std::vector<std::string> args = tavirel::platform::utf8_arguments(argc, argv);
  if (args.size() > 1 && args[1] == "publish")
    return publish_command(std::vector<std::string>(args.begin() + 2, args.end()), std::cout, std::cerr);
  if (args.size() > 1 && args[1] == "keygen")
    return keygen_command(std::vector<std::string>(args.begin() + 2, args.end()), std::cout, std::cerr);
  Options options;
  try {
    options = parse_options(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const UsageError& error) {
    std::cerr << "release_server: " << error.what() << "\n" << usage_text();
    return 2;
  }
  if (options.help) {
    std::cout << usage_text();
    return 0;
  }

  std::unique_ptr<httplib::Server> server;
  const bool tls = !options.tls_cert.empty();
  if (tls) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    server = std::make_unique<httplib::SSLServer>(tavirel::platform::path_to_utf8(options.tls_cert).c_str(),
                                                  tavirel::platform::path_to_utf8(options.tls_key).c_str());
#else
    std::cerr << "release_server: this build serves plain HTTP only (no TLS library)\n";
    return 1;
#endif
  } else {
    server = std::make_unique<httplib::Server>();
  }
  if (!server->is_valid()) {
    std::cerr << "release_server: cannot use the certificate or key\n";
    return 1;
  }

  // The library's own socket options add SO_REUSEPORT, with which a second
  // server of this user binds a port another one already listens on and the
  // two share its requests. Only SO_REUSEADDR is kept, so that a restart is not
  // held up by the last run's closing connections while a port that is really
  // taken is refused.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  });

  // Replies go out as headers and body in two writes; without this, a client
  // that keeps its connection waits out a delayed acknowledgement (40 ms) per reply.
  server->set_tcp_nodelay(true);

  const std::string host = "127.0.0.1";
  int port = options.port;
  if (port == 0) {
    port = server->bind_to_any_port(host);
  } else if (!server->bind_to_port(host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "release_server: cannot listen on " << host << ":" << options.port << "\n";
    return 1;
  }

  Catalog catalog(options.root);
  install_handlers(*server, catalog, Endpoint{tls ? "https" : "http", port});

#ifdef SIGPIPE
  // A client that hangs up mid-download must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);

  // An idle kept-alive connection holds its worker (and so the stop) until it
  // times out; clients simply reconnect after a short time-out.
  server->set_keep_alive_timeout(1);

  // A signal handler may only set a flag; this thread turns the flag into stop(),
  // which closes the listening socket and lets listen_after_bind return once the
  // open requests are answered. A download still running after the grace time
  // is cut off: Ctrl+C must not wait for a large archive to finish.
  std::atomic<bool> finished{false};
  std::thread stopper([&] {
    using namespace std::chrono_literals;
    while (!finished.load() && stop_requested == 0) std::this_thread::sleep_for(20ms);
    server->stop();
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!finished.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    if (finished.load()) return;
    std::cerr << "release_server: stopped, open downloads cut off" << std::endl;
    std::_Exit(0);
  });

  std::cout << "listening on " << (tls ? "https" : "http") << "://" << host << ":" << port << std::endl;
  const bool listened = server->listen_after_bind();
  finished = true;
  stopper.join();
  if (stop_requested == 0 && !listened) {
    std::cerr << "release_server: the server stopped unexpectedly\n";
    return 1;
  }
  std::cerr << "release_server: stopped\n";
  return 0;
}
