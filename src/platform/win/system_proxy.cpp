/*
 * Finds the proxy for a URL from the current user's Windows proxy settings, through WinHTTP. The
 * settings are read afresh on each call and copied to UTF-8. With auto-detection on or a script
 * address set, the script is asked first and its answer wins; when it gives none, the fixed proxy
 * applies. An empty optional means that no proxy setting was found, while a SystemProxy with empty
 * texts is a script's answer that names no proxy.
 */
#include "platform/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>

#include "platform/win/wide.h"

namespace tavirel::platform {

namespace {

// WinHTTP hands out strings the caller frees with GlobalFree.
struct GlobalText {
  LPWSTR text = nullptr;
  explicit GlobalText(LPWSTR owned) : text(owned) {}
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  ~GlobalText() {
    if (text) GlobalFree(text);
  }
  std::string utf8() const { return text ? win::to_utf8(text) : std::string(); }
};

struct UserSettings {
  bool auto_detect = false;
  std::string script_url;
  std::string proxy;
  std::string bypass;
};

std::optional<UserSettings> read_user_settings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  // All three strings get an owner before the first conversion, so an exception in a later step
  // still frees each of them.
  const GlobalText script(config.lpszAutoConfigUrl), proxy(config.lpszProxy), bypass(config.lpszProxyBypass);
  return UserSettings{config.fAutoDetect != FALSE, script.utf8(), proxy.utf8(), bypass.utf8()};
}

struct InternetHandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};

// One session for the life of the program: WinHTTP keeps a downloaded
// configuration script in it, so the script is fetched once, not per request.
HINTERNET script_session() {
  static const std::unique_ptr<void, InternetHandleCloser> session(
      WinHttpOpen(L"Tavirel", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  return session.get();
}

// The script's answer for `url`; empty optional when there is no script to ask.
std::optional<SystemProxy> ask_script(const UserSettings& settings, std::string_view url) {
  HINTERNET session = script_session();
  if (!session) return std::nullopt;
  const std::wstring script_url = win::to_wide(settings.script_url);
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  // A script address outranks detection: with both set, only the address is asked, and the DHCP
  // and DNS search runs when there is no address.
  if (!settings.script_url.empty()) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script_url.c_str();
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info = {};
  if (!WinHttpGetProxyForUrl(session, win::to_wide(url).c_str(), &options, &info)) return std::nullopt;
  const GlobalText proxy(info.lpszProxy), bypass(info.lpszProxyBypass);
  // An access type other than a named proxy is still an answer: the filled but blank result keeps
  // system_proxy_for from falling back to the fixed proxy.
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return SystemProxy{};
  return SystemProxy{proxy.utf8(), bypass.utf8()};
}

}  // namespace

std::optional<SystemProxy> system_proxy_for(std::string_view url) {
  const std::optional<UserSettings> settings = read_user_settings();
  if (!settings) return std::nullopt;
  if (settings->auto_detect || !settings->script_url.empty())
    if (auto answer = ask_script(*settings, url)) return answer;
  if (settings->proxy.empty()) return std::nullopt;
  return SystemProxy{settings->proxy, settings->bypass};
}

}  // namespace tavirel::platform
