// HTTP(S) servers on 127.0.0.1 for tests and benchmarks: a cpp-httplib server
// on an ephemeral port (plain, with the test CA's leaf for localhost and
// releases.tavirel.test, or with a leaf for another name), a socket that accepts
// connections and never answers, a port nobody listens on, and a run of free ports.
// Test certificates live in tests/support/certs (see its README).
// Threads: handlers run on the server's own threads; register them before start().
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

namespace tavirel::test {

enum class Tls { none, server_cert, wrong_name_cert };

// Whether this build can serve TLS (cpp-httplib with OpenSSL); a TLS server in a
// build without throws std::runtime_error.
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
inline constexpr bool TLS_SERVERS = true;
#else
inline constexpr bool TLS_SERVERS = false;
#endif

// The path of a file in tests/support/certs, and its content.
std::filesystem::path cert_path(std::string_view name);
std::string cert_text(std::string_view name);

class LoopbackServer {
 public:
  explicit LoopbackServer(Tls tls = Tls::none);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Register handlers here, then start().
  httplib::Server& http() { return *server_; }
  // Binds 127.0.0.1 on a free port and serves until destruction.
  void start();
  void stop();
  int port() const { return port_; }
  // "http://host:port" or "https://host:port".
  std::string url(std::string_view host = "127.0.0.1") const;
  // The TLS server name the last client sent (empty when none or plain HTTP).
  std::string last_sni() const;

 private:
  void keep_connections_as_production_does();

  Tls tls_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::shared_ptr<struct SniRecord> sni_;
};

// Listens on 127.0.0.1 and never accepts: connections complete in the kernel
// and then hear nothing, neither a TLS handshake nor an HTTP reply.
class Blackhole {
 public:
  Blackhole();
  ~Blackhole();
  Blackhole(const Blackhole&) = delete;
  Blackhole& operator=(const Blackhole&) = delete;
  int port() const { return port_; }
  std::string url(std::string_view scheme = "http", std::string_view host = "127.0.0.1") const;

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago and has no listener: connects
// are refused.
int refused_port();

// The first of `count` consecutive ports on 127.0.0.1 that were all free a moment
// ago, for a test that must name a range of ports in advance. Picked below the
// ports the system hands out to outgoing connections, so none of those takes one
// in the meantime.
int free_port_run(int count);

}  // namespace tavirel::test
