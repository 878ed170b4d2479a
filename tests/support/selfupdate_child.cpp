// A stand-in launcher for the self-update tests. Tests copy it out of the build
// tree into a fake installed launcher folder, where it is not a development build.
//   selfupdate_child apply VERSION   runs apply_update for the launcher record
//                                    {"version": VERSION}; on a failure prints its
//                                    message and exits 1 (3 for an unexpected kind)
//   selfupdate_child                 the "new launcher" the update script starts:
//                                    writes started.txt beside itself, holding the
//                                    content of VERSION.txt in its folder
// The data root and the server come from TAVIREL_HOME and TAVIREL_SERVER.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/config.h"
#include "launcher/installer/errors.h"
#include "launcher/release_client/api.h"
#include "launcher/selfupdate.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

int apply(const char* version) {
  using namespace tavirel::launcher;
  config::init();
  try {
    selfupdate::apply_update({.version = version});
  } catch (const installer::InstallerError& error) {
    std::printf("%s\n", error.what());
    return 1;
  } catch (const api::ApiError& error) {
    std::printf("%s\n", error.what());
    return 1;
  } catch (const std::exception& error) {
    std::printf("unexpected: %s\n", error.what());
    return 3;
  }
}

int mark_started() {
  const fs::path folder = tavirel::platform::self_executable().parent_path();
  std::ifstream version(folder / "VERSION.txt", std::ios::binary);
  std::ostringstream content;
  content << version.rdbuf();
  {
    std::ofstream out(folder / "started.tmp", std::ios::binary);
    out << (version ? content.str() : "(no VERSION.txt)");
  }
  // Renamed into place, so a test that polls for the file never reads half of it.
  fs::rename(folder / "started.tmp", folder / "started.txt");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = tavirel::platform::utf8_arguments(argc, argv);
  const std::string_view mode = args.size() > 1 ? std::string_view(args[1]) : std::string_view();
  if (mode.empty()) return mark_started();
  if (mode == "apply" && args.size() == 3) return apply(args[2].c_str());
  std::fprintf(stderr, "usage: selfupdate_child [apply VERSION]\n");
  return 2;
}
