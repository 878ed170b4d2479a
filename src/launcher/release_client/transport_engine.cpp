#include "launcher/release_client/transport_engine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "launcher/app.h"
#include "launcher/ascii.h"
#include "launcher/release_client/curl_library.h"
#include "launcher/release_client/proxy_choice.h"
#include "launcher/release_client/transport_roots.h"
#include "platform/platform.h"

namespace tavirel::launcher::transport {

namespace {

using Clock = std::chrono::steady_clock;
using engine::DirectConnection;
using engine::Exchange;

constexpr long MAX_REDIRECTS = 10;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower_ascii(a) == lower_ascii(b);
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The libraries are opened by the first request that needs them; failing that,
// the request fails as a connection would.
template <class Open>
void require_library(Open open) {
  try {
    (void)open();
  } catch (const std::runtime_error& error) {
    throw UrlError(UrlError::Kind::other, error.what());
  }
}

void init_curl() { require_library(curl::library); }

// ---- RAII for libcurl ------------------------------------------------

struct EasyDeleter {
  void operator()(CURL* handle) const noexcept { curl::library().easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const noexcept { curl::library().multi_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl::library().slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl::library().url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const noexcept { curl::library().free(text); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// Handles of finished transfers, kept with their open connections so the next
// request to the same server skips the connection set-up (and, over HTTPS, the
// TLS handshake). libcurl reuses a kept connection only for a request with the
// same host, port, proxy, route and TLS settings. Never destroyed: a request may
// still end on another thread while the process exits.
class IdleHandles {
 public:
  static IdleHandles& instance() {
    static auto* idle = new IdleHandles;
    return *idle;
  }

  // A multi handle with an easy handle not added to it; null when none is kept.
  std::pair<MultiPtr, EasyPtr> take() {
    std::lock_guard guard(guard_);
    if (kept_.empty()) return {};
    std::pair<MultiPtr, EasyPtr> handles = std::move(kept_.back());
    kept_.pop_back();
    return handles;
  }

  // `easy` has been removed from `multi` and reset; beyond MAX_KEPT the pair is
  // closed instead.
  void give_back(MultiPtr multi, EasyPtr easy) {
    std::lock_guard guard(guard_);
    if (kept_.size() < MAX_KEPT) kept_.emplace_back(std::move(multi), std::move(easy));
  }

 private:
  static constexpr std::size_t MAX_KEPT = 4;
  std::mutex guard_;
  std::vector<std::pair<MultiPtr, EasyPtr>> kept_;
};

void append_slist(SlistPtr& list, const std::string& line) {
  curl_slist* extended = curl::library().slist_append(list.get(), line.c_str());
  if (!extended) throw std::bad_alloc();
  (void)list.release();
  list.reset(extended);
}

// A CONNECT_TO entry that maps exactly the URL's host and port to the route's
// address, so TCP goes there while SNI, the certificate check and the Host
// header keep the host name.
std::string connect_to(const DirectConnection& direct) {
  const std::string port = std::to_string(direct.port);
  return direct.host + ":" + port + ":" + direct.ipv4 + ":" + port;
}

// What the user is told for the failures a download meets on the way (the
// message has libcurl's own words after them, in brackets); empty for those
// described elsewhere.
std::string_view plain_words(CURLcode code) {
  switch (code) {
    case CURLE_PARTIAL_FILE:
      return "서버가 파일을 끝까지 보내지 않았습니다";
    case CURLE_GOT_NOTHING:
      return "서버가 아무 응답도 보내지 않았습니다";
    case CURLE_RECV_ERROR:
      return "받는 도중 서버와의 연결이 끊겼습니다";
    case CURLE_BAD_CONTENT_ENCODING:
      return "서버가 보낸 압축 데이터를 풀 수 없습니다";
    default:
      return {};
  }
}

UrlError::Kind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return UrlError::Kind::resolve;
    case CURLE_COULDNT_CONNECT:
      return UrlError::Kind::connect;
    case CURLE_OPERATION_TIMEDOUT:
      return UrlError::Kind::timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return UrlError::Kind::tls;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return UrlError::Kind::malformed;
    default:
      return UrlError::Kind::other;
  }
}

int status_of_line(std::string_view line, std::string& reason) {
  // "HTTP/1.1 200 OK", "HTTP/2 200"
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = trim(line.substr(space + 1));
  int status = 0;
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
    status = status * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits != 3) return 0;
  reason = std::string(trim(rest.substr(digits)));
  return status;
}

std::string check_setopt(CURLcode code, const char* what) {
  if (code == CURLE_OK) return {};
  return std::string(what) + ": " + curl::library().easy_strerror(code);
}

}  // namespace

// ---- One transfer ------------------------------------------------------------

// A libcurl transfer driven by the thread that reads it: the multi interface is
// pumped only while the caller waits for headers or body, so at most one
// network read's worth of body is held in memory.
struct Response::Transfer {
  // Declared before the handles that point at them, so they outlive the handles.
  Request request;
  std::chrono::milliseconds timeout{0};
  long low_speed_limit = 0;
  std::chrono::seconds low_speed_time{0};
  std::string extra_roots_pem;
  std::string proxy;
  SlistPtr header_list;
  SlistPtr connect_to;
  char errbuf[CURL_ERROR_SIZE] = {};
  MultiPtr multi;
  EasyPtr easy;
  bool added = false;

  // The reply being received; promoted to the final one at its blank line.
  int pending_status = 0;
  std::string pending_reason;
  Headers pending_headers;
  bool pending_location = false;
  bool follow_redirects = true;

  int status = 0;
  std::string reason;
  Headers headers;
  bool headers_done = false;

  std::string data;
  std::size_t data_pos = 0;
  bool finished = false;
  CURLcode result = CURLE_OK;
  std::string callback_failure;

  bool connected = false;
  Clock::time_point last_activity = Clock::now();

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (!added) return;
    curl::library().multi_remove_handle(multi.get(), easy.get());
    // Only a transfer that ran to its end leaves its connection fit for another.
    if (finished && result == CURLE_OK && callback_failure.empty()) {
      // Drops this transfer's options, which point into this object; keeps the
      // connections.
      curl::library().easy_reset(easy.get());
      IdleHandles::instance().give_back(std::move(multi), std::move(easy));
    }
  }

  void promote() {
    status = pending_status;
    reason = std::move(pending_reason);
    headers = std::move(pending_headers);
    headers_done = true;
  }

  void take_header_line(std::string_view line) {
    last_activity = Clock::now();
    if (headers_done) return;  // trailers of a chunked body
    if (line.starts_with("HTTP/")) {
      pending_status = status_of_line(trim(line), pending_reason);
      pending_headers.clear();
      pending_location = false;
      return;
    }
    if (trim(line).empty()) {
      const bool redirect = pending_status >= 300 && pending_status < 400 && pending_location && follow_redirects;
      if (pending_status >= 200 && !redirect) promote();
      return;
    }
    if (line.front() == ' ' || line.front() == '\t') {
      if (!pending_headers.empty()) {
        pending_headers.back().second += ' ';
        pending_headers.back().second += trim(line);
      }
      return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string name(trim(line.substr(0, colon)));
    if (iequals(name, "location")) pending_location = true;
    pending_headers.emplace_back(std::move(name), std::string(trim(line.substr(colon + 1))));
  }

  void take_body(std::string_view piece) {
    last_activity = Clock::now();
    if (!headers_done) promote();
    data.append(piece);
  }

  void perform() {
    int running = 0;
    const CURLMcode code = curl::library().multi_perform(multi.get(), &running);
    if (code != CURLM_OK) throw UrlError(UrlError::Kind::other, curl::library().multi_strerror(code));
    int queued = 0;
    while (CURLMsg* message = curl::library().multi_info_read(multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      finished = true;
      result = message->data.result;
      if (!headers_done && result == CURLE_OK && pending_status != 0) promote();
    }
  }

  // Pumps the transfer until `ready()` or its end. Each wait for the next piece
  // of data is bounded: by libcurl's connect time-out until the connection
  // stands, by `timeout` of silence after that.
  template <typename Ready>
  void pump_until(const Ready& ready) {
    const Clock::time_point wait_start = Clock::now();
    for (;;) {
      perform();
      if (ready() || finished) return;
      int wait_ms = 1000;
      if (connected) {
        const Clock::time_point now = Clock::now();
        const auto idle = now - std::max(last_activity, wait_start);
        if (idle >= timeout) {
          throw UrlError(UrlError::Kind::timeout,
                         "read timed out after " + std::to_string(timeout.count()) + " ms: " + request.url);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(timeout - idle).count();
        wait_ms = static_cast<int>(std::clamp<long long>(left, 1, wait_ms));
      }
      const CURLMcode code = curl::library().multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr);
      if (code != CURLM_OK) throw UrlError(UrlError::Kind::other, curl::library().multi_strerror(code));
    }
  }

  UrlError failure() const {
    if (!callback_failure.empty()) return UrlError(UrlError::Kind::other, callback_failure);
    if (result == CURLE_OK) return UrlError(UrlError::Kind::other, "no HTTP reply from " + request.url);
    UrlError::Kind kind = kind_of(result);
    std::string text = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl::library().easy_strerror(result));
    if (kind == UrlError::Kind::connect) {
      long os_error = 0;
      if (curl::getinfo(easy.get(), CURLINFO_OS_ERRNO, &os_error) == CURLE_OK && os_error != 0) {
        text += " (" + platform::error_text({static_cast<int>(os_error), std::system_category()}) + ")";
        if (platform::is_connection_refused(os_error)) kind = UrlError::Kind::refused;
      }
    }
    // libcurl's words for the speed floor; the user is told in the time-out's own.
    std::string plain(plain_words(result));
    if (kind == UrlError::Kind::timeout && low_speed_limit > 0 && text.starts_with("Operation too slow")) {
      plain = "연결 시간이 초과되었습니다: " + std::to_string(low_speed_time.count()) + "초 동안 초당 " +
              std::to_string(low_speed_limit) + "바이트보다 느리게 받았습니다";
      text += ": " + request.url;
    }
    // The kind says what failed; libcurl's and the system's words stay beside
    // the plain ones for the error log.
    if (!plain.empty()) text = plain + " (" + text + ")";
    return UrlError(kind, text, nullptr, std::move(plain));
  }
};

namespace {

size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto* transfer = static_cast<Response::Transfer*>(user);
  const size_t length = size * count;
  try {
    transfer->take_header_line(std::string_view(data, length));
    return length;
  } catch (const std::exception& error) {
    transfer->callback_failure = error.what();
  } catch (...) {
    transfer->callback_failure = "failure while receiving headers";
  }
  return 0;  // aborts the transfer
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto* transfer = static_cast<Response::Transfer*>(user);
  const size_t length = size * count;
  try {
    transfer->take_body(std::string_view(data, length));
    return length;
  } catch (const std::exception& error) {
    transfer->callback_failure = error.what();
  } catch (...) {
    transfer->callback_failure = "failure while receiving the body";
  }
  return 0;
}

// Called once a connection stands, right before the request goes out: from here
// on a silence longer than the time-out is a stalled read.
int on_connected(void* user, char*, char*, int, int) noexcept {
  auto* transfer = static_cast<Response::Transfer*>(user);
  transfer->connected = true;
  transfer->last_activity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

std::unique_ptr<Response::Transfer> start_transfer(const Request& request, const Exchange& exchange) {
  init_curl();
  auto transfer = std::make_unique<Response::Transfer>();
  Response::Transfer& t = *transfer;
  t.request = request;
  const double bounded = std::isfinite(exchange.timeout) ? std::clamp(exchange.timeout, 0.001, 86400.0) : 86400.0;
  t.timeout = std::chrono::milliseconds(std::llround(bounded * 1000));
  t.low_speed_limit = std::max(exchange.low_speed_limit, 0L);
  t.low_speed_time = std::max(exchange.low_speed_time, std::chrono::seconds(1));
  std::tie(t.multi, t.easy) = IdleHandles::instance().take();
  if (!t.multi) {
    t.multi.reset(curl::library().multi_init());
    t.easy.reset(curl::library().easy_init());
  }
  if (!t.multi || !t.easy) throw UrlError(UrlError::Kind::other, "cannot start an HTTP transfer");

  CURL* easy = t.easy.get();
  std::string problem;
  auto set = [&](const char* what, CURLcode code) {
    if (problem.empty()) problem = check_setopt(code, what);
  };
  set("url", curl::setopt(easy, CURLOPT_URL, t.request.url.c_str()));
  set("protocols", curl::setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set("redirect protocols", curl::setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set("follow", curl::setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
  set("max redirects", curl::setopt(easy, CURLOPT_MAXREDIRS, MAX_REDIRECTS));
  set("connect timeout", curl::setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.timeout.count())));
  set("no signal", curl::setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set("error buffer", curl::setopt(easy, CURLOPT_ERRORBUFFER, t.errbuf));
  set("header function", curl::setopt(easy, CURLOPT_HEADERFUNCTION, on_header));
  set("header data", curl::setopt(easy, CURLOPT_HEADERDATA, &t));
  set("write function", curl::setopt(easy, CURLOPT_WRITEFUNCTION, on_body));
  set("write data", curl::setopt(easy, CURLOPT_WRITEDATA, &t));
  set("prereq function", curl::setopt(easy, CURLOPT_PREREQFUNCTION, on_connected));
  set("prereq data", curl::setopt(easy, CURLOPT_PREREQDATA, &t));
  set("connect headers", curl::setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  set("user agent", curl::setopt(easy, CURLOPT_USERAGENT, ("Tavirel/" + std::string(APP_VERSION)).c_str()));
  // NATIVE_CA: on Windows builds with OpenSSL this reads the system's root store;
  // elsewhere libcurl already uses the system's bundle. REVOKE_BEST_EFFORT
  // (Schannel only, as Git for Windows sets it): a revocation server that cannot
  // be asked no longer fails the connection, which security programs that
  // inspect HTTPS cause on many Korean PCs; a certificate known to be revoked
  // still does.
  set("ssl options", curl::setopt(easy, CURLOPT_SSL_OPTIONS,
                                  static_cast<long>(CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT)));

  for (const auto& [name, value] : t.request.headers) append_slist(t.header_list, name + ": " + value);
  append_slist(t.header_list, "Expect:");
  set("headers", curl::setopt(easy, CURLOPT_HTTPHEADER, t.header_list.get()));

  const std::string method = t.request.method.empty() ? "GET" : t.request.method;
  if (method == "POST" || !t.request.body.empty()) {
    set("body", curl::setopt(easy, CURLOPT_POSTFIELDS, t.request.body.data()));
    set("body size",
        curl::setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size())));
  }
  if (method == "HEAD") set("head", curl::setopt(easy, CURLOPT_NOBODY, 1L));
  else if (method != "GET" && method != "POST") set("method", curl::setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()));

  set("low speed limit", curl::setopt(easy, CURLOPT_LOW_SPEED_LIMIT, t.low_speed_limit));
  set("low speed time", curl::setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(t.low_speed_time.count())));

  if (exchange.direct) {
    require_library(engine::roots::open_tls_library);
    const engine::TrustedSsl& trust = exchange.trust;
    t.extra_roots_pem = trust.extra_roots_pem;
    append_slist(t.connect_to, connect_to(*exchange.direct));
    set("no proxy", curl::setopt(easy, CURLOPT_NOPROXY, "*"));
    set("proxy", curl::setopt(easy, CURLOPT_PROXY, ""));
    set("connect to", curl::setopt(easy, CURLOPT_CONNECT_TO, t.connect_to.get()));
    set("verify peer", curl::setopt(easy, CURLOPT_SSL_VERIFYPEER, trust.verify_peer ? 1L : 0L));
    set("verify host", curl::setopt(easy, CURLOPT_SSL_VERIFYHOST, trust.verify_host ? 2L : 0L));
    engine::roots::trust_extra_roots(easy, t.extra_roots_pem, set);
  } else if (auto proxy = proxy_choice::for_request(t.request.url)) {
    // The system's proxy settings, which libcurl does not read ("" goes direct).
    t.proxy = std::move(*proxy);
    set("system proxy", curl::setopt(easy, CURLOPT_PROXY, t.proxy.c_str()));
  }
  if (!problem.empty()) throw UrlError(UrlError::Kind::other, "cannot set up the HTTP transfer: " + problem);

  const CURLMcode added = curl::library().multi_add_handle(t.multi.get(), easy);
  if (added != CURLM_OK) throw UrlError(UrlError::Kind::other, curl::library().multi_strerror(added));
  t.added = true;
  return transfer;
}

}  // namespace

// ---- Responses -------------------------------------------------------------------

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

int Response::status() const { return transfer_ ? transfer_->status : 0; }

const Headers& Response::headers() const {
  static const Headers none;
  return transfer_ ? transfer_->headers : none;
}

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers())
    if (iequals(key, name)) return value;
  return std::nullopt;
}

std::string Response::url() const {
  if (!transfer_) return {};
  char* effective = nullptr;
  if (curl::getinfo(transfer_->easy.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    return effective;
  return transfer_->request.url;
}

std::size_t Response::read(char* buffer, std::size_t size) {
  if (!transfer_) throw UrlError(UrlError::Kind::other, "the response is closed");
  Transfer& t = *transfer_;
  if (size == 0) return 0;
  if (t.data_pos == t.data.size()) {
    t.data.clear();
    t.data_pos = 0;
    t.pump_until([&] { return !t.data.empty(); });
    if (t.data.empty()) {
      if (t.result != CURLE_OK) throw t.failure();
      return 0;
    }
  }
  const std::size_t n = std::min(size, t.data.size() - t.data_pos);
  std::memcpy(buffer, t.data.data() + t.data_pos, n);
  t.data_pos += n;
  return n;
}

std::string Response::read_all(std::size_t limit) {
  std::string body;
  char chunk[65536];
  while (const std::size_t n = read(chunk, sizeof chunk)) {
    if (n > limit - body.size()) throw std::length_error("reply of more than " + std::to_string(limit) + " bytes");
    body.append(chunk, n);
  }
  return body;
}

void Response::close() { transfer_.reset(); }

// ---- The engine's entry points -------------------------------------------------

namespace engine {

std::optional<UrlParts> parse_url(const std::string& url) {
  init_curl();
  UrlPtr handle(curl::library().url());
  if (!handle) return std::nullopt;
  if (curl::library().url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which, unsigned int flags) -> std::optional<std::string> {
    char* raw = nullptr;
    if (curl::library().url_get(handle.get(), which, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
    CurlText text(raw);
    return std::string(text.get());
  };
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  UrlParts parts{.scheme = lower_ascii(*scheme), .host = *host};
  try {
    parts.port = std::stol(*port);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return parts;
}

// A reply with a status outside 2xx is read up to HttpError's limit, so the
// caller can show the server's own detail.
Response open(const Request& request, const Exchange& exchange) {
  std::unique_ptr<Response::Transfer> transfer = start_transfer(request, exchange);
  Response::Transfer& t = *transfer;
  t.pump_until([&] { return t.headers_done; });
  if (t.finished && t.result == CURLE_TOO_MANY_REDIRECTS && t.pending_status != 0)
    throw HttpError(t.pending_status, t.pending_reason, t.pending_headers, {});
  if (!t.headers_done) throw t.failure();
  if (t.status >= 200 && t.status < 300) return Response(std::move(transfer));

  const int status = t.status;
  std::string reason = t.reason;
  Headers headers = t.headers;
  Response reply(std::move(transfer));
  std::string body;
  try {
    char chunk[16384];
    while (body.size() < HttpError::ERROR_BODY_LIMIT) {
      const std::size_t n = reply.read(chunk, std::min(sizeof chunk, HttpError::ERROR_BODY_LIMIT - body.size()));
      if (n == 0) break;
      body.append(chunk, n);
    }
  } catch (const UrlError&) {
    // The status is what counts; a body cut short stays as far as it came.
  }
  throw HttpError(status, reason, std::move(headers), std::move(body));
}

}  // namespace engine

}  // namespace tavirel::launcher::transport
