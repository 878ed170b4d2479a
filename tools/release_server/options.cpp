/*
 * Reads the server's command line in one pass from left to right, filling an Options value, and
 * checks afterwards what depends on several options together. Each bad argument ends the parse at
 * once with a UsageError. The folder given as root is tested here; the two TLS files are only
 * checked for being given as a pair.
 */
#include "options.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/platform.h"

namespace tavirel::release_server {

namespace {

int parse_port(const std::string& text) {
  // A failed from_chars leaves port at -1. The end test catches text that merely starts with a
  // number: "80x" parses as 80 but stops at the "x".
  int port = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
    throw UsageError("--port needs a number from 0 to 65535, not \"" + text + "\"");
  return port;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  bool have_root = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (name != "--root" && name != "--port" && name != "--tls-cert" && name != "--tls-key")
      throw UsageError("unknown argument \"" + args[i] + "\"");
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      // Stepping i here keeps the loop from reading the value as an option name.
      value = args[++i];
    }
    if (name == "--root") {
      options.root = platform::path_from_utf8(*value);
      have_root = !value->empty();
    } else if (name == "--port") {
      options.port = parse_port(*value);
    } else if (name == "--tls-cert") {
      options.tls_cert = platform::path_from_utf8(*value);
    } else {
      options.tls_key = platform::path_from_utf8(*value);
    }
  }
  // Help wins over a missing root, but an unknown argument has already thrown in the loop.
  if (options.help) return options;
  if (!have_root) throw UsageError("--root is required");
  std::error_code error;
  if (!fs::is_directory(options.root, error))
    throw UsageError("--root \"" + platform::path_to_utf8(options.root) + "\" is not a folder");
  // True when exactly one of the two is empty.
  if (options.tls_cert.empty() != options.tls_key.empty())
    throw UsageError("--tls-cert and --tls-key go together");
  return options;
}

std::string usage_text() {
  return "usage: release_server --root DIR [--port N] [--tls-cert FILE --tls-key FILE]\n"
         "  Serves DIR/manifest.json and the archives under DIR/files/{product}/{version}/\n"
         "  on 127.0.0.1; port 0 or none picks a free port. Stop it with Ctrl+C.\n"
         "       release_server publish --help\n"
         "  Puts a release into DIR and records it in DIR/manifest.json.\n";
}

}  // namespace tavirel::release_server
