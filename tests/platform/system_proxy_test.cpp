// The system's proxy settings as the seam reads them. On Windows (run under Wine)
// the test writes the current user's settings where the system keeps them.
#include "platform/system_proxy.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#endif

namespace tavirel::platform {
namespace {

#ifdef _WIN32

// The binary value in which the system keeps a user's connection settings: a
// header, then the fixed proxy, its bypass list and the configuration script's
// address, each as a length and 8-bit text.
class ConnectionSettings {
 public:
  // Bits that may be combined; the script test sets SCRIPT and FIXED_PROXY together.
  static constexpr DWORD DIRECT = 1, FIXED_PROXY = 2, SCRIPT = 4;

  // Remembers the user's own value before a test overwrites it, asking first for its size and then
  // for its bytes. With no value there, saved_ stays empty.
  ConnectionSettings() {
    RegCreateKeyExW(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
    DWORD size = 0;
    if (RegQueryValueExW(key_, VALUE, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      saved_.emplace(size);
      RegQueryValueExW(key_, VALUE, nullptr, nullptr, saved_->data(), &size);
    }
  }
  ~ConnectionSettings() {
    // Puts things back as they were found: the old bytes if there were some, otherwise no value at
    // all. This also runs when an ASSERT ends the test early.
    if (saved_)
      RegSetValueExW(key_, VALUE, 0, REG_BINARY, saved_->data(), static_cast<DWORD>(saved_->size()));
    else
      RegDeleteValueW(key_, VALUE);
    RegCloseKey(key_);
  }
  // A copy would restore the value and close the same key a second time.
  ConnectionSettings(const ConnectionSettings&) = delete;
  ConnectionSettings& operator=(const ConnectionSettings&) = delete;

  // Three words, three texts with their lengths in front, then 32 zero bytes. The first test's
  // proxy has 40 characters and its bypass list 14, so the value takes 12 + 44 + 18 + 4 + 32 = 110
  // bytes.
  void write(DWORD flags, const std::string& proxy, const std::string& bypass, const std::string& script) {
    std::vector<BYTE> blob;
    for (DWORD word : {DWORD{0x46}, DWORD{1}, flags}) put(blob, word);
    for (const std::string* text : {&proxy, &bypass, &script}) {
      put(blob, static_cast<DWORD>(text->size()));
      blob.insert(blob.end(), text->begin(), text->end());
    }
    blob.resize(blob.size() + 32);
    // A failure here leaves just this function; the calling test goes on and its own checks run
    // against the old settings.
    ASSERT_EQ(RegSetValueExW(key_, VALUE, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())),
              ERROR_SUCCESS);
  }

 private:
  static void put(std::vector<BYTE>& blob, DWORD word) {
    // Lowest byte first, whatever the host's order: the length 40 is stored as 28 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<BYTE>(word >> shift));
  }
  static constexpr const wchar_t* KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr const wchar_t* VALUE = L"DefaultConnectionSettings";
  HKEY key_ = nullptr;
  // An optional, so that a value that exists but is empty differs from one that does not exist.
  std::optional<std::vector<BYTE>> saved_;
};

TEST(SystemProxy, FixedProxyAndBypassListOfTheUsersSettings) {
  ConnectionSettings settings;
  settings.write(ConnectionSettings::FIXED_PROXY, "http=127.0.0.1:3128;https=127.0.0.1:3129", "*.corp;<local>", "");
  const std::optional<SystemProxy> proxy = system_proxy_for("https://releases.tavirel.invalid/v1/manifest");
  ASSERT_TRUE(proxy);
  // The list comes back as written, with both schemes in it; picking the part for https is left to
  // the caller.
  EXPECT_EQ(proxy->proxy, "http=127.0.0.1:3128;https=127.0.0.1:3129");
  EXPECT_EQ(proxy->bypass, "*.corp;<local>");

  settings.write(ConnectionSettings::DIRECT, "", "", "");
  // The direct setting gives no result at all, unlike a script's DIRECT in the next test.
  EXPECT_EQ(system_proxy_for("https://releases.tavirel.invalid/v1/manifest"), std::nullopt);
}

TEST(SystemProxy, ConfigurationScriptAnswersPerAddress) {
  test::LoopbackServer server;
  // The script answers by host, so two addresses asked under the same settings must get different
  // results.
  server.http().Get("/proxy.pac", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "function FindProxyForURL(url, host) {\n"
        "  if (host == \"direct.invalid\") return \"DIRECT\";\n"
        "  return \"PROXY 127.0.0.1:3130\";\n"
        "}\n",
        "application/x-ns-proxy-autoconfig");
  });
  server.start();
  ConnectionSettings settings;
  // The fixed proxy has port 3128 and the script names 3130, so the port in the answer tells which
  // of the two was used.
  settings.write(ConnectionSettings::SCRIPT | ConnectionSettings::FIXED_PROXY, "127.0.0.1:3128", "",
                 server.url() + "/proxy.pac");
  const std::optional<SystemProxy> proxied = system_proxy_for("http://releases.tavirel.invalid/v1/manifest");
  ASSERT_TRUE(proxied);
  EXPECT_EQ(proxied->proxy, "127.0.0.1:3130") << "the script's answer, not the fixed proxy";
  const std::optional<SystemProxy> direct = system_proxy_for("http://direct.invalid/file.zip");
  // A result is present though its proxy is empty: the script was consulted and chose a direct
  // connection.
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->proxy, "") << "the script said DIRECT";

  // The same flags and fixed proxy as before, with just the script's address changed to one that
  // cannot be fetched.
  settings.write(ConnectionSettings::SCRIPT | ConnectionSettings::FIXED_PROXY, "127.0.0.1:3128", "",
                 "http://127.0.0.1:" + std::to_string(test::refused_port()) + "/missing.pac");
  const std::optional<SystemProxy> fallback = system_proxy_for("http://releases.tavirel.invalid/v1/manifest");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->proxy, "127.0.0.1:3128") << "no script to be had: the fixed proxy";
}

#else

TEST(SystemProxy, ComesFromTheEnvironmentHere) {
  // Here the function reports nothing, even for an address that the Windows tests give a proxy.
  EXPECT_EQ(system_proxy_for("https://releases.tavirel.invalid/v1/manifest"), std::nullopt);
}

#endif

}  // namespace
}  // namespace tavirel::platform
