// A scripted HTTP server on 127.0.0.1 for tests of how downloads meet a server
// that misbehaves at the byte level, which an ordinary server library never does:
// it writes its replies on the raw socket, so it can announce one length and send
// another, hang up mid-body or send a body a few bytes at a time.
//
// Each file path has a script: the n-th request of the path (redirect hops not
// counted) gets the n-th reply of the script, and the last reply repeats. A reply
// without a fault serves the file as a well-behaved server does: an entity tag,
// and "Range: bytes=N-" answered with 206 when If-Range names that tag. Every
// reply closes its connection.
//
// Threads: one thread accepts, and each connection is answered on a thread of its
// own; scripts and JSON answers may be changed while the server runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavirel::test {

enum class Fault {
  none,
  cut,             // announces the whole length, sends `amount` bytes, hangs up
  extra_bytes,     // sends `amount` bytes of junk past the announced length
  short_length,    // announces `amount` bytes fewer than the body it sends
  drip,            // sends `amount` bytes every `interval`
  ignore_range,    // answers 200 with the whole file, whatever range was asked
  redirect_chain,  // `amount` redirects (302) before the file
  redirect_loop,   // redirects to itself for ever
  html_page,       // a sign-in web page with status 200 instead of the file
  xhtml_page,      // a sign-in page in XHTML (an XML prologue first), called a file
  json_error,      // a JSON error ({"detail": ...}) with status 200 instead of the file
  empty_body,      // status 200 and no body at all
  gzip,            // the body gzip-compressed, said so by Content-Encoding
  deflate,         // the body zlib-compressed ("deflate")
};

struct Reply {
  Fault fault = Fault::none;
  std::size_t amount = 0;
  std::chrono::milliseconds interval{0};
};

class FaultServer {
 public:
  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  // Serves `body` for GET `path`, replying as `script` says (empty: no fault).
  void file(const std::string& path, std::string body, std::vector<Reply> script = {});
  // Answers every POST to `path` with this JSON text.
  void json(const std::string& path, std::string text);

  int port() const { return port_; }
  std::string url() const;

 private:
  struct File {
    std::string body;
    std::vector<Reply> script;
    int fresh = 0;  // requests without a redirect hop
  };
  void accept_loop();
  void answer(int socket);
  bool send_all(int socket, std::string_view data) const;
  void serve_file(int socket, const std::string& path, const std::string& query,
                  const std::map<std::string, std::string>& headers);

  std::mutex guard_;
  std::map<std::string, File> files_;
  std::map<std::string, std::string> json_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace tavirel::test
