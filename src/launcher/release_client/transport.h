// The launcher's only road to the release server and to the download addresses
// the server hands out, over libcurl.
//
// - post_reply sends a JSON request to an ordered list of base URLs (the last one
//   that worked first), remembers which one answered, and turns every failure
//   into a ServerError or a ConnectionError carrying a Korean message for the user.
// - urlopen opens one address as a stream (through the engine of
//   transport_engine.h, which does the libcurl work). When an ordinary connection to the
//   production server fails below HTTP (name resolution, a blocked route, TLS),
//   it retries once straight to a fixed IPv4 address of that server while still
//   verifying the server's host name.
//
// Threads: every function may be called from any thread, several at a time. The
// only shared state is the active base URL, behind one mutex that is never held
// during network I/O. SERVER_URL is written once at start-up, before any request.
//
// Failures: post_reply throws only ServerError and ConnectionError (and std::bad_alloc).
// urlopen throws HttpError when a server answered with a status outside 2xx and
// UrlError for everything else (network, TLS, time-out, malformed address); a
// Response throws UrlError when reading its body fails or falls below the speed
// floor (LOW_SPEED_LIMIT for LOW_SPEED_TIME). ServerError and
// ConnectionError never leave the release API (api.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavirel::launcher::transport {

using Json = nlohmann::ordered_json;

// Seconds each JSON request attempt may wait for a connection, and for each read
// once connected; also the default time-out of urlopen. It bounds every stalled
// step, never the whole exchange.
inline constexpr double HTTP_TIMEOUT = 8;

// The speed floor of every exchange: a transfer that stays below LOW_SPEED_LIMIT
// bytes per second for LOW_SPEED_TIME ends as a time-out. A server that drips a
// byte now and then is never silent for a whole time-out and would otherwise
// hold a download for ever.
inline constexpr long LOW_SPEED_LIMIT = 1024;
inline constexpr std::chrono::seconds LOW_SPEED_TIME{60};

// A host that may be reached by its fixed IPv4 address when the ordinary
// connection fails.
struct DirectRoute {
  std::string host;
  std::string ipv4;
};

// The deployment addresses fixed when the program was built: the production
// server, its other addresses (tried after it only while the primary is the
// production server) and the hosts reachable by direct address.
extern const std::string DEFAULT_SERVER_URL;
extern const std::vector<std::string> DEFAULT_FALLBACK_SERVER_URLS;
extern const std::vector<DirectRoute> DEFAULT_DIRECT_SERVER_ROUTES;

// The primary base URL: the server-URL setting of start-up (TAVIREL_SERVER when
// set, else DEFAULT_SERVER_URL). Written by config::init() on the main thread
// before the first request; read-only afterwards.
extern std::string SERVER_URL;

// The server answered a JSON request with an error status.
class ServerError : public std::runtime_error {
 public:
  ServerError(const std::string& message, int status) : std::runtime_error(message), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

// No base URL gave a usable reply and no server error was seen.
class ConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A 2xx reply to a JSON request whose body could not be read: not JSON in UTF-8,
// or larger than any manifest. Met inside post_reply only, where it counts as a
// failure of that base URL, with its own hint: the server answered, so nothing
// blocked the connection.
class UnreadableReply : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An unreadable reply that is a web page (HTML, or said to be text/html): a
// network's sign-in page, a security program's blocking page or a wrong address
// answered instead of the release server.
class WebPageReply : public UnreadableReply {
 public:
  using UnreadableReply::UnreadableReply;
};

// The ConnectionError message when the last failure was a WebPageReply.
inline constexpr std::string_view WEB_PAGE_INSTEAD_OF_SERVER =
    "릴리스 서버 대신 웹 페이지가 응답했습니다. 회사·학교·공용 와이파이 네트워크의 로그인 페이지, 보안 프로그램의 "
    "차단 페이지이거나 서버 주소가 잘못되었을 수 있습니다. 브라우저에서 아무 사이트나 열어 로그인이나 차단 안내가 "
    "나오는지 확인하고, 인터넷 연결을 마친 뒤 다시 시도해 주세요.";

using Headers = std::vector<std::pair<std::string, std::string>>;

// A reply with a status outside 2xx (after redirects). Carries the start of the
// reply body (at most ERROR_BODY_LIMIT bytes).
class HttpError : public std::runtime_error {
 public:
  static constexpr std::size_t ERROR_BODY_LIMIT = 1 << 20;
  HttpError(int status, const std::string& reason, Headers headers, std::string body);
  int status() const noexcept { return status_; }
  const Headers& headers() const noexcept { return headers_; }
  const std::string& body() const noexcept { return body_; }

 private:
  int status_;
  Headers headers_;
  std::string body_;
};

// A failure below HTTP. `kind` says what failed, and connection_hint reads it;
// the text holds libcurl's and the system's own words, for the error log.
class UrlError : public std::runtime_error {
 public:
  enum class Kind { resolve, connect, refused, tls, timeout, malformed, other };
  UrlError(Kind kind, const std::string& message, std::shared_ptr<const UrlError> cause = nullptr,
           std::string plain = {})
      : std::runtime_error(message), kind_(kind), cause_(std::move(cause)), plain_(std::move(plain)) {}
  Kind kind() const noexcept { return kind_; }
  // The direct attempt's failure, for the combined failure of both attempts.
  const UrlError* cause() const noexcept { return cause_.get(); }
  // The failure in the user's words where the transfer knows them (a cut
  // transfer, nothing received, a time-out below the speed floor); empty
  // otherwise. The message holds them too, with libcurl's own.
  const std::string& plain() const noexcept { return plain_; }

 private:
  Kind kind_;
  std::shared_ptr<const UrlError> cause_;
  std::string plain_;
};

// What urlopen sends: a GET of `url` unless `method` and `body` say otherwise.
struct Request {
  std::string url;
  std::string method = "GET";
  Headers headers;
  std::string body;
};

// An open reply with a 2xx status. The body is read by the caller in pieces, so
// a download never sits in memory whole; the connection closes with the object
// (or close()). Move-only; one thread at a time.
class Response {
 public:
  struct Transfer;
  explicit Response(std::unique_ptr<Transfer> transfer);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  int status() const;
  const Headers& headers() const;
  // The first header of that name (case-insensitive), or empty.
  std::optional<std::string> header(std::string_view name) const;
  // The address that answered, after redirects.
  std::string url() const;

  // Reads the next piece of the body into `buffer`: between 1 and `size` bytes,
  // 0 at the end of the body. Waits at most the time-out for each piece. Throws
  // UrlError on a time-out (also for a transfer below the speed floor), a broken
  // connection or a truncated body.
  std::size_t read(char* buffer, std::size_t size);
  // The rest of the body. Throws UrlError like read(), and std::length_error when
  // it holds more than `limit` bytes (reading stops there).
  std::string read_all(std::size_t limit);
  void close();

 private:
  std::unique_ptr<Transfer> transfer_;
};

// The base URLs for the next JSON request, in order: the active one, the primary,
// then (only when the primary is the production server) its other addresses;
// trailing "/" removed, empty and repeated entries dropped.
std::vector<std::string> server_urls();

// The base URL of the last JSON request that succeeded, else the primary.
std::string active_server_url();

// A JSON reply as parsed and as received (the body's bytes), so a caller that
// stores the reply can keep it unchanged without writing it anew.
struct JsonReply {
  Json value;
  std::string text;
};

// POSTs `payload` as JSON to each base URL followed by `path` (which begins with
// "/") until one answers 2xx with JSON; returns that reply and makes that base
// URL the active one. Replies are read with server_json::parse, so a number
// beyond a double's range comes back null and an unpaired surrogate U+FFFD. 4xx:
// ServerError at once. 5xx and other statuses: the next base URL, and
// ServerError of the last such reply when none succeeds. Otherwise
// ConnectionError with the hint of the last failure.
JsonReply post_reply(std::string_view path, const Json& payload);

// Opens `request`. Proxies from the environment are honoured and redirects
// followed (http and https only). When that fails below HTTP and the URL is an
// https address of a routed host of the production server, the request is sent
// once more straight to the route's address with no proxy; when that fails too,
// UrlError "기본 연결 실패: {first}; DNS 우회 연결 실패: {direct}" (the first
// attempt's kind; cause: the direct failure). `timeout` is in seconds and bounds each connect and each read.
Response urlopen(const Request& request, double timeout = HTTP_TIMEOUT);

// The short Korean hint for a failure (nullptr: none recorded): an unreadable
// reply, else what the UrlError's kind (or its direct attempt's) says, in this
// order: name resolution, a certificate's revocation check (named only in the
// TLS library's own words), certificate, time-out, refused; else a blocked
// connection.
std::string_view connection_hint(const std::exception* error);

// Why a transfer failed, in Korean only, for a message the user reads: the
// failure's own plain words (or its direct attempt's), else connection_hint's.
std::string failure_reason(const UrlError& error);

}  // namespace tavirel::launcher::transport
