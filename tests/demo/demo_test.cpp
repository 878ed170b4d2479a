// The demo as a newcomer meets it: the main command (scripts/run-launcher.sh)
// run from this build without a display, and the demo's releases installed and
// started by the launcher's core. Everything runs as real processes: the script,
// the release server on loopback, Xvfb and the launcher's window, tavirelctl and
// the sample products.
#include <gtest/gtest.h>
#include <httplib.h>
#include <png.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path SCRIPT = fs::path(SOURCE_DIR) / "scripts" / "run-launcher.sh";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The status starts at -1, so an outcome whose child never ran cannot pass for exit status 0.
struct Outcome {
  int status = -1;
  std::string output;
};

// Empty lines are skipped, so blank lines at the end do not hide the last text: "a\nb\n\n" gives
// "b".
std::string last_line(const std::string& text) {
  std::istringstream lines(text);
  std::string line, last;
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  return last;
}

struct Image {
  int width = 0;
  int height = 0;
  std::size_t colours = 0;  // distinct colours: a drawn window has many, a blank one a few
};

std::optional<Image> read_png(const fs::path& file) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!in) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // With no error handler passed above, libpng reports a read error by jumping back to this
  // setjmp, which then returns non-zero. A failed set-up takes the same branch, as the destroy
  // call accepts a null png or info.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_init_io(png, in.get());
  png_read_info(png, info);
  // 16-bit samples are cut to 8 bits and palette indexes become RGB, so the loop below can take
  // one byte per channel. png_read_update_info has to follow, or the row size and channel count
  // would still describe the stored format.
  png_set_strip_16(png);
  png_set_palette_to_rgb(png);
  png_read_update_info(png, info);
  Image image{static_cast<int>(png_get_image_width(png, info)), static_cast<int>(png_get_image_height(png, info))};
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  const std::size_t channels = png_get_channels(png, info);
  std::vector<unsigned char> row(row_bytes);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < image.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (std::size_t x = 0; x + channels <= row_bytes; x += channels) {
      // Grey images have one or two channels, so their single grey byte stands for all three
      // colours: grey 0x80 counts as 0x808080, while RGB 0x12, 0x34, 0x56 counts as 0x123456.
      // Alpha is left out of the count.
      const std::size_t green = channels >= 3 ? x + 1 : x;
      const std::size_t blue = channels >= 3 ? x + 2 : x;
      colours.insert(static_cast<std::uint32_t>(row[x] << 16 | row[green] << 8 | row[blue]));
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  image.colours = colours.size();
  return image;
}

class MainCommand : public ::testing::Test {
 protected:
  // The main command's headless path on this build: no display, nothing
  // installed or built, the data folder and screenshot in this test's folder.
  Outcome run(std::vector<std::string> extra, std::vector<std::pair<std::string, std::string>> env = {}) {
    std::vector<std::string> argv = {"/bin/bash", SCRIPT.string(), "--build", BUILD_DIR, "--no-build",
                                     "--home", home().string(), "--screenshot", shot().string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const fs::path log = dir_ / "run.log";
    Outcome outcome;
    // Both display variables are removed, since the tests may themselves run on a desktop and the
    // script would then find a display.
    outcome.status = run_child({.argv = argv, .env = std::move(env), .unset_env = {"DISPLAY", "WAYLAND_DISPLAY"},
                                .output_file = log});
    // Read at once, because the next run in the same test is given the same log file.
    outcome.output = read_file(log);
    return outcome;
  }
  fs::path home() const { return dir_ / "home"; }
  // No test creates the shots folder, so the command that saves the picture has to.
  fs::path shot() const { return dir_ / "shots" / "launcher.png"; }

  TempDir dir_;
};

TEST_F(MainCommand, WithoutADisplaySavesTheDrawnWindowAndRunsAgainOnTheSameFolder) {
  // The window opens at the size this data folder remembers.
  write_file(home() / "ui_settings.json", R"({"geometry": "1100x700+0+0"})");
  // A proxy in the environment must not see the demo's requests.
  httplib::Server proxy;
  // Atomic because the handler counts on the proxy's own threads. It then lets the request go on
  // to normal routing, so a stray request is counted whatever answer it gets.
  std::atomic<int> proxied{0};
  proxy.set_pre_routing_handler([&proxied](const httplib::Request&, httplib::Response&) {
    ++proxied;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The port is bound before the thread starts, so its number is known for the proxy URL;
  // listen_after_bind then blocks until stop is called.
  const int proxy_port = proxy.bind_to_any_port("127.0.0.1");
  std::thread proxying([&proxy] { proxy.listen_after_bind(); });
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy_port);
  // Both spellings are set, as programs differ in which one they read.
  const Outcome first = run({"--port", "0"}, {{"http_proxy", proxy_url}, {"HTTP_PROXY", proxy_url}});
  // Stopped and joined before the first ASSERT: a failing ASSERT returns from the test, and
  // destroying a thread that is still joinable ends the whole test program.
  proxy.stop();
  proxying.join();
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(proxied.load(), 0) << "the demo's requests went through the proxy";
  EXPECT_EQ(last_line(first.output), shot().string()) << first.output;
  EXPECT_TRUE(std::regex_search(first.output, std::regex("demo release server: http://127\\.0\\.0\\.1:[0-9]+ ")))
      << first.output;
  const auto image = read_png(shot());
  ASSERT_TRUE(image) << "no readable PNG at " << shot();
  // Width and height come from the geometry "1100x700+0+0" written above, so a match shows that
  // the window used the settings in this data folder.
  EXPECT_EQ(image->width, 1100);
  EXPECT_EQ(image->height, 700);
  EXPECT_GT(image->colours, 200u) << "the window looks blank";
  const std::string cache = read_file(home() / "manifest_cache.json");
  EXPECT_TRUE(contains(cache, "Brisko Relay")) << "the launcher did not get the demo's manifest";

  // Again on the folder the first run left, with the port it asks for taken.
  httplib::Server blocker;
  // Held until the test ends but never served: the port only has to be busy when the script asks
  // for it. A failed bind gives a negative number, which the next line catches.
  const int taken = blocker.bind_to_any_port("127.0.0.1");
  ASSERT_GT(taken, 0);
  // Without this, the second read_png could pass on the picture the first run left.
  fs::remove(shot());
  const Outcome second = run({"--port", std::to_string(taken)});
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_TRUE(contains(second.output, "port " + std::to_string(taken) + " is taken")) << second.output;
  std::smatch address;
  // Group 1 is the port of the first address printed, which must differ from the one taken.
  ASSERT_TRUE(std::regex_search(second.output, address, std::regex("http://127\\.0\\.0\\.1:([0-9]+)"))) << second.output;
  EXPECT_NE(address[1].str(), std::to_string(taken));
  const auto again = read_png(shot());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->width, 1100);
  EXPECT_EQ(again->height, 700);
  // With exceptions turned off, broken JSON parses to a discarded value that is not an object, so
  // a damaged file fails the expectation instead of throwing.
  EXPECT_TRUE(Json::parse(read_file(home() / "ui_settings.json"), nullptr, false).is_object());
  EXPECT_TRUE(Json::parse(read_file(home() / "manifest_cache.json"), nullptr, false).is_object());
}

TEST_F(MainCommand, WithoutADisplayOrXvfbNamesThePackageToInstall) {
  // A PATH that holds no Xvfb (and nothing else either).
  fs::create_directories(dir_ / "empty-bin");
  // The script still starts with this PATH because run names /bin/bash by its full path.
  const Outcome refused = run({}, {{"PATH", (dir_ / "empty-bin").string()}});
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_TRUE(contains(refused.output, "Xvfb is not installed")) << refused.output;
  EXPECT_TRUE(contains(refused.output, "apt-get install xvfb")) << refused.output;
  EXPECT_FALSE(fs::exists(home())) << "nothing is started or made before the check";
}

// Waits up to `limit` for `file` to hold a match of `pattern`; the first group.
std::string wait_for_match(const fs::path& file, const std::regex& pattern, std::chrono::seconds limit) {
  // The steady clock keeps the limit right when the system time is changed during the wait.
  const auto until = std::chrono::steady_clock::now() + limit;
  std::smatch match;
  // The file is read at least once, even with a limit of zero, and then about every 100 ms.
  do {
    const std::string text = read_file(file);
    // The match points into the text, so the group is copied out before the text goes out of
    // scope.
    if (std::regex_search(text, match, pattern)) return match[1].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  // An empty string means that the time ran out; callers assert on it and print the log.
  return {};
}

TEST_F(MainCommand, WithADisplayEndingTheWindowStopsTheServerAndTheSampleProducts) {
  // A display of our own; when it goes, the window goes with it, as when closed.
  auto xvfb = std::make_unique<Child>(ChildOptions{
      .argv = {"/bin/sh", "-c", "exec Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp"},
      .output_file = dir_ / "xvfb.log"});
  // With -displayfd 1, Xvfb picks a free display and writes its number to standard output, here
  // the log. The pattern asks for the line end too, so a half-written "1" of "12" is not taken for
  // the display.
  const std::string display = wait_for_match(dir_ / "xvfb.log", std::regex("(?:^|\\n)([0-9]+)\\n"),
                                             std::chrono::seconds(10));
  ASSERT_FALSE(display.empty()) << read_file(dir_ / "xvfb.log");

  const std::vector<std::string> argv = {"/bin/bash", SCRIPT.string(), "--build", BUILD_DIR, "--no-build",
                                         "--home", home().string(), "--port", "0"};
  Child script({.argv = argv, .env = {{"DISPLAY", ":" + display}}, .output_file = dir_ / "run.log"});
  // With port 0 the server's address is known only from the script's output. Group 1 is the whole
  // URL, which the install step and the last check both use.
  const std::string url =
      wait_for_match(dir_ / "run.log", std::regex("demo release server: (http://127\\.0\\.0\\.1:[0-9]+)"),
                     std::chrono::seconds(30));
  ASSERT_FALSE(url.empty()) << read_file(dir_ / "run.log");

  // A sample product installed into the demo's folder and running from it.
  const int installed = run_child({.argv = {TAVIRELCTL, "install", "quill"},
                                   .env = {{"TAVIREL_SERVER", url}, {"TAVIREL_HOME", home().string()}},
                                   .output_file = dir_ / "install.log"});
  ASSERT_EQ(installed, 0) << read_file(dir_ / "install.log");
  fs::path program;
  // The whole product folder is searched, so this test does not depend on the version folder's
  // name.
  for (const auto& entry : fs::recursive_directory_iterator(home() / "apps" / "quill"))
    if (entry.path().filename() == "QuillRunner") program = entry.path();
  ASSERT_FALSE(program.empty());
  // The folder is handed over as $0, the first argument after the -c text, so spaces in it need no
  // quoting. Through exec the product replaces the shell, and the wait below gets the product's
  // own status.
  Child quill({.argv = {"/bin/sh", "-c", "cd \"$0\" && exec ./QuillRunner", program.parent_path().string()}});

  // The shell became Xvfb through exec, so ending this child ends the display itself and not just
  // a shell around it.
  xvfb.reset();  // kills the display
  EXPECT_NE(script.wait(), 0) << "the window did not end: " << read_file(dir_ / "run.log");
  // Checked before waiting for quill, which would otherwise run on for ever.
  ASSERT_TRUE(contains(read_file(dir_ / "run.log"), "stopping the sample products")) << read_file(dir_ / "run.log");
  // Nothing in this test tells quill to stop, so its end has to come from the script's clean-up.
  EXPECT_EQ(quill.wait(), 0) << "quill was not asked to stop politely";
  const std::string port = url.substr(url.rfind(':') + 1);
  httplib::Client client("127.0.0.1", std::stoi(port));
  client.set_connection_timeout(2);
  // The result is false only when no response arrived; an answer with an error status would still
  // count as a running server.
  EXPECT_FALSE(client.Post("/v1/releases/manifest", "{}", "application/json")) << "the server still answers";
}

// The demo's releases through the launcher's core: each sample does what the
// demo's guide promises.
class DemoReleases : public ::testing::Test {
 protected:
  // Shared by ctl and the launches started directly, so that they all work on one installation,
  // kept in this test's folder.
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"TAVIREL_SERVER", "http://127.0.0.1:" + std::to_string(server_.port())},
            {"TAVIREL_HOME", (dir_ / "home").string()},
            {"PROGRAMDATA", (dir_ / "programdata").string()}};
  }
  Outcome ctl(const std::vector<std::string>& args, const std::string& log_name = "ctl.log") const {
    std::vector<std::string> argv = {TAVIRELCTL};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome outcome;
    outcome.status = run_child({.argv = argv, .env = env(), .output_file = dir_ / log_name});
    outcome.output = read_file(dir_ / log_name);
    return outcome;
  }
  fs::path product(const std::string& code, const std::string& version) const {
    return dir_ / "home" / "apps" / code / version;
  }
  // Runs after a failed ASSERT too, while the test's folder still exists. A negative number makes
  // kill address the whole process group: 4321 becomes -4321, which also reaches processes the
  // product started in its group.
  void TearDown() override {
    // Products keep running after tavirelctl ends; each leads a process group.
    for (int pid : started_) ::kill(-pid, SIGKILL);
  }

  TempDir dir_;
  // Declared after dir_, where its log lies: members are built in this order and destroyed in
  // reverse, so the server goes before the folder.
  ServerProcess server_{{RELEASE_SERVER, "--root", (fs::path(BUILD_DIR) / "demo" / "releases").string()},
                        dir_ / "server.log"};
  std::vector<int> started_;
};

TEST_F(DemoReleases, InstallAndBehaveAsTheGuideSays) {
  const Outcome installed = ctl({"install", "quill", "parlor", "reelsmith", "loom", "sidekick", "relay"});
  ASSERT_EQ(installed.status, 0) << installed.output;
  EXPECT_EQ(fs::status(product("reelsmith", "0.9.2") / "windows" / "ffmpeg" / "bin" / "ffmpeg").permissions() &
                fs::perms::owner_exec,
            fs::perms::owner_exec)
      << "the shared ffmpeg is placed where the video maker runs it";
  EXPECT_TRUE(fs::exists(product("loom", "1.4.0") / "ms-playwright" / "chromium-1134" / "INSTALLATION_COMPLETE"));
  EXPECT_TRUE(fs::exists(dir_ / "home" / "apps" / "sidekick" / "extension" / "manifest.json"));

  // Started side by side, as a user clicks through the cards; each launch
  // waits out the launcher's 12-second start window.
  const std::vector<std::string> codes = {"quill", "loom", "parlor", "parlor", "relay"};
  std::vector<std::unique_ptr<Child>> launches;
  // All launches start before the first wait, so five start windows pass in about 12 seconds and
  // not 5 x 12 = 60. Logs are numbered by position because parlor appears twice: its copies write
  // launch2.log and launch3.log.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    std::vector<std::string> argv = {TAVIRELCTL, "launch", codes[i]};
    launches.push_back(std::make_unique<Child>(ChildOptions{
        .argv = argv, .env = env(), .output_file = dir_ / ("launch" + std::to_string(i) + ".log")}));
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int status = launches[i]->wait();
    const std::string output = read_file(dir_ / ("launch" + std::to_string(i) + ".log"));
    std::smatch pid;
    // Noted before the status is checked, and the checks in this loop do not end the test, so
    // TearDown learns the pid of each launch that printed one.
    if (std::regex_search(output, pid, std::regex("pid ([0-9]+)"))) started_.push_back(std::stoi(pid[1]));
    if (codes[i] == "relay") {
      // Relay is meant to fail: 1 is tavirelctl's own status, while the 3 in its message is the
      // code reported for the product.
      EXPECT_EQ(status, 1) << output;
      EXPECT_TRUE(contains(output, "코드 3")) << output;
    } else {
      EXPECT_EQ(status, 0) << codes[i] << ": " << output;
    }
  }

  const Outcome report = ctl({"report", "--json"});
  ASSERT_EQ(report.status, 0) << report.output;
  std::map<std::string, Json> today;
  // Kept in a named variable, because before C++23 a loop over a member of the temporary parse
  // result would read a value already destroyed.
  const Json reported = Json::parse(report.output);
  for (const Json& entry : reported["products"])
    if (entry.contains("today") && entry["today"].is_object()) today[entry["product"].get<std::string>()] = entry["today"];
  // Asserted before the look-ups below: the map's [] would add a null entry for a missing product,
  // and value() throws on null.
  for (const char* code : {"quill", "loom", "parlor"}) ASSERT_TRUE(today.contains(code)) << code << report.output;
  // A missing counter reads as 0 and fails the comparison. The bounds are minimums, since the
  // products keep working while the report is made.
  EXPECT_GE(today["quill"].value("done", 0), 2) << report.output;
  EXPECT_GE(today["loom"].value("ok", 0), 1) << report.output;
  EXPECT_GE(today["parlor"].value("done", 0), 2) << report.output;
  // Both parlor copies write to this one log in the version folder, so it must name both accounts.
  const std::string parlor_log = read_file(product("parlor", "2.4.1") / "parlor.log");
  EXPECT_TRUE(contains(parlor_log, "cafe_writer01") && contains(parlor_log, "cafe_writer02"))
      << "two copies run with two accounts:\n" << parlor_log;

  // The 40 rows must reach back past the other products' events to relay's first start, or the
  // count of starts below comes out short.
  const Outcome history = ctl({"history", "40", "--json"});
  int relay_starts = 0;
  bool relay_error = false;
  const Json rows = Json::parse(history.output)["rows"];
  for (const Json& row : rows) {
    if (row["product"] != "relay") continue;
    // The comparison adds 1 for a start and 0 for any other event, so the first start and three
    // restarts give 4.
    relay_starts += row["event"] == "start";
    // Once found, the error stays noted whatever rows follow. The detail is compared as a whole,
    // so a reworded or translated message fails here.
    relay_error = relay_error || (row["event"] == "error" && row["detail"] == "시작 직후 종료 (코드 3)");
  }
  EXPECT_EQ(relay_starts, 4) << "three silent restarts after the first start";
  EXPECT_TRUE(relay_error) << history.output;
}

}  // namespace
}  // namespace tavirel::test
