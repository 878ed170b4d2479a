// The program entry, run as a real process. These tests need an X display
// (the suite runs under xvfb-run).
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel {
namespace {

namespace fs = std::filesystem;
using test::read_file;

class EntryTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  std::string program_data = platform::path_to_utf8(temp / "ProgramData");

  int run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env,
          std::vector<std::string> unset = {}) {
    args.insert(args.begin(), TAVIREL_EXE);
    env.emplace_back("PROGRAMDATA", program_data);
    env.emplace_back("TAVIREL_HOME", platform::path_to_utf8(temp / "home"));
    return test::run_child({.argv = args, .env = env, .unset_env = unset, .output_file = temp / "output.txt"});
  }
};

TEST_F(EntryTest, SmokeTestWritesExactlyTkOk) {
  if (!platform::get_env_nonempty("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const fs::path result = temp / "결과" / "smoke.txt";
  fs::create_directories(result.parent_path());
  test::write_file(result, "an earlier, longer content");
  EXPECT_EQ(run({"a", "b", "--smoke-test", "d", "e"}, {{"TAVIREL_SMOKE_RESULT", platform::path_to_utf8(result)}}),
            0)
      << read_file(temp / "output.txt");
  EXPECT_EQ(read_file(result), "TK_OK\n");
  // The toolkit's scripts were prepared in the machine-wide cache on the way.
  const fs::path cache = temp / "ProgramData" / "TavirelRuntime";
  ASSERT_TRUE(fs::is_directory(cache));
  const fs::path folder = fs::directory_iterator(cache)->path();
  EXPECT_EQ(folder.filename().string().rfind("TclTk-8.6.", 0), 0u);
  EXPECT_TRUE(fs::is_regular_file(folder / "tcl8.6" / "init.tcl"));
  EXPECT_EQ(read_file(folder / ".complete"), "Tcl/Tk " + folder.filename().string().substr(6) + "\n");
  EXPECT_FALSE(fs::exists(temp / "home")) << "the release check touches no user data";
}

TEST_F(EntryTest, SmokeTestWithoutResultFileStillSucceeds) {
  if (!platform::get_env_nonempty("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  EXPECT_EQ(run({"--smoke-test"}, {{"TAVIREL_SMOKE_RESULT", ""}}), 0) << read_file(temp / "output.txt");
  EXPECT_EQ(run({"--smoke-test"}, {}, {"TAVIREL_SMOKE_RESULT"}), 0) << read_file(temp / "output.txt");
}

TEST_F(EntryTest, FailuresEndWithNonZeroStatusAndNoResult) {
#ifdef _WIN32
  // An X display that is not there is how the interface is made to fail; under
  // Wine the display belongs to Wine itself, and the program opens its window.
  GTEST_SKIP() << "Windows has no display to take away from the program";
#endif
  const fs::path result = temp / "smoke.txt";
  // No X server to build a window on: a display named by a socket path in a
  // folder that does not exist (a display number might be another's server).
  const std::string no_display = platform::path_to_utf8(temp / "no-display" / "x") + ":0";
  EXPECT_NE(run({"--smoke-test"}, {{"DISPLAY", no_display}, {"TAVIREL_SMOKE_RESULT", platform::path_to_utf8(result)}}), 0);
  EXPECT_FALSE(fs::exists(result));
  EXPECT_NE(read_file(temp / "output.txt").find("smoke test failed"), std::string::npos) << read_file(temp / "output.txt");
  // The same without the switch: the interface cannot start either, and says
  // so in a status and a report rather than ending with an abort.
  EXPECT_EQ(run({"--SMOKE-TEST"}, {{"DISPLAY", no_display}, {"TAVIREL_SMOKE_RESULT", platform::path_to_utf8(result)}}), 1);
  EXPECT_FALSE(fs::exists(result)) << "capitals do not select the release check";
  const std::string report = read_file(temp / "output.txt");
  EXPECT_NE(report.find("Tavirel를 시작하지 못했습니다."), std::string::npos) << report;
  EXPECT_NE(report.find("couldn't connect to display"), std::string::npos) << report;
  const std::string log = read_file(temp / "home" / "logs" / "launcher.log");
  EXPECT_NE(log.find("] process"), std::string::npos) << log;
  EXPECT_NE(report.find(platform::path_to_utf8(temp / "home" / "logs" / "launcher.log")), std::string::npos) << report;

  if (!platform::get_env_nonempty("DISPLAY")) GTEST_SKIP() << "the unwritable result needs an X display";
  EXPECT_NE(run({"--smoke-test"}, {{"TAVIREL_SMOKE_RESULT", platform::path_to_utf8(temp / "missing" / "r.txt")}}), 0);
}

}  // namespace
}  // namespace tavirel
