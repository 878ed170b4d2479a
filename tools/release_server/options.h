// The command line of the release server:
//   release_server --root DIR [--port N] [--tls-cert FILE --tls-key FILE]
// Parsed once on the main thread at start-up. A bad command line throws
// UsageError with a message for the terminal; main prints it with the usage text.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavirel::release_server {

namespace fs = std::filesystem;

struct Options {
  fs::path root;          // holds manifest.json and files/
  int port = 0;           // 0: any free port
  fs::path tls_cert;      // both empty: plain HTTP
  fs::path tls_key;
  bool help = false;      // --help: print the usage and end
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `args` without the program name. Accepts "--name value" and "--name=value".
Options parse_options(const std::vector<std::string>& args);

// The usage text, ending with a line feed.
std::string usage_text();

}  // namespace tavirel::release_server
