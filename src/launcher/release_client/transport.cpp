#include "launcher/release_client/transport.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

#include "launcher/ascii.h"
#include "launcher/release_client/isrg_roots.h"
#include "launcher/release_client/json_given.h"
#include "launcher/release_client/server_json.h"
#include "launcher/release_client/transport_engine.h"
#include "launcher/release_client/transport_internal.h"
#include "launcher/release_client/web_page.h"
#include "tavirel/build_config.h"

namespace tavirel::launcher::transport {

namespace {


// Replies to JSON requests are read whole; anything larger is not a manifest.
constexpr std::size_t MAX_JSON_REPLY = std::size_t{32} << 20;

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(';'), text.size());
    std::string_view item = text.substr(0, end);
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) item.remove_prefix(1);
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.remove_suffix(1);
    if (!item.empty()) items.emplace_back(item);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return items;
}

std::vector<DirectRoute> parse_routes(std::string_view text) {
  std::vector<DirectRoute> routes;
  for (const std::string& item : split_list(text)) {
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == item.size()) continue;
    routes.push_back({item.substr(0, equals), item.substr(equals + 1)});
  }
  return routes;
}

std::string without_trailing_slash(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

// ---- Shared state ------------------------------------------------------------

// The base URL of the last JSON request that succeeded; empty at start, never
// cleared, never saved.
std::mutex active_guard;
std::string ACTIVE_SERVER_URL;

void set_active_server_url(const std::string& url) {
  std::lock_guard guard(active_guard);
  ACTIVE_SERVER_URL = url;
}

std::string current_active_server_url() {
  std::lock_guard guard(active_guard);
  return ACTIVE_SERVER_URL;
}

// The `detail` member of an error reply as text; empty when the body is not a
// JSON object or has none. A detail that is not text keeps its JSON form.
std::string detail_of(const std::string& body) {
  const std::optional<Json> value = server_json::parse(body);
  if (!value || !value->is_object()) return {};
  const auto member = value->find("detail");
  if (member == value->end() || !is_given(*member)) return {};
  if (member->is_string()) return member->get<std::string>();
  return member->dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

std::string server_error_message(int status, const std::string& detail) {
  if (!detail.empty()) return detail;
  return "서버 오류 (" + std::to_string(status) + ")";
}

bool is_web_page(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const WebPageReply&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string_view hint_of(const std::exception_ptr& failure) {
  if (!failure) return connection_hint(nullptr);
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return connection_hint(&error);
  } catch (...) {
    return connection_hint(nullptr);
  }
}

}  // namespace

// ---- Errors ---------------------------------------------------------------------

HttpError::HttpError(int status, const std::string& reason, Headers headers, std::string body)
    : std::runtime_error("HTTP Error " + std::to_string(status) + (reason.empty() ? "" : ": " + reason)),
      status_(status),
      headers_(std::move(headers)),
      body_(std::move(body)) {}

// ---- Settings -------------------------------------------------------------------

const std::string DEFAULT_SERVER_URL = build_config::DEFAULT_SERVER_URL;
const std::vector<std::string> DEFAULT_FALLBACK_SERVER_URLS = split_list(build_config::FALLBACK_SERVER_URLS);
const std::vector<DirectRoute> DEFAULT_DIRECT_SERVER_ROUTES = parse_routes(build_config::DIRECT_SERVER_ROUTES);

std::string SERVER_URL;

Settings builtin_settings() {
  return Settings{
      .default_server_url = DEFAULT_SERVER_URL,
      .fallback_server_urls = DEFAULT_FALLBACK_SERVER_URLS,
      .direct_server_routes = DEFAULT_DIRECT_SERVER_ROUTES,
      .extra_roots_pem = std::string(ISRG_ROOTS_PEM),
      .http_timeout = HTTP_TIMEOUT,
      .low_speed_limit = LOW_SPEED_LIMIT,
      .low_speed_time = LOW_SPEED_TIME,
  };
}

ModuleSettings<Settings>& settings() {
  static ModuleSettings<Settings> in_force(builtin_settings());
  return in_force;
}

void _forget_active_server_url() { set_active_server_url({}); }

// ---- Base URLs --------------------------------------------------------------------

std::vector<std::string> server_urls() {
  const std::shared_ptr<const Settings> current = settings().get();
  std::vector<std::string> candidates;
  const std::string active = current_active_server_url();
  if (!active.empty()) candidates.push_back(without_trailing_slash(active));
  const std::string primary = without_trailing_slash(SERVER_URL);
  candidates.push_back(primary);
  // A development server named by TAVIREL_SERVER never leads to production addresses.
  if (primary == without_trailing_slash(current->default_server_url)) {
    for (const std::string& fallback : current->fallback_server_urls)
      candidates.push_back(without_trailing_slash(fallback));
  }
  std::vector<std::string> urls;
  for (std::string& candidate : candidates) {
    if (candidate.empty() || std::find(urls.begin(), urls.end(), candidate) != urls.end()) continue;
    urls.push_back(std::move(candidate));
  }
  return urls;
}

std::string active_server_url() {
  std::string active = current_active_server_url();
  if (!active.empty()) return active;
  return without_trailing_slash(SERVER_URL);
}

// ---- Opening addresses ------------------------------------------------------------

namespace {

// Every exchange keeps to the speed floor in force.
engine::Exchange exchange_for(double timeout) {
  const std::shared_ptr<const Settings> current = settings().get();
  return engine::Exchange{
      .timeout = timeout,
      .low_speed_limit = current->low_speed_limit,
      .low_speed_time = current->low_speed_time,
  };
}

engine::TrustedSsl _trusted_ssl_context() {
  return engine::TrustedSsl{.extra_roots_pem = settings().get()->extra_roots_pem};
}

// The route for `request`: (host name as in the URL, lower-cased; IPv4 address),
// or empty when the primary is not the production server, the URL is not https,
// or its host is not in the route table.
std::optional<DirectRoute> _direct_route(const Request& request) {
  const std::shared_ptr<const Settings> current = settings().get();
  if (without_trailing_slash(SERVER_URL) != without_trailing_slash(current->default_server_url)) return std::nullopt;
  const std::optional<engine::UrlParts> parts = engine::parse_url(request.url);
  if (!parts || parts->scheme != "https") return std::nullopt;
  const std::string host = lower_ascii(parts->host);
  for (const DirectRoute& route : current->direct_server_routes)
    if (lower_ascii(route.host) == host) return DirectRoute{.host = host, .ipv4 = route.ipv4};
  return std::nullopt;
}

// Sends `request` with every proxy disabled over a connection to `ipv4` and the
// URL's port (443 when it names none); SNI, the certificate check and the Host
// header use the URL's host name. Throws like urlopen's ordinary attempt.
Response _direct_urlopen(const Request& request, const std::string& ipv4, double timeout) {
  const std::optional<engine::UrlParts> parts = engine::parse_url(request.url);
  if (!parts) throw UrlError(UrlError::Kind::malformed, "malformed address: " + request.url);
  engine::Exchange exchange = exchange_for(timeout);
  exchange.direct = engine::DirectConnection{.host = parts->host, .port = parts->port, .ipv4 = ipv4};
  exchange.trust = _trusted_ssl_context();
  return engine::open(request, exchange);
}

}  // namespace

Response urlopen(const Request& request, double timeout) {
  try {
    return engine::open(request, exchange_for(timeout));
  } catch (const UrlError& first) {
    // A reply from the server (HttpError) is never retried; only a failure
    // below HTTP on a routed production host is.
    const std::optional<DirectRoute> route = _direct_route(request);
    if (!route) throw;
    try {
      return _direct_urlopen(request, route->ipv4, timeout);
    } catch (const UrlError& direct) {
      throw UrlError(first.kind(),
                     std::string("기본 연결 실패: ") + first.what() + "; DNS 우회 연결 실패: " + direct.what(),
                     std::make_shared<const UrlError>(direct));
    }
  }
}

// ---- JSON requests ------------------------------------------------------------------

Json _post(std::string_view path, const Json& payload) { return post_reply(path, payload).value; }

JsonReply post_reply(std::string_view path, const Json& payload) {
  // Every attempt sends the same bytes.
  const std::string body = payload.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
  const double timeout = settings().get()->http_timeout;
  std::optional<std::pair<int, std::string>> last_server_error;
  std::exception_ptr last_failure;
  for (const std::string& base : server_urls()) {
    const Request request{
        .url = base + std::string(path),
        .method = "POST",
        .headers = {{"Content-Type", "application/json"}},
        .body = body,
    };
    try {
      Response response = urlopen(request, timeout);
      std::string text;
      try {
        text = response.read_all(MAX_JSON_REPLY);
      } catch (const std::length_error&) {
        throw UnreadableReply("the reply is larger than " + std::to_string(MAX_JSON_REPLY) + " bytes: " + request.url);
      }
      std::optional<Json> value = server_json::parse(text);
      if (!value && (looks_like_html(text) || is_html_type(response.header("Content-Type").value_or(""))))
        throw WebPageReply("the reply is a web page: " + request.url);
      if (!value) throw UnreadableReply("the reply is not JSON in UTF-8: " + request.url);
      set_active_server_url(base);
      return JsonReply{.value = std::move(*value), .text = std::move(text)};
    } catch (const HttpError& error) {
      std::string message = server_error_message(error.status(), detail_of(error.body()));
      if (error.status() >= 400 && error.status() <= 499) throw ServerError(message, error.status());
      last_server_error.emplace(error.status(), std::move(message));
    } catch (const std::exception&) {
      last_failure = std::current_exception();
    }
  }
  if (last_server_error) throw ServerError(last_server_error->second, last_server_error->first);
  if (is_web_page(last_failure)) throw ConnectionError(std::string(WEB_PAGE_INSTEAD_OF_SERVER));
  throw ConnectionError("릴리스 서버에 연결할 수 없습니다. " + std::string(hint_of(last_failure)) +
                        ". 인터넷·PC 시간·보안 프로그램을 확인해 주세요.");
}

std::string failure_reason(const UrlError& error) {
  if (!error.plain().empty()) return error.plain();
  if (error.cause() && !error.cause()->plain().empty()) return error.cause()->plain();
  return std::string(connection_hint(&error));
}

std::string_view connection_hint(const std::exception* error) {
  constexpr std::string_view BLOCKED = "방화벽·백신 또는 인터넷 연결이 차단했습니다";
  if (!error) return BLOCKED;
  // The server answered: nothing blocked the connection.
  if (dynamic_cast<const WebPageReply*>(error)) return "서버 대신 웹 페이지(로그인·차단 페이지)가 응답했습니다";
  if (dynamic_cast<const UnreadableReply*>(error)) return "서버의 응답을 읽지 못했습니다";
  const auto* url_error = dynamic_cast<const UrlError*>(error);
  if (!url_error) return BLOCKED;
  // A failed direct retry carries its own failure: what either attempt met
  // decides, in the order below.
  std::vector<const UrlError*> attempts{url_error};
  if (url_error->cause()) attempts.push_back(url_error->cause());
  auto any_kind = [&](UrlError::Kind kind) {
    return std::any_of(attempts.begin(), attempts.end(),
                       [&](const UrlError* attempt) { return attempt->kind() == kind; });
  };
  // The TLS library's report is all there is of a certificate's trouble: libcurl
  // gives every one of them the same few codes.
  auto any_says = [&](std::initializer_list<std::string_view> words) {
    return std::any_of(attempts.begin(), attempts.end(), [&](const UrlError* attempt) {
      const std::string text = lower_ascii(attempt->what());
      return std::any_of(words.begin(), words.end(),
                         [&](std::string_view word) { return text.find(word) != std::string::npos; });
    });
  };
  if (any_kind(UrlError::Kind::resolve)) return "DNS 주소를 찾지 못했습니다";
  // Schannel's revocation failures (CRYPT_E_REVOKED, CRYPT_E_NO_REVOCATION_CHECK,
  // CRYPT_E_REVOCATION_OFFLINE): on Korean PCs mostly a security program that
  // inspects HTTPS and answers with certificates of its own.
  if (any_says({"revocation", "revoked", "0x80092010", "0x80092012", "0x80092013"}))
    return "보안 프로그램이 HTTPS 인증서의 폐기 여부 확인을 막았습니다";
  if (any_kind(UrlError::Kind::tls) || any_says({"certificate"})) return "HTTPS 인증서를 확인하지 못했습니다";
  if (any_kind(UrlError::Kind::timeout)) return "연결 시간이 초과되었습니다";
  if (any_kind(UrlError::Kind::refused)) return "서버가 연결을 거부했습니다";
  return BLOCKED;
}

}  // namespace tavirel::launcher::transport
