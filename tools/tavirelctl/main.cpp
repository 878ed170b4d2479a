// tavirelctl: the launcher's core without a window, for scripts that install and
// update products on many PCs, for support, and for trying the core end to end.
// It works on the same data root (TAVIREL_HOME) and release server
// (TAVIREL_SERVER) as the launcher and calls the same core functions; this
// program only parses its command line and prints what the core answers.
//
// Exit status: 0 success; 1 a failure (the core's Korean message on standard
// error), a launch that failed for good, or a problem found by doctor; 2 a
// usage error.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "platform/platform.h"
#include "launcher/config.h"
#include "output.h"

namespace {

using namespace tavirel::tavirelctl;

int dispatch(const Invocation& invocation, const Output& out) {
  const std::string& command = invocation.command;
  if (command == "list") return run_list(invocation, out);
  if (command == "install") return run_install(invocation, out);
  if (command == "update-all") return run_update_all(invocation, out);
  if (command == "uninstall") return run_uninstall(invocation, out);
  if (command == "rollback") return run_rollback(invocation, out);
  if (command == "launch") return run_launch(invocation, out);
  if (command == "history") return run_history(invocation, out);
  if (command == "report") return run_report(invocation, out);
  if (command == "keep") return run_keep(invocation, out);
  return run_doctor(invocation, out);
}

}  // namespace

int main(int argc, char** argv) {
  tavirel::platform::use_utf8_console();
  std::vector<std::string> args = tavirel::platform::utf8_arguments(argc, argv);
  args.erase(args.begin());
  Invocation invocation;
  try {
    invocation = parse_arguments(args);
  } catch (const UsageError& error) {
    std::cerr << "tavirelctl: " << error.what() << "\n\n" << usage_text();
    return EXIT_USAGE;
  }
  if (invocation.help) {
    std::cout << usage_text();
    return EXIT_OK;
  }

  tavirel::launcher::config::init();
  const Output out(invocation.json);
  int status = EXIT_FAILED;
  try {
    status = dispatch(invocation, out);
  } catch (const std::exception& error) {
    const std::string message = message_of(error);
    out.error(message);
    out.document({{"command", invocation.command}, {"ok", false}, {"error", message}});
  }
  std::cout.flush();
  return status;
}
