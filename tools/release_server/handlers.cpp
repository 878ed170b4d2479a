#include "handlers.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog.h"
#include "launcher/release_client/server_json.h"
#include "platform/platform.h"

namespace tavirel::release_server {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t STREAM_PIECE = 64 * 1024;

void send_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void send_detail(httplib::Response& res, int status, const std::string& detail) {
  send_json(res, status, Json{{"detail", detail}});
}

// The authority a client used, when it is a plain host[:port]; anything else in
// the Host header (which the client controls) is not copied into an address.
std::string authority_for(const httplib::Request& req, const Endpoint& endpoint) {
  static const std::regex PLAIN_HOST(R"(^([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$)");
  const std::string host = req.get_header_value("Host");
  if (std::regex_match(host, PLAIN_HOST)) return host;
  return "127.0.0.1:" + std::to_string(endpoint.port);
}

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

enum class RangeAnswer { Whole, Part, Unsatisfiable };

// One "bytes=first-last", "bytes=first-" or "bytes=-suffix" range of a file of
// `size` bytes. Several ranges, or a unit other than bytes, are answered with the
// whole file, which HTTP allows.
RangeAnswer parse_range(const std::string& header, std::uint64_t size, ByteRange& range) {
  constexpr std::string_view PREFIX = "bytes=";
  if (header.empty() || !header.starts_with(PREFIX) || header.find(',') != std::string::npos)
    return RangeAnswer::Whole;
  const std::string_view bounds = std::string_view(header).substr(PREFIX.size());
  const auto dash = bounds.find('-');
  if (dash == std::string_view::npos) return RangeAnswer::Unsatisfiable;
  const auto first = parse_number(bounds.substr(0, dash));
  const auto last = parse_number(bounds.substr(dash + 1));
  if (dash != 0 && !first) return RangeAnswer::Unsatisfiable;
  if (!first) {
    if (!last || *last == 0 || size == 0) return RangeAnswer::Unsatisfiable;
    range.length = std::min(*last, size);
    range.first = size - range.length;
    return RangeAnswer::Part;
  }
  if (*first >= size) return RangeAnswer::Unsatisfiable;
  if (dash + 1 < bounds.size() && (!last || *last < *first)) return RangeAnswer::Unsatisfiable;
  const std::uint64_t end = last ? std::min(*last, size - 1) : size - 1;
  range.first = *first;
  range.length = end - *first + 1;
  return RangeAnswer::Part;
}

std::string entity_tag(const fs::path& file, std::uint64_t size) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error).time_since_epoch().count();
  char text[64];
  std::snprintf(text, sizeof text, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(written));
  return text;
}

// A notice address that is a path on this server ("/x", never "//host/x").
bool is_own_path(const Json& url) {
  if (!url.is_string()) return false;
  const std::string& text = url.get_ref<const std::string&>();
  return text.starts_with("/") && !text.starts_with("//");
}

// The manifest with every notice address that is a path made a full address on
// this server. A manifest without such addresses is sent exactly as written.
std::string with_own_addresses(std::string text, const std::string& base) {
  std::optional<Json> document = launcher::server_json::parse(text);
  if (!document || !document->is_object()) return text;
  const auto notices = document->find("notices");
  if (notices == document->end() || !notices->is_array()) return text;
  bool changed = false;
  for (Json& notice : *notices) {
    if (!notice.is_object()) continue;
    const auto url = notice.find("url");
    if (url == notice.end() || !is_own_path(*url)) continue;
    *url = base + url->get<std::string>();
    changed = true;
  }
  if (!changed) return text;
  return document->dump(-1, ' ', false, Json::error_handler_t::replace);
}

void handle_manifest(const Catalog& catalog, const Endpoint& endpoint, const httplib::Request& req,
                     httplib::Response& res) {
  res.status = 200;
  const std::string base = endpoint.scheme + "://" + authority_for(req, endpoint);
  res.set_content(with_own_addresses(catalog.manifest_text(), base), "application/json; charset=utf-8");
}

std::string page_content_type(const fs::path& file) {
  std::string extension = platform::path_to_utf8(file.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".html" || extension == ".htm") return "text/html; charset=utf-8";
  if (extension == ".css") return "text/css; charset=utf-8";
  if (extension == ".js") return "text/javascript; charset=utf-8";
  if (extension == ".txt") return "text/plain; charset=utf-8";
  if (extension == ".svg") return "image/svg+xml";
  if (extension == ".png") return "image/png";
  return "application/octet-stream";
}

void handle_page(const Catalog& catalog, const httplib::Request& req, httplib::Response& res) {
  const fs::path file = catalog.page_file(req.matches[1].str());
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in) throw CatalogError(404, "페이지를 찾을 수 없습니다.");
  res.status = 200;
  res.set_content(content.str(), page_content_type(file));
}

void handle_download(Catalog& catalog, const Endpoint& endpoint, const httplib::Request& req,
                     httplib::Response& res) {
  // Read as the launcher reads JSON, so what it takes from us it may send us.
  const std::optional<Json> parsed = launcher::server_json::parse(req.body);
  if (!parsed) return send_detail(res, 400, "요청 본문이 올바른 JSON이 아닙니다.");
  const Json& body = *parsed;
  if (!body.is_object()) return send_detail(res, 400, "요청 본문은 JSON 객체여야 합니다.");
  const auto product = body.find("product");
  if (product == body.end() || !product->is_string())
    return send_detail(res, 400, "요청에 제품(product) 값이 문자열로 있어야 합니다.");
  std::string version;
  if (const auto given = body.find("version"); given != body.end() && !given->is_null()) {
    if (!given->is_string()) return send_detail(res, 400, "버전(version) 값은 문자열이어야 합니다.");
    version = given->get<std::string>();
  }

  const std::string product_code = product->get<std::string>();
  const Archive archive = catalog.release(product_code, version);
  const std::string url = endpoint.scheme + "://" + authority_for(req, endpoint) + "/files/" + product_code + "/" +
                          archive.version + "/" + encode_path_segment(archive.file_name);
  Json reply{{"url", url},
             {"file_name", archive.file_name},
             {"sha256", archive.sha256},
             {"size", archive.size},
             {"version", archive.version}};
  if (!archive.signature.empty()) reply["signature"] = archive.signature;
  send_json(res, 200, reply);
}

void handle_file(const Catalog& catalog, const httplib::Request& req, httplib::Response& res) {
  const fs::path file = catalog.archive_file(req.matches[1].str(), req.matches[2].str(), req.matches[3].str());
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  std::error_code error;
  const std::uint64_t size = fs::file_size(file, error);
  if (!*in || error) throw CatalogError(404, "파일을 찾을 수 없습니다.");

  res.set_header("Accept-Ranges", "bytes");
  // A strong validator of this file's bytes: a file replaced under the same name
  // changes its size or modification time, so a client that asks to continue an
  // older copy (If-Range) gets the whole new file instead of a mixed one.
  const std::string etag = entity_tag(file, size);
  res.set_header("ETag", etag);
  ByteRange range{0, size};
  const std::string if_range = req.get_header_value("If-Range");
  const std::string range_header = if_range.empty() || if_range == etag ? req.get_header_value("Range") : "";
  switch (parse_range(range_header, size, range)) {
    case RangeAnswer::Unsatisfiable:
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return;
    case RangeAnswer::Part:
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                          std::to_string(range.first + range.length - 1) + "/" +
                                          std::to_string(size));
      break;
    case RangeAnswer::Whole:
      res.status = 200;
      break;
  }
  const std::string name = platform::path_to_utf8(file.filename());
  const bool zip = name.size() >= 4 && (name.ends_with(".zip") || name.ends_with(".ZIP"));
  // The file is read piece by piece as the client takes it, never whole.
  res.set_content_provider(
      static_cast<std::size_t>(range.length), zip ? "application/zip" : "application/octet-stream",
      [in, start = range.first](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::vector<char> piece(std::min(length, STREAM_PIECE));
        in->seekg(static_cast<std::streamoff>(start + offset));
        in->read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // A file that shrank under us ends the connection instead of sending filler.
        if (static_cast<std::size_t>(in->gcount()) != piece.size()) return false;
        return sink.write(piece.data(), piece.size());
      });
}

// Control characters in a (decoded) path would break the one-line-per-request log.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char HEX[] = "0123456789ABCDEF";
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string encode_path_segment(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0x0F];
    }
  }
  return out;
}

void install_handlers(httplib::Server& server, Catalog& catalog, const Endpoint& endpoint) {
  // The library applies a parsed Range to every reply on its own, and its own
  // handling mishandles ranges past the end of a file. Ranges are answered here
  // from the Range header instead, so the parsed ones are dropped before routing.
  // (The request object is not const; the library only hands it out as const.)
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    const_cast<httplib::Request&>(req).ranges.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto guarded = [](auto handler) {
    return [handler](const httplib::Request& req, httplib::Response& res) {
      try {
        handler(req, res);
      } catch (const CatalogError& error) {
        send_detail(res, error.status(), error.what());
      }
    };
  };
  server.Post("/v1/releases/manifest", guarded([&catalog, endpoint](const httplib::Request& req,
                                                                    httplib::Response& res) {
                handle_manifest(catalog, endpoint, req, res);
              }));
  server.Post("/v1/releases/download", guarded([&catalog, endpoint](const httplib::Request& req,
                                                                    httplib::Response& res) {
                handle_download(catalog, endpoint, req, res);
              }));
  server.Get(R"(/files/([^/]+)/([^/]+)/([^/]+))",
             guarded([&catalog](const httplib::Request& req, httplib::Response& res) { handle_file(catalog, req, res); }));
  server.Get(R"(/pages/([^/]+))",
             guarded([&catalog](const httplib::Request& req, httplib::Response& res) { handle_page(catalog, req, res); }));

  // What a library or the system says in English is for the operator's log; the
  // client gets a Korean detail only.
  server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr thrown) {
    std::string what = "unknown failure";
    try {
      std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
      what = error.what();
    } catch (...) {
    }
    const std::string line = "error while answering " + printable(req.path) + ": " + printable(what) + "\n";
    std::cerr << line << std::flush;
    send_detail(res, 500, "서버 내부 오류입니다. 서버 기록을 확인해 주세요.");
  });
  // Replies the library makes itself (an unknown address, a bad request) get a
  // detail too; a 416 keeps its empty body.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty() || res.status == 416) return httplib::Server::HandlerResponse::Unhandled;
    if (res.status == 404) {
      send_detail(res, 404, "요청한 주소를 찾을 수 없습니다.");
    } else {
      send_detail(res, res.status, "요청을 처리할 수 없습니다 (" + std::to_string(res.status) + ").");
    }
    return httplib::Server::HandlerResponse::Handled;
  }));

  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    static std::mutex log_mutex;
    const std::string line = req.method + " " + printable(req.path) + " " + std::to_string(res.status) + "\n";
    const std::lock_guard lock(log_mutex);
    std::cerr << line << std::flush;
  });
}

}  // namespace tavirel::release_server
