/*
 * Parses just enough HTTP by hand to choose a reply, then writes head and body as raw strings, so
 * that the two may disagree. The accept loop gives a connection its own thread, which reads the
 * request, answers a POST from json_ and passes other methods to serve_file. guard_ covers both
 * maps and the thread list; a body is copied out under it, so a slow reply does not hold it. The
 * destructor sets stopping_ before it wakes the acceptor, and joins that thread before it collects
 * the connection threads.
 */
#include "support/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>

namespace tavirel::test {

namespace {

std::string lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 may be, hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// `body` compressed by zlib: with a gzip wrapper, or the zlib format that HTTP
// calls "deflate".
std::string compressed(const std::string& body, bool gzip) {
  z_stream stream{};
  // 15 window bits give the zlib wrapper; adding 16 makes zlib write a gzip header and trailer
  // instead.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib cannot start");
  // deflateBound is an upper limit for the packed size, so one deflate call with Z_FINISH can end
  // the stream and no output loop is needed.
  std::string out(deflateBound(&stream, body.size()) + 32, '\0');
  // next_in may be declared without const, but deflate only reads from it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Checked after deflateEnd, so that the throw does not leak the stream.
  if (result != Z_STREAM_END) throw std::runtime_error("zlib cannot compress");
  return out;
}

// Builds the status line and headers up to the blank line. `length` is announced as given and not
// compared with any body, which is what lets the faults lie about it. Entries of `extra` come
// without their line end.
std::string head(int status, const std::string& reason, std::size_t length,
                 const std::vector<std::string>& extra = {}) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  text += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n";
  for (const std::string& line : extra) text += line + "\r\n";
  return text + "\r\n";
}

constexpr std::string_view SIGN_IN_PAGE =
    "<!DOCTYPE html>\n<html><head><title>Wi-Fi</title></head><body><form>Sign in to continue</form></body></html>\n";

// A captive portal in XHTML, served by a proxy that calls every reply a file.
constexpr std::string_view XHTML_SIGN_IN_PAGE =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><form>Sign in</form></body></html>\n";

}  // namespace

// The socket is listening before the thread starts, so a client may connect as soon as the
// constructor returns: the kernel queues it until accept.
FaultServer::FaultServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("cannot open a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in `address` is still 0, so the kernel picks a free one and getsockname reads it
  // back. A throwing constructor gets no destructor call, so the listener is closed by hand here.
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FaultServer::~FaultServer() {
  stopping_ = true;
  // Wakes the blocked accept; the connection threads see stopping_ between writes.
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  // The threads are moved out under the lock and joined without it: one that still needs guard_ to
  // look up its file could otherwise never finish. No thread can be added any more, as the
  // acceptor has ended.
  std::vector<std::thread> running;
  {
    std::lock_guard lock(guard_);
    running.swap(connections_);
  }
  for (std::thread& connection : running) connection.join();
}

// Setting a path again also restarts its script. An empty script becomes one faultless reply, so
// serve_file can rely on script.size() - 1 not wrapping below zero.
void FaultServer::file(const std::string& path, std::string body, std::vector<Reply> script) {
  std::lock_guard lock(guard_);
  File& file = files_[path];
  file.body = std::move(body);
  file.script = script.empty() ? std::vector<Reply>{Reply{}} : std::move(script);
  file.fresh = 0;
}

void FaultServer::json(const std::string& path, std::string text) {
  std::lock_guard lock(guard_);
  json_[path] = std::move(text);
}

std::string FaultServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FaultServer::accept_loop() {
  for (;;) {
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      // The destructor's shutdown makes accept fail with stopping_ set; after any other failure
      // the loop tries again.
      if (stopping_) return;
      continue;
    }
    // Without Nagle's delay, the small pieces of a drip go out as they are written instead of
    // being gathered.
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // Finished threads stay in the list until the destructor joins them.
    std::lock_guard lock(guard_);
    connections_.emplace_back([this, socket] {
      answer(socket);
      ::close(socket);
    });
  }
}

// send may take part of the data, so the rest is offered again until nothing is left. MSG_NOSIGNAL
// turns a client that hung up into an error return; without it SIGPIPE would end the test program.
// False means the data did not all go out.
bool FaultServer::send_all(int socket, std::string_view data) const {
  while (!data.empty()) {
    if (stopping_) return false;
    const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void FaultServer::answer(int socket) {
  // The request line and headers, then a POST body of the announced length.
  std::string request;
  char buffer[8192];
  std::size_t end = std::string::npos;
  // The whole text is searched after each read, so a blank line split across two reads is still
  // found. A request that has grown past 64 KiB without one is dropped unanswered.
  while ((end = request.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0 || request.size() > (1 << 16)) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string line = request.substr(0, request.find("\r\n"));
  std::map<std::string, std::string> headers;
  // `end` is also where the last header line stops, so the search for a line end always succeeds.
  // For "GET /a HTTP/1.1" with "Range: bytes=5-", `at` starts at 17, `next` and `end` are both 32,
  // and 34 ends the loop.
  for (std::size_t at = line.size() + 2; at < end;) {
    const std::size_t next = request.find("\r\n", at);
    const std::string header = request.substr(at, next - at);
    if (const auto colon = header.find(':'); colon != std::string::npos) {
      std::string value = header.substr(colon + 1);
      // A value of nothing but spaces becomes empty, since npos erases it whole.
      value.erase(0, value.find_first_not_of(' '));
      headers[lower(header.substr(0, colon))] = value;
    }
    at = next + 2;
  }
  const std::size_t space = line.find(' ');
  const std::string method = line.substr(0, space);
  // In "GET /a HTTP/1.1" the spaces are at 3 and 6, which leaves 6 - 3 - 1 = 2 characters, "/a".
  std::string target = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
  std::string query;
  if (const auto mark = target.find('?'); mark != std::string::npos) {
    query = target.substr(mark + 1);
    target.resize(mark);
  }

  if (method == "POST") {
    std::size_t wanted = headers.contains("content-length") ? std::stoul(headers["content-length"]) : 0;
    // Part of the body may have arrived with the headers; the 4 is the blank line. The body is
    // read to its end though nobody looks at it, because closing a socket with unread input can
    // reset the connection and cost the client the reply.
    std::size_t have = request.size() - end - 4;
    while (have < wanted) {
      const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      have += static_cast<std::size_t>(got);
    }
    std::string text;
    {
      std::lock_guard lock(guard_);
      const auto it = json_.find(target);
      if (it == json_.end()) {
        send_all(socket, head(404, "Not Found", 0));
        return;
      }
      text = it->second;
    }
    send_all(socket, head(200, "OK", text.size(), {"Content-Type: application/json"}) + text);
    return;
  }
  serve_file(socket, target, query, headers);
}

void FaultServer::serve_file(int socket, const std::string& path, const std::string& query,
                             const std::map<std::string, std::string>& headers) {
  std::string body;
  Reply reply;
  {
    std::lock_guard lock(guard_);
    const auto it = files_.find(path);
    if (it == files_.end()) {
      send_all(socket, head(404, "Not Found", 0));
      return;
    }
    File& file = it->second;
    // With two replies, counts 0, 1 and 2 give indexes 0, 1 and 1.
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(file.fresh), file.script.size() - 1);
    reply = file.script[index];
    if (query.empty()) ++file.fresh;
    body = file.body;
  }
  // The tag follows from the content, so it stays the same between requests and changes when
  // file() sets another body; a resumed download with the old tag then gets the new file whole.
  const std::string tag = "\"" + std::to_string(std::hash<std::string>{}(body)) + "\"";
  const std::string etag = "ETag: " + tag;
  const std::string type = "Content-Type: application/zip";

  switch (reply.fault) {
    case Fault::redirect_chain:
    case Fault::redirect_loop: {
      // A chain of 2 redirects hop 0 to hop=1 and hop 1 to hop=2, where 2 < 2 fails and the file
      // is served below. A loop points to hop=1 whatever hop it is on.
      const int hop = query.rfind("hop=", 0) == 0 ? std::stoi(query.substr(4)) : 0;
      if (reply.fault == Fault::redirect_loop || hop < static_cast<int>(reply.amount)) {
        const int next = reply.fault == Fault::redirect_loop ? 1 : hop + 1;
        send_all(socket, head(302, "Found", 0, {"Location: " + path + "?hop=" + std::to_string(next)}));
        return;
      }
      break;
    }
    case Fault::cut:
      send_all(socket, head(200, "OK", body.size(), {type, etag}) + body.substr(0, reply.amount));
      return;
    case Fault::extra_bytes:
      send_all(socket, head(200, "OK", body.size(), {type, etag}) + body + std::string(reply.amount, 'x'));
      return;
    case Fault::short_length:
      // The min keeps the unsigned subtraction from wrapping: a 10-byte body with amount 12
      // announces 0.
      send_all(socket, head(200, "OK", body.size() - std::min(reply.amount, body.size()), {type, etag}) + body);
      return;
    case Fault::drip: {
      if (!send_all(socket, head(200, "OK", body.size(), {type, etag}))) return;
      // `amount` must be above 0, or `at` would not advance. 100 bytes by 40 go out as 40, 40 and
      // 20; a client that left or a stopping server ends the loop early.
      for (std::size_t at = 0; at < body.size(); at += reply.amount) {
        if (!send_all(socket, std::string_view(body).substr(at, reply.amount))) return;
        std::this_thread::sleep_for(reply.interval);
      }
      return;
    }
    case Fault::html_page:
      send_all(socket, head(200, "OK", SIGN_IN_PAGE.size(), {"Content-Type: text/html; charset=utf-8"}) +
                           std::string(SIGN_IN_PAGE));
      return;
    case Fault::xhtml_page:
      // The length is right and the type is still the zip one, so the body alone shows that this
      // is no file.
      send_all(socket, head(200, "OK", XHTML_SIGN_IN_PAGE.size(), {type}) + std::string(XHTML_SIGN_IN_PAGE));
      return;
    case Fault::json_error: {
      const std::string error = R"({"detail": "파일을 찾을 수 없습니다."})";
      send_all(socket, head(200, "OK", error.size(), {"Content-Type: application/json"}) + error);
      return;
    }
    case Fault::empty_body:
      send_all(socket, head(200, "OK", 0, {type}));
      return;
    case Fault::gzip:
    case Fault::deflate: {
      const bool gzip = reply.fault == Fault::gzip;
      // The announced length counts packed bytes, while the entity tag is still that of the plain
      // body.
      const std::string packed = compressed(body, gzip);
      send_all(socket, head(200, "OK", packed.size(),
                            {type, etag, std::string("Content-Encoding: ") + (gzip ? "gzip" : "deflate")}) +
                           packed);
      return;
    }
    case Fault::ignore_range:
    case Fault::none:
      break;
  }

  // A well-behaved reply: the rest of the file when the range continues this copy.
  const auto range = headers.find("range");
  const auto if_range = headers.find("if-range");
  // ignore_range and the end of a redirect chain also arrive here, but their fault is not none, so
  // they get the whole file. A range without If-Range is honoured; one with another tag is not.
  if (reply.fault == Fault::none && range != headers.end() && range->second.rfind("bytes=", 0) == 0 &&
      (if_range == headers.end() || if_range->second == tag)) {
    // stoul stops at the dash, so an end position after it is ignored. For a 10-byte body
    // "bytes=4-" sends 6 bytes as "bytes 4-9/10"; a start at or past the end falls through to the
    // full reply.
    const std::size_t first = std::stoul(range->second.substr(6));
    if (first < body.size()) {
      const std::string rest = body.substr(first);
      send_all(socket, head(206, "Partial Content", rest.size(),
                            {type, etag,
                             "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(body.size() - 1) +
                                 "/" + std::to_string(body.size())}) +
                           rest);
      return;
    }
  }
  send_all(socket, head(200, "OK", body.size(), {type, etag}) + body);
}

}  // namespace tavirel::test
