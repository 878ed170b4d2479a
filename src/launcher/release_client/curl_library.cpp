/*
 * Opens libcurl at run time and keeps one table of its entry points. The first call of library()
 * runs open(), which binds each pointer and then runs libcurl's global set-up; later calls return
 * the same table. A failure on the way leaves as an exception, so no caller gets a half-filled
 * table.
 */
#include "launcher/release_client/curl_library.h"

#include <stdexcept>

#include "launcher/release_client/shared_library.h"
#include "tavirel/build_config.h"

namespace tavirel::launcher::curl {

namespace {

Functions open() {
  const SharedLibrary curl(build_config::CURL_LIBRARY);
  Functions functions{};
  // The compiler cannot check the name against the field, so each pair must be kept matching by
  // hand.
  curl.bind(functions.global_init, "curl_global_init");
  curl.bind(functions.easy_init, "curl_easy_init");
  curl.bind(functions.easy_cleanup, "curl_easy_cleanup");
  curl.bind(functions.easy_setopt, "curl_easy_setopt");
  curl.bind(functions.easy_getinfo, "curl_easy_getinfo");
  curl.bind(functions.easy_perform, "curl_easy_perform");
  curl.bind(functions.easy_reset, "curl_easy_reset");
  curl.bind(functions.easy_strerror, "curl_easy_strerror");
  curl.bind(functions.free, "curl_free");
  curl.bind(functions.multi_init, "curl_multi_init");
  curl.bind(functions.multi_cleanup, "curl_multi_cleanup");
  curl.bind(functions.multi_add_handle, "curl_multi_add_handle");
  curl.bind(functions.multi_remove_handle, "curl_multi_remove_handle");
  curl.bind(functions.multi_perform, "curl_multi_perform");
  curl.bind(functions.multi_poll, "curl_multi_poll");
  curl.bind(functions.multi_info_read, "curl_multi_info_read");
  curl.bind(functions.multi_strerror, "curl_multi_strerror");
  curl.bind(functions.slist_append, "curl_slist_append");
  curl.bind(functions.slist_free_all, "curl_slist_free_all");
  curl.bind(functions.url, "curl_url");
  curl.bind(functions.url_cleanup, "curl_url_cleanup");
  curl.bind(functions.url_get, "curl_url_get");
  curl.bind(functions.url_set, "curl_url_set");
  // Comes after the last bind, so a library lacking an entry point is refused before its global
  // set-up runs.
  if (functions.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error(curl.name() + " failed to set up");
  return functions;
}

}  // namespace

// Threads that arrive during the first call wait until open() has finished.
const Functions& library() {
  // A throwing initialiser leaves the static uninitialised: the next call retries.
  static const Functions functions = open();
  return functions;
}

}  // namespace tavirel::launcher::curl
