// The HTTP interface of the release server:
//   POST /v1/releases/manifest   the manifest document, as manifest.json holds it
//   POST /v1/releases/download   {product, version?} -> {url, file_name, sha256, size, version}
//   GET  /files/{product}/{version}/{file_name}   the archive, streamed, one Range honoured
//   GET  /pages/{file_name}      a page of DIR/pages, for the notices to link to
// A notice `url` in manifest.json that is a path ("/pages/news.html") is sent as
// an address on this server, built like the download addresses, so a release
// folder can link its own pages without knowing the port it will be served on.
// Errors answer a JSON object with a Korean `detail`. Every request is logged as one
// line on standard error: method, path, status.
//
// Handlers run on the server's worker threads; they share only the catalog, which
// guards itself.
#pragma once

#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace tavirel::release_server {

class Catalog;

struct Endpoint {
  std::string scheme;  // "http" or "https"
  int port = 0;        // the bound port, for download addresses when a client sent no usable Host
};

// Registers the routes, the error and exception handlers and the request log on
// `server`. `catalog` must outlive the server.
void install_handlers(httplib::Server& server, Catalog& catalog, const Endpoint& endpoint);

// Percent-encodes everything but unreserved characters (RFC 3986), for one path segment.
std::string encode_path_segment(std::string_view text);

}  // namespace tavirel::release_server
