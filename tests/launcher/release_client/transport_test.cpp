/*
 * Exercises the HTTP client against real servers on loopback: JSON posts with their fallback
 * addresses, error messages and hints, direct routes past DNS, streaming, time limits, redirects,
 * proxies and reuse of connections. The fixture saves the global server address and settings,
 * points them at a test's servers and puts them back. A test that needs its own settings calls
 * use_production or use_development first, since these replace them all, then adds further
 * changes. It sends requests and judges the reply, the thrown error and what the server threads
 * recorded.
 */
#include "launcher/release_client/transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <openssl/pem.h>
#include <openssl/x509.h>
#endif

#include "launcher/release_client/isrg_roots.h"
#include "launcher/release_client/transport_internal.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace {

namespace transport = tavirel::launcher::transport;
using tavirel::launcher::ScopedSettings;
using tavirel::test::Blackhole;
using tavirel::test::LoopbackServer;
using tavirel::test::ScopedEnv;
using tavirel::test::Tls;
using transport::Json;
using Clock = std::chrono::steady_clock;

// Short where a silent server is waited out; generous where an answer is expected,
// so a busy machine cannot turn a TLS handshake into a time-out.
constexpr double SHORT_TIMEOUT = 0.4;
constexpr double TIMEOUT = 3.0;

// Builds the whole sentence a ConnectionError carries, so a test names just the hint it expects
// and any change to the wording around it fails too.
std::string connection_message(std::string_view hint) {
  return "릴리스 서버에 연결할 수 없습니다. " + std::string(hint) + ". 인터넷·PC 시간·보안 프로그램을 확인해 주세요.";
}

constexpr std::string_view HINT_DNS = "DNS 주소를 찾지 못했습니다";
constexpr std::string_view HINT_TLS = "HTTPS 인증서를 확인하지 못했습니다";
constexpr std::string_view HINT_REVOCATION = "보안 프로그램이 HTTPS 인증서의 폐기 여부 확인을 막았습니다";
constexpr std::string_view HINT_TIMEOUT = "연결 시간이 초과되었습니다";
constexpr std::string_view HINT_REFUSED = "서버가 연결을 거부했습니다";
constexpr std::string_view HINT_OTHER = "방화벽·백신 또는 인터넷 연결이 차단했습니다";
constexpr std::string_view HINT_UNREADABLE = "서버의 응답을 읽지 못했습니다";

// The Windows build's test servers speak no TLS: cpp-httplib's TLS is OpenSSL's,
// which that build does not have (its libcurl uses Schannel).
#define SKIP_WITHOUT_TLS_SERVERS() \
  if (!tavirel::test::TLS_SERVERS) GTEST_SKIP() << "no TLS test server in this build (cpp-httplib without OpenSSL)"

// Answers every POST with `status` and `body`, counting requests.
void answer(LoopbackServer& server, int status, std::string body, std::atomic<int>& hits,
            std::string content_type = "application/json") {
  // Status, body and type are copied into the handler, but hits is held by reference: the counter
  // has to outlive the server, so the tests declare it first. It is atomic because requests are
  // handled on the server's threads.
  server.http().Post(".*", [status, body, content_type, &hits](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.status = status;
    res.set_content(body, content_type);
  });
}

// Isolates the tests from each other and from the machine: server address, active address,
// settings and proxy variables are process-wide state that one test could otherwise leave to the
// next.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_server_url_ = transport::SERVER_URL;
    // The address that last answered is remembered between requests; a leftover from an earlier
    // test would be tried first.
    transport::_forget_active_server_url();
    // A proxy set on the machine would otherwise catch the requests meant for the test's own
    // servers.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
      proxies_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  }

  void TearDown() override {
    transport::SERVER_URL = saved_server_url_;
    transport::_forget_active_server_url();
  }

  // The primary is the production server: fallbacks and routes apply. The direct
  // attempt trusts the test CA.
  void use_production(const std::string& primary, std::vector<std::string> fallbacks = {},
                      std::vector<transport::DirectRoute> routes = {}, double timeout = TIMEOUT) {
    // The whole struct is replaced, so fields not named here get their declared defaults and
    // earlier change_settings calls lose their effect; further changes must come after this call.
    change_settings([&](transport::Settings& settings) {
      settings = transport::Settings{
          .default_server_url = primary,
          .fallback_server_urls = std::move(fallbacks),
          .direct_server_routes = std::move(routes),
          .extra_roots_pem = tavirel::test::cert_text("ca.pem"),
          .http_timeout = timeout,
      };
    });
    // The same value as default_server_url. use_development then names another address here, and
    // that alone switches fallbacks and routes off.
    transport::SERVER_URL = primary;
  }

  // Changes the transport's settings until the test ends; changes add up.
  void change_settings(const ScopedSettings<transport::Settings>::Change& change) { settings_.change(change); }

  // TAVIREL_SERVER names `server`; the production server keeps `fallbacks` and
  // `routes`, which must never be used.
  void use_development(const std::string& server, std::vector<std::string> fallbacks = {},
                       std::vector<transport::DirectRoute> routes = {}, double timeout = TIMEOUT) {
    // Names under .invalid are reserved and do not resolve, so a request that strayed to
    // production would fail rather than reach anything.
    use_production("https://releases.tavirel.invalid", std::move(fallbacks), std::move(routes), timeout);
    transport::SERVER_URL = server;
  }

 private:
  std::string saved_server_url_;
  ScopedSettings<transport::Settings> settings_{transport::settings()};
  std::vector<std::unique_ptr<ScopedEnv>> proxies_;
};

TEST_F(TransportTest, BaseUrlOrder) {
  // Trailing slashes are cut before comparing, so the second fallback equals the primary and is
  // dropped as a duplicate, and a lone slash becomes empty and is dropped too. Four addresses
  // shrink to two.
  use_production("https://a.tavirel.invalid/", {"https://b.tavirel.invalid//", "https://a.tavirel.invalid", "/"});
  EXPECT_EQ(transport::server_urls(), (std::vector<std::string>{"https://a.tavirel.invalid", "https://b.tavirel.invalid"}));
  EXPECT_EQ(transport::active_server_url(), "https://a.tavirel.invalid");

  use_development("http://dev.tavirel.test:8000/", {"https://b.tavirel.invalid"});
  EXPECT_EQ(transport::server_urls(), std::vector<std::string>{"http://dev.tavirel.test:8000"});
}

TEST_F(TransportTest, FallbackThatAnsweredIsTriedFirstAfterwards) {
  std::atomic<int> primary_hits{0}, fallback_hits{0};
  LoopbackServer primary, fallback;
  // A 503 lets the request move on to the next address, unlike the 404 of the next test.
  answer(primary, 503, "", primary_hits);
  answer(fallback, 200, R"({"ok":1})", fallback_hits);
  primary.start();
  fallback.start();
  use_production(primary.url(), {fallback.url()});

  EXPECT_EQ(transport::_post("/v1/x", Json::object()), Json({{"ok", 1}}));
  EXPECT_EQ(primary_hits, 1);
  EXPECT_EQ(fallback_hits, 1);
  EXPECT_EQ(transport::active_server_url(), fallback.url());
  // The answering address moves to the front; the primary stays in the list as the one to try
  // next.
  EXPECT_EQ(transport::server_urls(), (std::vector<std::string>{fallback.url(), primary.url()}));

  EXPECT_EQ(transport::_post("/v1/x", Json::object()), Json({{"ok", 1}}));
  EXPECT_EQ(primary_hits, 1) << "the primary must not be asked before the address that worked";
  EXPECT_EQ(fallback_hits, 2);
}

TEST_F(TransportTest, ClientErrorStopsAtOnce) {
  std::atomic<int> primary_hits{0}, fallback_hits{0};
  LoopbackServer primary, fallback;
  // A client error is an answer about the request itself, so no other address is asked and the
  // live fallback keeps its count at 0. The detail member becomes the error's text.
  answer(primary, 404, R"({"detail":"등록되지 않은 제품입니다."})", primary_hits);
  answer(fallback, 200, "{}", fallback_hits);
  primary.start();
  fallback.start();
  use_production(primary.url(), {fallback.url()});

  try {
    transport::_post("/v1/releases/download", Json({{"product", "nothing"}}));
    FAIL() << "expected ServerError";
  } catch (const transport::ServerError& error) {
    EXPECT_EQ(error.status(), 404);
    EXPECT_STREQ(error.what(), "등록되지 않은 제품입니다.");
  }
  EXPECT_EQ(fallback_hits, 0);
  EXPECT_EQ(transport::server_urls().front(), primary.url());
}

TEST_F(TransportTest, ServerErrorOutranksLaterNetworkFailures) {
  std::atomic<int> hits{0};
  LoopbackServer primary;
  answer(primary, 503, "", hits);
  primary.start();
  Blackhole silent;
  // Three failures in order: a 503, silence until the short time-out, and a refused connection.
  // The 503 is still the one reported, although two other attempts fail after it.
  use_production(primary.url(), {silent.url(), "http://127.0.0.1:" + std::to_string(tavirel::test::refused_port())},
                 {}, SHORT_TIMEOUT);

  try {
    transport::_post("/v1/releases/manifest", Json::object());
    FAIL() << "expected ServerError";
  } catch (const transport::ServerError& error) {
    EXPECT_EQ(error.status(), 503);
    EXPECT_STREQ(error.what(), "서버 오류 (503)");
  }
}

TEST_F(TransportTest, ErrorReplyMessages) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  // The detail member is used when the body is a JSON object with a non-empty one; otherwise the
  // message falls back to the status. A detail that is no text, such as the list for 422, is shown
  // as compact JSON. Bytes that are not UTF-8 make the body unreadable, so the status is used.
  const std::vector<Case> cases = {
      {500, "", "서버 오류 (500)"},
      {500, "<html>Internal Server Error</html>", "서버 오류 (500)"},
      {502, R"({"detail":"점검 중입니다"})", "점검 중입니다"},
      {409, R"({"detail":""})", "서버 오류 (409)"},
      {403, R"({"detail":null})", "서버 오류 (403)"},
      {400, R"(["detail"])", "서버 오류 (400)"},
      {422, R"({"detail":[{"loc":["body","product"],"msg":"필수 항목"}]})", R"([{"loc":["body","product"],"msg":"필수 항목"}])"},
      {500, "{\"detail\":\"\xff\xfe\"}", "서버 오류 (500)"},
  };
  LoopbackServer server;
  server.http().Post(R"(/case/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    // The path carries the index into cases: /case/2 gives the 502 row. The table is captured by
    // reference and is declared before the server, so it outlives the handlers.
    const Case& c = cases.at(std::stoul(req.matches[1]));
    res.status = c.status;
    res.set_content(c.body, "application/json");
  });
  server.start();
  // A development address has no fallbacks, so the 5xx replies are reported directly instead of
  // sending the client elsewhere.
  use_development(server.url());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].body);
    try {
      transport::_post("/case/" + std::to_string(i), Json::object());
      ADD_FAILURE() << "expected ServerError";
    } catch (const transport::ServerError& error) {
      EXPECT_EQ(error.status(), cases[i].status);
      EXPECT_EQ(error.what(), cases[i].message);
    }
  }
}

TEST_F(TransportTest, UnusableSuccessReplyIsAFailure) {
  std::atomic<int> hits{0};
  LoopbackServer primary;
  primary.http().Post("/html", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("<html>captive portal</html>", "text/html");
  });
  primary.http().Post("/huge", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    // A valid JSON string just past 32 MiB: 33554432 plus 16 letters and two quotes. Nothing but
    // its size is wrong.
    res.set_content("\"" + std::string((std::size_t{32} << 20) + 16, 'a') + "\"", "application/json");
  });
  primary.start();
  const std::string refused = "http://127.0.0.1:" + std::to_string(tavirel::test::refused_port());
  // Because the unusable reply counts as a failed attempt, the next address is tried, and its
  // refusal, the last failure, is what the message names.
  use_production(primary.url(), {refused});

  for (const char* path : {"/html", "/huge"}) {
    SCOPED_TRACE(path);
    try {
      transport::_post(path, Json::object());
      ADD_FAILURE() << "expected ConnectionError";
    } catch (const transport::ConnectionError& error) {
      EXPECT_EQ(error.what(), connection_message(HINT_REFUSED));
    }
  }
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(transport::server_urls().front(), primary.url()) << "a failure never becomes the active address";
}

// Valid JSON that the JSON library refuses on its own: a number beyond the range
// of a double and an unpaired surrogate escape. One such character in release
// notes must not cut every PC off.
TEST_F(TransportTest, OddButValidJsonIsRead) {
  // A 1 with 400 zeros, that is 1e400, whereas a double ends near 1.8e308.
  const std::string huge_integer = "1" + std::string(400, '0');
  struct Case {
    std::string body;
    Json expected;
  };
  const std::vector<Case> cases = {
      {R"({"releases":[{"product":"quill","size":1e400,"notes":"새 기능 \ud83d"}],"low":-1E+400,"tiny":1e-400})",
       Json::parse(R"({"releases":[{"product":"quill","size":null,"notes":"새 기능 \ufffd"}],"low":null,"tiny":0.0})")},
      {R"({"big":)" + huge_integer + R"(,"list":[1e999,2]})", Json::parse(R"({"big":null,"list":[null,2]})")},
      {R"({"a":"\udc00x","b":"\ud83d\ude00","c":"\ud83d\ud83d\ude00","d":"\ud83d\u0041"})",
       Json::parse(R"({"a":"\ufffdx","b":"\ud83d\ude00","c":"\ufffd\ud83d\ude00","d":"\ufffdA"})")},
      // Look-alikes inside strings stay as they are: a number in text, an escaped
      // backslash before "u".
      {R"({"s":"1e400","t":"\\ud83d","u":"\\\ud83d"})",
       Json({{"s", "1e400"}, {"t", "\\ud83d"}, {"u", "\\\xEF\xBF\xBD"}})},
  };
  LoopbackServer server;
  server.http().Post(R"(/case/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(cases.at(std::stoul(req.matches[1])).body, "application/json");
  });
  server.http().Post("/detail", [](const httplib::Request&, httplib::Response& res) {
    // The same mending applies to error replies, so the detail is shown instead of the bare
    // status.
    res.status = 503;
    res.set_content(R"({"detail":"점검 중 \ud83d","eta":1e400})", "application/json");
  });
  server.start();
  use_development(server.url());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].body);
    EXPECT_EQ(transport::_post("/case/" + std::to_string(i), Json::object()), cases[i].expected);
  }
  try {
    transport::_post("/detail", Json::object());
    ADD_FAILURE() << "expected ServerError";
  } catch (const transport::ServerError& error) {
    EXPECT_STREQ(error.what(), "점검 중 \xEF\xBF\xBD");
  }
}

// A reply that truly is not JSON: the server answered, so the message says its
// answer could not be read rather than that something blocked the connection; a
// web page in its place (by its start or its type) is named as one, with what to do.
TEST_F(TransportTest, ReplyThatIsNotJsonSaysSo) {
  std::atomic<int> hits{0};
  LoopbackServer server;
  server.http().Post("/html", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("<html>captive portal</html>", "text/html");
  });
  server.http().Post("/html-as-json", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    // Leading blanks and a JSON content type do not hide the page: its start gives it away. The
    // next handler is the reverse case, a body without markup recognised by its type alone.
    res.set_content("\n  <!DOCTYPE html><title>blocked</title>", "application/json");
  });
  server.http().Post("/typed-html", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("sign in to continue", "text/html; charset=utf-8");
  });
  server.http().Post("/bytes", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    // Bytes that no UTF-8 text contains, in an otherwise well-formed object: not a web page, so
    // the general message about an unreadable answer applies.
    res.set_content("{\"notes\":\"\xff\xfe\"}", "application/json");
  });
  server.start();
  use_development(server.url());
  const std::string web_page(transport::WEB_PAGE_INSTEAD_OF_SERVER);
  for (const auto& [path, expected] : std::vector<std::pair<std::string, std::string>>{
           {"/html", web_page},
           {"/html-as-json", web_page},
           {"/typed-html", web_page},
           {"/bytes", connection_message(HINT_UNREADABLE)}}) {
    SCOPED_TRACE(path);
    try {
      transport::_post(path, Json::object());
      ADD_FAILURE() << "expected ConnectionError";
    } catch (const transport::ConnectionError& error) {
      EXPECT_EQ(error.what(), expected);
    }
  }
  EXPECT_EQ(hits, 4);
}

TEST_F(TransportTest, RequestAsSentWithTrailingSlashInServerUrl) {
  // Written by the server's thread and read by the test's, so both sides take the lock.
  std::mutex guard;
  std::string path, body, content_type;
  LoopbackServer server;
  server.http().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(guard);
    path = req.path;
    body = req.body;
    content_type = req.get_header_value("Content-Type");
    res.set_content(R"({"이름":"값"})", "application/json");
  });
  server.start();
  use_development(server.url() + "/");

  // Non-ASCII text must survive in both directions, in the body sent and in the reply.
  EXPECT_EQ(transport::_post("/v1/releases/manifest", Json({{"product", "퀼"}})), Json({{"이름", "값"}}));
  std::lock_guard lock(guard);
  // The slash at the end of the address is cut, or the path would start with two.
  EXPECT_EQ(path, "/v1/releases/manifest");
  EXPECT_EQ(Json::parse(body), Json({{"product", "퀼"}}));
  EXPECT_EQ(content_type, "application/json");
  EXPECT_EQ(transport::active_server_url(), server.url());
}

TEST_F(TransportTest, DevelopmentServerDownIsTheOnlyAddressTried) {
  SKIP_WITHOUT_TLS_SERVERS();
  // Everything that could rescue the request belongs to production and must stay
  // unused: a live fallback, and a route from the development host to a live server.
  std::atomic<int> fallback_hits{0}, routed_hits{0};
  LoopbackServer fallback, routed(Tls::server_cert);
  answer(fallback, 200, "{}", fallback_hits);
  answer(routed, 200, "{}", routed_hits);
  fallback.start();
  routed.start();
  // The routed server is live under a name that DNS does not know. Only the route could reach it,
  // and routes do not apply to a development address, so the attempt ends with the DNS hint and
  // both counters stay 0.
  use_development(routed.url("releases.tavirel.test"), {fallback.url()},
                  {{.host = "releases.tavirel.test", .ipv4 = "127.0.0.1"}});

  try {
    transport::_post("/v1/releases/manifest", Json::object());
    FAIL() << "expected ConnectionError";
  } catch (const transport::ConnectionError& error) {
    EXPECT_EQ(error.what(), connection_message(HINT_DNS));
  }
  EXPECT_EQ(fallback_hits, 0);
  EXPECT_EQ(routed_hits, 0);
}

TEST_F(TransportTest, DirectRouteReachesUnresolvableProductionHost) {
  SKIP_WITHOUT_TLS_SERVERS();
  std::mutex guard;
  std::string host_header;
  std::atomic<int> hits{0};
  LoopbackServer server(Tls::server_cert);
  server.http().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    ++hits;
    std::lock_guard lock(guard);
    host_header = req.get_header_value("Host");
    res.set_content(R"({"releases":[]})", "application/json");
  });
  server.http().Get("/file.zip", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("zip", "application/zip");
  });
  server.start();
  const std::string primary = server.url("releases.tavirel.test");
  // The route is spelled with capitals: host names are matched without regard to case.
  use_production(primary, {}, {{.host = "Releases.Tavirel.Test", .ipv4 = "127.0.0.1"}});

  EXPECT_EQ(transport::_post("/v1/releases/manifest", Json::object()), Json({{"releases", Json::array()}}));
  EXPECT_EQ(transport::active_server_url(), primary);
  EXPECT_EQ(server.last_sni(), "releases.tavirel.test");
  {
    std::lock_guard lock(guard);
    EXPECT_EQ(host_header, "releases.tavirel.test:" + std::to_string(server.port()));
  }

  // The ordinary attempt goes to the proxy of the environment (here refusing);
  // the direct attempt uses none.
  ScopedEnv proxy("https_proxy", "http://127.0.0.1:" + std::to_string(tavirel::test::refused_port()));
  // Succeeds through the direct route after the refusing proxy fails the ordinary attempt. The URL
  // names the routed production host, which is what lets urlopen try the route.
  transport::Response response = transport::urlopen({.url = primary + "/file.zip"}, TIMEOUT);
  EXPECT_EQ(response.status(), 200);
  EXPECT_EQ(response.read_all(1024), "zip");
}

TEST_F(TransportTest, DirectAttemptVerifiesTheHostName) {
  SKIP_WITHOUT_TLS_SERVERS();
  struct Case {
    Tls tls;
    bool trust_test_ca;
    bool succeeds;
  };
  // Only the right name under a trusted CA succeeds. The second row has the right name under an
  // unknown root, the third a trusted root with another name in the certificate, and both must
  // fail in TLS.
  for (const Case& c : {Case{Tls::server_cert, true, true}, Case{Tls::server_cert, false, false},
                        Case{Tls::wrong_name_cert, true, false}}) {
    SCOPED_TRACE(static_cast<int>(c.tls) * 10 + c.trust_test_ca);
    std::atomic<int> hits{0};
    LoopbackServer server(c.tls);
    answer(server, 200, R"({"ok":true})", hits);
    server.start();
    // localhost resolves, so the ordinary attempt reaches the server and fails on
    // the test CA, which only the direct attempt may trust.
    use_production(server.url("localhost"), {}, {{.host = "localhost", .ipv4 = "127.0.0.1"}});
    if (!c.trust_test_ca) {
      change_settings([](transport::Settings& settings) {
        // Swaps the test CA for the built-in roots, which did not sign the test certificate. It
        // has to follow use_production, which fills in the test CA.
        settings.extra_roots_pem = std::string(transport::ISRG_ROOTS_PEM);
      });
    }

    if (c.succeeds) {
      EXPECT_EQ(transport::_post("/v1/x", Json::object()), Json({{"ok", true}}));
      continue;
    }
    try {
      transport::_post("/v1/x", Json::object());
      ADD_FAILURE() << "expected ConnectionError";
    } catch (const transport::ConnectionError& error) {
      EXPECT_EQ(error.what(), connection_message(HINT_TLS));
    }
    try {
      // Where _post gives one hint, urlopen's error tells of both attempts in its text, the
      // ordinary one first, and keeps an underlying failure in cause().
      transport::urlopen({.url = server.url("localhost") + "/v1/x"}, TIMEOUT);
      ADD_FAILURE() << "expected UrlError";
    } catch (const transport::UrlError& error) {
      const std::string text = error.what();
      EXPECT_EQ(text.rfind("기본 연결 실패: ", 0), 0u) << text;
      EXPECT_NE(text.find("; DNS 우회 연결 실패: "), std::string::npos) << text;
      ASSERT_NE(error.cause(), nullptr);
      EXPECT_EQ(error.cause()->kind(), transport::UrlError::Kind::tls) << error.cause()->what();
    }
    // The handshake fails before a request is sent, so no handler ran.
    EXPECT_EQ(hits, 0);
  }
}

TEST_F(TransportTest, OnlyRoutedHttpsAddressesAreRetriedDirectly) {
  SKIP_WITHOUT_TLS_SERVERS();
  std::atomic<int> hits{0};
  // Both are up and listen on loopback, so a wrongly made direct attempt would end in something
  // other than a failed name lookup.
  LoopbackServer tls_server(Tls::server_cert), plain_server;
  tls_server.http().Get(".*", [&](const httplib::Request&, httplib::Response&) { ++hits; });
  plain_server.http().Get(".*", [&](const httplib::Request&, httplib::Response&) { ++hits; });
  tls_server.start();
  plain_server.start();
  use_production(tls_server.url("releases.tavirel.test"), {},
                 {{.host = "releases.tavirel.test", .ipv4 = "127.0.0.1"}});

  // The first URL is HTTPS but its host has no route; the second has the routed host but is plain
  // HTTP. Each lacks one of the two conditions.
  for (const std::string& url : {tls_server.url("downloads.tavirel.test") + "/a.zip",
                                 plain_server.url("releases.tavirel.test") + "/a.zip"}) {
    SCOPED_TRACE(url);
    try {
      transport::urlopen({.url = url}, TIMEOUT);
      ADD_FAILURE() << "expected UrlError";
    } catch (const transport::UrlError& error) {
      EXPECT_EQ(error.kind(), transport::UrlError::Kind::resolve) << error.what();
      // With no second attempt there is nothing to hold as a cause.
      EXPECT_EQ(error.cause(), nullptr);
    }
  }
  EXPECT_EQ(hits, 0);
}

TEST_F(TransportTest, HintsFromRealFailures) {
  SKIP_WITHOUT_TLS_SERVERS();
  LoopbackServer tls_server(Tls::server_cert);
  tls_server.http().Post(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  tls_server.start();
  Blackhole silent;
  struct Case {
    std::string url;
    std::string_view hint;
    double timeout = TIMEOUT;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + std::to_string(tavirel::test::refused_port()), HINT_REFUSED},
      {"http://nowhere.tavirel.invalid", HINT_DNS},
      {tls_server.url("localhost"), HINT_TLS},                 // the test CA is no system root
      {silent.url("http"), HINT_TIMEOUT, SHORT_TIMEOUT},       // connected, never answered
      {silent.url("https"), HINT_TIMEOUT, SHORT_TIMEOUT},      // the TLS handshake never answered
      {"http://127.0.0.1:" + std::to_string(tls_server.port()), HINT_OTHER},  // plain HTTP to a TLS server
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Development mode leaves one address and one attempt, so the hint comes from exactly this
    // failure.
    use_development(c.url, {}, {}, c.timeout);
    try {
      transport::_post("/v1/releases/manifest", Json::object());
      ADD_FAILURE() << "expected ConnectionError";
    } catch (const transport::ConnectionError& error) {
      EXPECT_EQ(error.what(), connection_message(c.hint));
    }
  }

  // Both attempts failed: the ordinary one on the name, the direct one refused.
  // The name decides.
  use_production("https://releases.tavirel.test:" + std::to_string(tavirel::test::refused_port()), {},
                 {{.host = "releases.tavirel.test", .ipv4 = "127.0.0.1"}});
  try {
    transport::_post("/v1/releases/manifest", Json::object());
    FAIL() << "expected ConnectionError";
  } catch (const transport::ConnectionError& error) {
    EXPECT_EQ(error.what(), connection_message(HINT_DNS));
  }
  EXPECT_EQ(transport::connection_hint(nullptr), HINT_OTHER);
}

// Schannel's own words for what only Windows shows: a revocation check that a
// security program inspecting HTTPS made fail is named as such.
TEST_F(TransportTest, SchannelRevocationFailuresHaveTheirOwnHint) {
  using Kind = transport::UrlError::Kind;
  const struct {
    const char* text;
    std::string_view hint;
  } cases[] = {
      {"schannel: next InitializeSecurityContext failed: Unknown error (0x80092012) - The revocation function was "
       "unable to check revocation for the certificate.",
       HINT_REVOCATION},
      {"schannel: next InitializeSecurityContext failed: CRYPT_E_REVOKED (0x80092010) - The certificate is revoked.",
       HINT_REVOCATION},
      {"schannel: next InitializeSecurityContext failed: SEC_E_UNTRUSTED_ROOT (0x80090325) - The certificate chain "
       "was issued by an authority that is not trusted.",
       HINT_TLS},
  };
  for (const auto& c : cases) {
    // The kind is the same for the three rows, so the text alone tells them apart: the two that
    // speak of revocation get their own hint, the untrusted root keeps the ordinary TLS one.
    const transport::UrlError error(Kind::tls, c.text);
    EXPECT_EQ(transport::connection_hint(&error), c.hint) << c.text;
  }
}

TEST_F(TransportTest, JsonRequestWaitsEightSecondsForASilentServer) {
  Blackhole silent;
  // Passes the client's own limit explicitly, as use_development would otherwise set the test's 3
  // seconds.
  use_development(silent.url("http"), {}, {}, transport::HTTP_TIMEOUT);
  const auto start = Clock::now();
  try {
    transport::_post("/v1/releases/manifest", Json::object());
    FAIL() << "expected ConnectionError";
  } catch (const transport::ConnectionError& error) {
    EXPECT_EQ(error.what(), connection_message(HINT_TIMEOUT));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Eight seconds with 0.1 s of tolerance below; the wide upper bound leaves room for a busy
  // machine.
  EXPECT_GE(seconds, 7.9);
  EXPECT_LT(seconds, 20.0);
}

TEST_F(TransportTest, ResponseBodyIsStreamed) {
  // 4 MiB in all, of which the server holds back everything from 1 MiB on until the client has
  // read something.
  constexpr std::size_t TOTAL = std::size_t{4} << 20;
  constexpr std::size_t FIRST_PART = std::size_t{1} << 20;
  std::atomic<bool> reader_has_data{false};
  LoopbackServer server;
  server.http().Get("/archive.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(TOTAL, "application/zip", [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      // The rest only comes once the client has read from the first part: a
      // client that waits for the whole body first never gets it.
      if (offset >= FIRST_PART) {
        // The deadline keeps the handler from waiting forever when the client does not stream; it
        // is longer than the client's 2 seconds, so such a client times out first.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!reader_has_data && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      std::string piece(std::min<std::size_t>(65536, TOTAL - offset), '\0');
      // A byte's value follows from its position in the body. 251 does not divide 65536, so
      // neighbouring pieces begin differently, the second with 65536 % 251 = 25, and a lost or
      // repeated piece breaks the pattern.
      for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>((offset + i) % 251);
      return sink.write(piece.data(), piece.size());
    });
  });
  server.start();
  use_development(server.url());

  transport::Response response = transport::urlopen({.url = server.url() + "/archive.zip"}, 2.0);
  EXPECT_EQ(response.status(), 200);
  EXPECT_EQ(response.header("content-length"), std::to_string(TOTAL));
  std::vector<char> buffer(256 * 1024);
  std::size_t received = 0;
  bool pattern_ok = true;
  // read returns how many bytes it stored and 0 at the end of the body, which ends the loop. A
  // call may return less than the buffer holds, so received keeps the position for the pattern.
  while (const std::size_t n = response.read(buffer.data(), buffer.size())) {
    // Lets the server go on to the rest; set once some data was read and before the next call asks
    // for more.
    reader_has_data = true;
    ASSERT_LE(n, buffer.size());
    for (std::size_t i = 0; i < n; ++i) pattern_ok = pattern_ok && buffer[i] == static_cast<char>((received + i) % 251);
    received += n;
  }
  EXPECT_EQ(received, TOTAL);
  EXPECT_TRUE(pattern_ok);
}

TEST_F(TransportTest, TimeoutBoundsEachStalledReadNotTheWholeExchange) {
  std::atomic<bool> finished{false};
  LoopbackServer server;
  // Ten pieces 100 ms apart: 1 s in all, never 0.4 s of silence.
  server.http().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(10, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sink.write("x", 1);
    });
  });
  // One piece, then silence.
  server.http().Get("/stalled", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(10, "text/plain", [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      // The second call sends nothing until the test is finished or 5 seconds pass, longer than
      // the client's 0.4, then ends the transfer by returning false.
      if (offset > 0) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!finished && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
      }
      return sink.write("x", 1);
    });
  });
  server.start();

  transport::Response slow = transport::urlopen({.url = server.url() + "/slow"}, SHORT_TIMEOUT);
  // Comes out whole only if a received byte restarts the wait; a limit on the entire transfer
  // would cut it off after about four pieces.
  EXPECT_EQ(slow.read_all(100), "xxxxxxxxxx");

  transport::Response stalled = transport::urlopen({.url = server.url() + "/stalled"}, SHORT_TIMEOUT);
  char byte = 0;
  // The first byte arrives; only the wait for the second one meets the silence, so the error comes
  // from read and not from urlopen.
  EXPECT_EQ(stalled.read(&byte, 1), 1u);
  try {
    stalled.read(&byte, 1);
    ADD_FAILURE() << "expected a time-out";
  } catch (const transport::UrlError& error) {
    EXPECT_EQ(error.kind(), transport::UrlError::Kind::timeout) << error.what();
    EXPECT_EQ(transport::connection_hint(&error), HINT_TIMEOUT);
  }
  // Frees the waiting handler, which otherwise holds the server for the rest of its 5 seconds.
  finished = true;
}

// A server that drips a byte every 100 ms is never silent for a whole time-out,
// yet far below the speed floor: the transfer ends as a time-out once it has
// been that slow for the floor's time (shortened here from 60 s to 1 s).
TEST_F(TransportTest, TransferBelowTheSpeedFloorEndsAsATimeOut) {
  // The built-in values are checked here, since the transfers below run with a shortened time.
  EXPECT_EQ(transport::builtin_settings().low_speed_limit, 1024);
  EXPECT_EQ(transport::builtin_settings().low_speed_time, std::chrono::seconds(60));

  constexpr std::size_t DRIPS = 40;  // 4 s in all
  auto drip = [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(DRIPS, "application/json", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Quotes at both ends make the full body one valid JSON string, so if the floor did not act,
      // _post would succeed and the test would notice.
      const char byte = offset == 0 || offset + 1 == DRIPS ? '"' : 'x';
      return sink.write(&byte, 1);
    });
  };
  LoopbackServer server;
  server.http().Get("/archive.zip", drip);
  server.http().Post("/v1/releases/manifest", drip);
  server.start();
  use_development(server.url(), {}, {}, 3.0);
  // Must follow use_development, which replaces the settings. About 10 bytes a second are far
  // under 1024, so the floor acts well before the 4 s are over, while the 3 s time-out is not
  // reached between two bytes.
  change_settings([](transport::Settings& settings) { settings.low_speed_time = std::chrono::seconds(1); });

  try {
    // The floor may act while urlopen waits or while the body is read, so both calls are inside
    // the try.
    transport::Response response = transport::urlopen({.url = server.url() + "/archive.zip"}, 3.0);
    response.read_all(DRIPS);
    ADD_FAILURE() << "expected the floor to end the download";
  } catch (const transport::UrlError& error) {
    EXPECT_EQ(error.kind(), transport::UrlError::Kind::timeout) << error.what();
    EXPECT_EQ(transport::connection_hint(&error), HINT_TIMEOUT);
    EXPECT_TRUE(std::string(error.what()).starts_with(HINT_TIMEOUT)) << error.what();
  }
  try {
    transport::_post("/v1/releases/manifest", Json::object());
    ADD_FAILURE() << "expected the floor to end the request";
  } catch (const transport::ConnectionError& error) {
    EXPECT_EQ(error.what(), connection_message(HINT_TIMEOUT));
  }
}

TEST_F(TransportTest, RepliesAndRedirectsOfUrlopen) {
  LoopbackServer server;
  // A relative target, resolved against the address of the request, as the final url() shows.
  server.http().Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/here"); });
  server.http().Get("/here", [](const httplib::Request&, httplib::Response& res) { res.set_content("here", "text/plain"); });
  server.http().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/hostname");
  });
  server.http().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such file", "text/plain");
  });
  server.start();

  transport::Response moved = transport::urlopen({.url = server.url() + "/moved"}, TIMEOUT);
  EXPECT_EQ(moved.status(), 200);
  EXPECT_EQ(moved.url(), server.url() + "/here");
  EXPECT_EQ(moved.read_all(100), "here");

  // A redirect must not lead from the network to local files, and a file URL given directly is
  // refused in the same way.
  EXPECT_THROW(transport::urlopen({.url = server.url() + "/to-file"}, TIMEOUT), transport::UrlError);
  EXPECT_THROW(transport::urlopen({.url = "file:///etc/hostname"}, TIMEOUT), transport::UrlError);

  try {
    transport::urlopen({.url = server.url() + "/missing"}, TIMEOUT);
    ADD_FAILURE() << "expected HttpError";
  } catch (const transport::HttpError& error) {
    // HttpError keeps the body of the reply as it came, without the JSON reading that _post adds.
    EXPECT_EQ(error.status(), 404);
    EXPECT_EQ(error.body(), "no such file");
  }
}

TEST_F(TransportTest, EnvironmentProxyCarriesTheOrdinaryAttempt) {
  std::mutex guard;
  std::string seen_target;
  LoopbackServer proxy;
  proxy.http().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(guard);
    seen_target = req.path;
    res.set_content("via proxy", "text/plain");
  });
  proxy.start();
  ScopedEnv http_proxy("http_proxy", proxy.url());

  // The name in this URL does not resolve, so getting a reply at all proves that the proxy was
  // asked.
  transport::Response response = transport::urlopen({.url = "http://origin.tavirel.test/file.txt"}, TIMEOUT);
  EXPECT_EQ(response.read_all(100), "via proxy");
  std::lock_guard lock(guard);
  EXPECT_NE(seen_target.find("file.txt"), std::string::npos) << seen_target;
}

TEST_F(TransportTest, ConcurrentRequestsDoNotWaitForEachOther) {
  LoopbackServer server;
  server.http().Post(".*", [](const httplib::Request&, httplib::Response& res) {
    // The delay makes waiting measurable: six requests at once take a little over 0.4 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    res.set_content("{}", "application/json");
  });
  server.start();
  use_production(server.url(), {}, {}, 5.0);

  constexpr int REQUESTS = 6;
  const auto start = Clock::now();
  std::vector<std::future<Json>> replies;
  // launch::async gives each request a thread of its own; without it the calls could be put off
  // until get() and run one after another.
  for (int i = 0; i < REQUESTS; ++i)
    replies.push_back(std::async(std::launch::async, [] { return transport::_post("/v1/x", Json::object()); }));
  for (auto& reply : replies) EXPECT_EQ(reply.get(), Json::object());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // One after another would take 2.4 s.
  EXPECT_LT(seconds, 1.6);
  EXPECT_EQ(transport::active_server_url(), server.url());
}

TEST_F(TransportTest, AFinishedRequestLeavesItsConnectionForTheNext) {
  // The client's port tells the connections apart.
  std::mutex guard;
  std::vector<int> ports;
  LoopbackServer server;
  server.http().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(guard);
    // One entry per POST in order of arrival; requests over one connection share the client's
    // port.
    ports.push_back(req.remote_port);
    res.set_content(R"({"ok":true})", "application/json");
  });
  server.http().Get("/large", [](const httplib::Request&, httplib::Response& res) {
    // 8 MiB, so that reading at most 1024 bytes leaves most of the body unread when the response
    // is destroyed.
    res.set_content(std::string(std::size_t{8} << 20, 'x'), "application/octet-stream");
  });
  server.start();
  use_development(server.url());
  auto post = [] { EXPECT_EQ(transport::_post("/v1/x", Json::object()), Json({{"ok", true}})); };

  post();
  post();
  post();
  {
    // A body left unread: its connection cannot carry another request.
    transport::Response response = transport::urlopen({.url = server.url() + "/large"}, TIMEOUT);
    char piece[1024];
    EXPECT_GT(response.read(piece, sizeof piece), 0u);
  }
  post();

  std::lock_guard lock(guard);
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[1], ports[0]);
  EXPECT_EQ(ports[2], ports[0]);
  EXPECT_NE(ports[3], ports[0]) << "the connection of the unread body was closed";
}

TEST_F(TransportTest, AKeptConnectionTheServerClosedIsReplaced) {
  std::atomic<int> hits{0};
  LoopbackServer server;
  server.http().set_keep_alive_max_count(1);  // closes after each reply
  answer(server, 200, "{}", hits);
  server.start();
  use_development(server.url());
  // From the second round on, the connection used before has been closed by the server. The client
  // must open another without failing the call, and the 3 hits show that no request was handled
  // twice.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(transport::_post("/v1/x", Json::object()), Json::object());
  EXPECT_EQ(hits, 3);
}

// ---- HTTPS to a server in another process -----------------------------------
// The only HTTPS the Windows build's tests can make: that build has no TLS
// server of its own, so scripts/windows_tests.sh starts the native tls_peer for
// it and names its ports in TAVIREL_TEST_TLS_PEER_SERVER and
// TAVIREL_TEST_TLS_PEER_WRONG_NAME. Elsewhere the test starts one itself.
class TlsPeer {
 public:
  // server_cert asks for the right-name peer, any other value for the wrong-name one. On return
  // port_ is that peer's port; on Windows it stays 0 when the variable is not set.
  explicit TlsPeer(Tls tls) {
    const bool right_name = tls == Tls::server_cert;
#ifdef _WIN32
    const auto port = tavirel::platform::get_env_nonempty(right_name ? "TAVIREL_TEST_TLS_PEER_SERVER"
                                                                      : "TAVIREL_TEST_TLS_PEER_WRONG_NAME");
    if (port) port_ = std::stoi(*port);
#else
    process_ = std::make_unique<tavirel::test::ServerProcess>(
        std::vector<std::string>{TLS_PEER, right_name ? "server" : "wrong_name"}, temp_ / "tls_peer.log");
    port_ = process_->port();
#endif
  }
  // Port 0 stands for no peer; the tests check this before using url, and skip with MISSING.
  bool running() const { return port_ > 0; }
  std::string url(std::string_view host) const { return "https://" + std::string(host) + ":" + std::to_string(port_); }
  static constexpr const char* MISSING = "no TLS peer: scripts/windows_tests.sh starts them for the Windows build";

 private:
  // Declared before process_, so it is destroyed after it: the directory of the log is still there
  // while the process ends.
  tavirel::test::TempDir temp_;
  std::unique_ptr<tavirel::test::ServerProcess> process_;
  int port_ = 0;
};

// The direct route connects to its address and still names the host, in the
// TLS handshake (which picks the certificate) and in the request.
TEST_F(TransportTest, TheDirectRouteNamesItsHostToAServerInAnotherProcess) {
  TlsPeer peer(Tls::server_cert);
  if (!peer.running()) GTEST_SKIP() << TlsPeer::MISSING;
  const std::string primary = peer.url("releases.tavirel.test");
  use_production(primary, {}, {{.host = "releases.tavirel.test", .ipv4 = "127.0.0.1"}});
  // The peer replies with what it saw, as JSON members sni, host and path, since its handlers
  // cannot be watched from this process.
  const Json seen = transport::_post("/v1/releases/manifest", Json::object());
  EXPECT_EQ(seen.value("sni", ""), "releases.tavirel.test") << seen.dump();
  EXPECT_EQ(seen.value("host", ""), primary.substr(std::string("https://").size())) << seen.dump();
  EXPECT_EQ(seen.value("path", ""), "/v1/releases/manifest");
  EXPECT_EQ(transport::active_server_url(), primary);
}

// The direct attempt trusts the roots it is given, for the name it asks for.
// The host does not resolve, so only the direct attempt reaches the server.
TEST_F(TransportTest, TheDirectAttemptChecksTheRootsAndTheNameOfAServerInAnotherProcess) {
  struct Case {
    const char* name;
    Tls tls;
    bool test_ca;
    bool succeeds;
  };
  // The name and the root are varied one at a time, so a failing row has a single cause.
  for (const Case& c : {Case{"trusted root, right name", Tls::server_cert, true, true},
                        Case{"trusted root, another name", Tls::wrong_name_cert, true, false},
                        Case{"unknown root", Tls::server_cert, false, false}}) {
    SCOPED_TRACE(c.name);
    TlsPeer peer(c.tls);
    if (!peer.running()) GTEST_SKIP() << TlsPeer::MISSING;
    // The peer of an earlier case may still run: the address that answered
    // last is not tried first.
    transport::_forget_active_server_url();
    const std::string primary = peer.url("releases.tavirel.test");
    use_production(primary, {}, {{.host = "releases.tavirel.test", .ipv4 = "127.0.0.1"}});
    if (!c.test_ca)
      change_settings([](transport::Settings& settings) { settings.extra_roots_pem = std::string(transport::ISRG_ROOTS_PEM); });
    try {
      transport::Response response = transport::urlopen({.url = primary + "/v1/x"}, TIMEOUT);
      // Reached only without an error, so a row meant to fail is reported here.
      EXPECT_TRUE(c.succeeds);
      const Json seen = Json::parse(response.read_all(4096));
      EXPECT_EQ(seen.value("sni", ""), "releases.tavirel.test") << seen.dump();
    } catch (const transport::UrlError& error) {
      EXPECT_FALSE(c.succeeds) << error.what();
      ASSERT_NE(error.cause(), nullptr) << error.what();
      EXPECT_EQ(error.cause()->kind(), transport::UrlError::Kind::tls) << error.cause()->what();
    }
  }
}

#ifndef _WIN32
// Read with OpenSSL, which the Windows build has none of.
TEST(TransportIsrgRoots, TwoRootsInOrder) {
  const std::string_view pem = transport::ISRG_ROOTS_PEM;
  // The BIO reads the text in place without copying it, so the text must stay valid as long as the
  // BIO; the pointer's deleter frees the BIO alone.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::vector<std::string> names;
  // Reads one certificate per round and returns null when none is left, so the names come in the
  // order of the text. The caller owns the certificate and has to free it.
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name);
    names.emplace_back(name);
    X509_free(cert);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ISRG Root X1", "ISRG Root X2"}));
  // The built-in settings carry the same text, so the check of the names covers what the client
  // trusts by default.
  EXPECT_EQ(transport::builtin_settings().extra_roots_pem, pem);
}
#endif

}  // namespace
