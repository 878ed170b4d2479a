// libcurl, opened on the first request instead of being linked: linked, it brings
// some thirty libraries (HTTP/2, TLS, Kerberos, LDAP, SSH ...) into every start.
// Included only by the .cpp files that wrap libcurl. Any thread.
#pragma once

#include <type_traits>

#include <curl/curl.h>

namespace tavirel::launcher::curl {

// The entry points of libcurl the launcher calls.
struct Functions {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_free) free;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_set) url_set;
};

// Opens libcurl and runs its global set-up, once per process, on first use from
// any thread. Throws std::runtime_error naming the library when it cannot be
// opened, lacks an entry point or fails to set up; the next call tries again.
const Functions& library();

// The variadic calls in typed form: an option's value has the type libcurl reads
// for it (long, curl_off_t, a pointer or a callback), never a promoted int.
template <class Value>
CURLcode setopt(CURL* easy, CURLoption option, Value value) {
  static_assert(std::is_same_v<Value, long> || std::is_same_v<Value, curl_off_t> || std::is_pointer_v<Value>,
                "libcurl reads options as long, curl_off_t or pointers");
  return library().easy_setopt(easy, option, value);
}
template <class Out>
CURLcode getinfo(CURL* easy, CURLINFO info, Out* out) {
  return library().easy_getinfo(easy, info, out);
}

}  // namespace tavirel::launcher::curl
