// A stand-in product for tests. Products are started with no arguments, so its
// behaviour comes from "fake_product.json" beside the program:
//   "run_ms": 300          exit after this long (absent or < 0: run until killed)
//   "exit_code": 3         the status to exit with
//   "ignore_sigterm": true ignore polite termination (then write "sigterm_ignored"
//                          beside the program, so a test knows it is in effect)
//   "grandchild": true     start a process of its own that sleeps until killed
//                          (its pid goes to "grandchild.pid")
//   "grandchild_setsid": true  that process leaves our process group and
//                          session (setsid), as daemons and some servers do
//   "status": {...}        written as "tavirel_status.json" beside the program
//   "serve": {"port": 7860, "server": "reelsmith-ui/1.0", "status": 200,
//             "delay_ms": 3000}  serve "/" on 127.0.0.1 after the delay
//   "record": true         append {"pid", "cwd", "env": {...}} as one line to
//                          "starts.jsonl" beside the program
// Running until killed, it still ends (status 0) once its own folder is gone:
// an uninstall racing a launch removes the folder of a product it cannot stop,
// and no test may leave one behind.
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "grandchild.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

Json read_config(const fs::path& folder) {
  std::ifstream in(folder / "fake_product.json");
  std::stringstream text;
  text << in.rdbuf();
  Json config = Json::parse(text.str(), nullptr, false);
  return config.is_object() ? config : Json::object();
}

void record_start(const fs::path& folder) {
  Json env = Json::object();
  for (const std::string& entry : tavirel::platform::environment_entries()) {
    const auto equals = entry.find('=');
    env[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
  }
  std::error_code ec;
  Json line = {{"pid", tavirel::platform::current_process_id()}, {"cwd", fs::current_path(ec).string()}, {"env", env}};
  std::ofstream(folder / "starts.jsonl", std::ios::app) << line.dump() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = tavirel::platform::self_executable().parent_path();
  if (argc > 1 && std::string(argv[1]) == GRANDCHILD_ARGUMENT) be_grandchild(folder);
  const Json config = read_config(folder);
  if (config.value("record", false)) record_start(folder);
  if (config.value("ignore_sigterm", false)) {
    std::signal(SIGTERM, SIG_IGN);
    std::ofstream(folder / "sigterm_ignored") << "1";
  }
  if (config.contains("status")) std::ofstream(folder / "tavirel_status.json") << config["status"].dump();
  if (config.value("grandchild", false)) start_grandchild(folder, config.value("grandchild_setsid", false));

  httplib::Server server;
  std::thread serving;
  if (config.contains("serve")) {
    const Json serve = config["serve"];
    const int status = serve.value("status", 200);
    const std::string header = serve.value("server", "");
    server.Get("/", [=](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      if (!header.empty()) response.set_header("Server", header);
      response.set_content("<html>fake product</html>", "text/html");
    });
    const int port = serve.value("port", 0);
    const int delay = serve.value("delay_ms", 0);
    serving = std::thread([&server, port, delay] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      server.listen("127.0.0.1", port);
    });
    serving.detach();
  }

  const int run_ms = config.value("run_ms", -1);
  if (run_ms < 0) {
    for (std::error_code error; fs::exists(folder, error) || error;)
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    std::_Exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(run_ms));
  std::_Exit(config.value("exit_code", 0));
}
