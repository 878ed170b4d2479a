/*
 * Checks how a request's proxy is chosen, first as plain functions over text tables, then with
 * real requests on loopback. The fixture clears the proxy variables and substitutes its own answer
 * for the system's, and a recording proxy names itself in its reply, so the body a test reads
 * tells which way the request went. Hosts that cannot resolve keep a direct connection from
 * passing for a proxied one.
 */
#include "launcher/release_client/proxy_choice.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/release_client/transport.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"

namespace {

namespace proxy_choice = tavirel::launcher::proxy_choice;
namespace transport = tavirel::launcher::transport;
using tavirel::launcher::ScopedSettings;
using tavirel::platform::SystemProxy;
using tavirel::test::LoopbackServer;
using tavirel::test::ScopedEnv;

constexpr double TIMEOUT = 3.0;

TEST(ProxyChoiceTest, SystemListsGiveTheProxyOfTheScheme) {
  struct Case {
    const char* list;
    const char* scheme;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{
           {"proxy.corp:8080", "https", "http://proxy.corp:8080"},
           {"http=web.corp:80;https=secure.corp:443", "https", "http://secure.corp:443"},
           {"http=web.corp:80;https=secure.corp:443", "http", "http://web.corp:80"},
           {"HTTPS=secure.corp:443 ftp=files.corp:21", "https", "http://secure.corp:443"},
           {"ftp=files.corp:21;socks=sock.corp:1080", "https", "socks4://sock.corp:1080"},
           {"ftp=files.corp:21", "https", ""},
           {"https://tls-proxy.corp:8443", "https", "https://tls-proxy.corp:8443"},
           {"", "http", ""},
       })
    EXPECT_EQ(proxy_choice::pick(c.list, c.scheme), c.expected) << c.list << " for " << c.scheme;
}

TEST(ProxyChoiceTest, BypassListAndLoopbackGoDirect) {
  struct Case {
    const char* host;
    const char* bypass;
    bool direct;
  };
  // An empty bypass list still sends loopback hosts direct. *.tavirel.test needs the dot, so it
  // covers releases.tavirel.test but not tavirel.test itself, and <local> covers names without a
  // dot: intranet matches, intranet.corp does not.
  for (const Case& c : std::vector<Case>{
           {"127.0.0.1", "", true},
           {"localhost", "", true},
           {"::1", "", true},
           {"releases.tavirel.test", "", false},
           {"releases.tavirel.test", "*.tavirel.test", true},
           {"Releases.Tavirel.TEST", "*.tavirel.test", true},
           {"tavirel.test", "*.tavirel.test", false},
           {"intranet", "<local>", true},
           {"intranet.corp", "<local>", false},
           {"10.1.2.3", "10.*;<local>", true},
           {"cdn.example.com", "a.example.com; *.other.com", false},
       })
    EXPECT_EQ(proxy_choice::bypassed(c.host, c.bypass), c.direct) << c.host << " against " << c.bypass;
}

// A plain HTTP proxy on loopback: answers every request itself with `name` and
// keeps the request target it was asked for (a proxy is sent the whole URL).
class RecordingProxy {
 public:
  explicit RecordingProxy(std::string name) {
    server_.http().Get(".*", [this, name](const httplib::Request& request, httplib::Response& response) {
      // The handler runs on the server's thread while the test reads the targets, hence the lock.
      std::lock_guard guard(lock_);
      targets_.push_back(request.target);
      response.set_content(name, "text/plain");
    });
    server_.start();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<std::string> targets() {
    // Returns a copy made under the lock, so the caller can compare it while requests go on
    // arriving.
    std::lock_guard guard(lock_);
    return targets_;
  }

 private:
  LoopbackServer server_;
  std::mutex lock_;
  std::vector<std::string> targets_;
};

class ProxyRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
      proxies_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  }
  // The system's settings name `system` with `bypass`, asked afresh each request.
  void system_settings(const std::string& proxy, const std::string& bypass) {
    settings_.change([=](proxy_choice::Settings& settings) {
      // Both texts are captured by value because the function is kept and called later, after
      // system_settings has returned.
      settings.system_proxy = [=](std::string_view) { return SystemProxy{proxy, bypass}; };
      settings.keep_answer = std::chrono::seconds(0);
    });
  }
  std::string fetch(const std::string& url) { return transport::urlopen({.url = url}, TIMEOUT).read_all(1024); }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> proxies_;
  ScopedSettings<proxy_choice::Settings> settings_{proxy_choice::settings()};
};

TEST_F(ProxyRequestTest, RequestsGoThroughTheSystemProxyUnlessBypassed) {
  RecordingProxy proxy("through the system proxy");
  system_settings("http=" + proxy.address(), "*.direct.invalid");
  // The name does not resolve: only the proxy can answer it.
  EXPECT_EQ(fetch("http://releases.tavirel.invalid/v1/manifest"), "through the system proxy");
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{"http://releases.tavirel.invalid/v1/manifest"});

  EXPECT_THROW(fetch("http://files.direct.invalid/app.zip"), transport::UrlError) << "bypassed: tried directly";
  LoopbackServer origin;
  origin.http().Get("/here", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("from the origin", "text/plain");
  });
  origin.start();
  EXPECT_EQ(fetch(origin.url() + "/here"), "from the origin") << "loopback is never proxied";
  // Still the one request from the first fetch: neither the bypassed host nor the loopback origin
  // reached the proxy.
  EXPECT_EQ(proxy.targets().size(), 1u);
}

TEST_F(ProxyRequestTest, ProxyInTheEnvironmentWinsOverTheSystems) {
  RecordingProxy system_proxy("system");
  RecordingProxy environment_proxy("environment");
  system_settings(system_proxy.address(), "");
  // The fixture removed this variable, so setting it here is all that keeps the request from the
  // system proxy.
  const ScopedEnv http_proxy("http_proxy", "http://" + environment_proxy.address());
  EXPECT_EQ(fetch("http://releases.tavirel.invalid/v1/manifest"), "environment");
  EXPECT_TRUE(system_proxy.targets().empty());
}

}  // namespace
