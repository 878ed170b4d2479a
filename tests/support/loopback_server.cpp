/*
 * Runs cpp-httplib servers on loopback ports that the system picks, and uses the same library to
 * make ports that stay silent or refuse. For a LoopbackServer, start binds, serves on a thread and
 * returns once the server runs, so port and url mean something only after it; stop takes this down
 * again. The TLS handshake leaves the client's server name in a record with its own mutex, from
 * which last_sni reads.
 */
#include "support/loopback_server.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
#include <openssl/ssl.h>
#endif

#include "support/loopback_sockets.h"

namespace tavirel::test {

// The handshake callback gets this as a bare pointer, so the record must stay in place while the
// server runs.
struct SniRecord {
  std::mutex guard;
  std::string name;
};

namespace {

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
// A client that sends no name stores an empty one, so the name of an earlier connection does not
// linger. Every name is accepted; judging the certificate is left to the client.
int record_sni(SSL* ssl, int*, void* arg) {
  auto* record = static_cast<SniRecord*>(arg);
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  std::lock_guard lock(record->guard);
  record->name = name ? name : "";
  return SSL_TLSEXT_ERR_OK;
}
#endif

// The deadline turns a server that fails to listen into an exception instead of an endless wait.
void wait_running(const httplib::Server& server) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("test server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Closes a bound socket that is not being served: cpp-httplib closes its socket
// only from a running server.
void close_bound(httplib::Server& server) {
  std::thread serving([&] { server.listen_after_bind(); });
  // A stop that came before the server runs would have nothing to close, and the join could then
  // wait for ever.
  wait_running(server);
  server.stop();
  serving.join();
}

}  // namespace

std::filesystem::path cert_path(std::string_view name) {
  return std::filesystem::path(TAVIREL_TEST_CERTS_DIR) / std::string(name);
}

std::string cert_text(std::string_view name) {
  // Binary mode keeps line ends as they are in the file.
  std::ifstream in(cert_path(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing test certificate " + std::string(name));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

LoopbackServer::LoopbackServer(Tls tls) : tls_(tls), sni_(std::make_shared<SniRecord>()) {
  if (tls == Tls::none) {
    server_ = std::make_unique<httplib::Server>();
    keep_connections_as_production_does();
    return;
  }
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  throw std::runtime_error("this build has no TLS test server (cpp-httplib without OpenSSL)");
#else
  const std::string leaf = tls == Tls::server_cert ? "server" : "wrong_name";
  auto ssl_server = std::make_unique<httplib::SSLServer>(cert_path(leaf + ".pem").c_str(),
                                                         cert_path(leaf + ".key").c_str());
  // A missing or unreadable certificate or key shows up here, not later as a failed handshake.
  if (!ssl_server->is_valid()) throw std::runtime_error("cannot load test certificate " + leaf);
  SSL_CTX* ctx = ssl_server->ssl_context();
  SSL_CTX_set_tlsext_servername_arg(ctx, sni_.get());
  // The function behind SSL_CTX_set_tlsext_servername_callback, without its C cast.
  SSL_CTX_callback_ctrl(ctx, SSL_CTRL_SET_TLSEXT_SERVERNAME_CB, reinterpret_cast<void (*)()>(&record_sni));
  server_ = std::move(ssl_server);
  keep_connections_as_production_does();
#endif
}

// A kept connection must not wait out a delayed acknowledgement between a reply's
// headers and its body, and is not closed after a handful of requests.
void LoopbackServer::keep_connections_as_production_does() {
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(1000);
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() {
  // Binding happens on the caller's thread, so the port is known, or the failure thrown, before
  // any thread exists.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  wait_running(*server_);
}

// Does nothing when never started or already stopped, so the destructor may follow an explicit
// call. Kept connections are ended before the join because the serving thread waits for its
// workers, and one may still sit on an idle connection.
void LoopbackServer::stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  end_kept_connections(port_);
  thread_.join();
}

std::string LoopbackServer::url(std::string_view host) const {
  return std::string(tls_ == Tls::none ? "http://" : "https://") + std::string(host) + ":" + std::to_string(port_);
}

std::string LoopbackServer::last_sni() const {
  std::lock_guard lock(sni_->guard);
  return sni_->name;
}

Blackhole::Blackhole() : server_(std::make_unique<httplib::Server>()) {
  // This call already listens; as listen_after_bind does not follow, nothing accepts until the
  // destructor.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
}

Blackhole::~Blackhole() {
  // Whatever is still queued gets accepted and dropped while the socket closes.
  close_bound(*server_);
}

std::string Blackhole::url(std::string_view scheme, std::string_view host) const {
  return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(port_);
}

// Lets the system pick a free port, then closes it before returning. Nothing reserves it
// afterwards, so use it soon.
int refused_port() {
  httplib::Server server;
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("cannot bind a loopback port");
  close_bound(server);
  return port;
}

}  // namespace tavirel::test
