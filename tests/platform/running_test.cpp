// Processes we did not start: finding them by the folder their program lies in,
// and taking them under a Process handle by their id. The processes are copies
// of this test program, started in a child mode of process_test.cpp (which must
// stay the last source of the program), some from a folder of their own.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "platform/process_checks.h"
#include "support/temp_dir.h"

namespace tavirel::platform {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// A child of the mode `mode` (see process_test.cpp), reporting to `out`.
SpawnOptions child_options(const fs::path& program, std::string_view mode, const fs::path& out,
                           std::string_view exit_status = "0") {
  std::vector<std::string> environment = environment_entries();
  set_environment_entry(environment, "TAVIREL_PROCESS_TEST_CHILD", mode);
  set_environment_entry(environment, "TAVIREL_PROCESS_TEST_OUT", path_to_utf8(out));
  set_environment_entry(environment, "TAVIREL_PROCESS_TEST_EXIT", exit_status);
  return {.argv = {path_to_utf8(program)}, .environment = environment};
}

// This test program copied to `file` (its folders made), as a product's program.
fs::path copy_of_self(const fs::path& file) {
  fs::create_directories(file.parent_path());
  fs::copy_file(self_executable(), file);
  return file;
}

fs::path program_name(std::string_view stem) {
#ifdef _WIN32
  return path_from_utf8(std::string(stem) + ".exe");
#else
  return path_from_utf8(stem);
#endif
}

bool lists(const std::vector<RunningProgram>& programs, std::int64_t pid) {
  return std::any_of(programs.begin(), programs.end(), [&](const RunningProgram& p) { return p.pid == pid; });
}

// Waits, up to 20 seconds (Wine starts processes slowly), for `pid` to show
// among the programs running from `folder`.
bool shows_within(const fs::path& folder, std::int64_t pid) {
  for (int i = 0; i < 400; ++i) {
    if (lists(programs_running_from(folder), pid)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool appears(const fs::path& file) {
  for (int i = 0; i < 400; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The id a child's report names under `key`.
std::int64_t reported_pid(const fs::path& report, std::string_view key) {
  std::ifstream in(report);
  const std::string prefix = std::string(key) + "=";
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) return std::stoll(line.substr(prefix.size()));
  return -1;
}

using test_checks::ends_within;
using test_checks::is_alive;

// A process that is not our child: the grandchild an "orphan-maker" child leaves
// behind when it ends (adopted elsewhere on POSIX). Sleeps for a minute.
std::int64_t start_stranger(const TempDir& temp) {
  Process parent = spawn_process(child_options(self_executable(), "orphan-maker", temp / "orphan.txt"));
  EXPECT_TRUE(parent.wait(20s).has_value());
  EXPECT_TRUE(appears(temp / "orphan.txt"));
  return reported_pid(temp / "orphan.txt", "grandchild");
}

// ---- programs_running_from ------------------------------------------------------------------

TEST(RunningPrograms, FoundByTheFolderTheirProgramLiesIn) {
  TempDir temp;
  const fs::path product = temp / "브리스코 퀼";
  const fs::path program = copy_of_self(product / "1.2.0" / "bin" / program_name("quill"));
  Process child = spawn_process(child_options(program, "sleep", temp / "unused.txt"));

  ASSERT_TRUE(shows_within(product, child.pid())) << "started from " << program;
  const std::vector<RunningProgram> found = programs_running_from(product / "1.2.0");
  const auto it = std::find_if(found.begin(), found.end(), [&](const auto& p) { return p.pid == child.pid(); });
  ASSERT_NE(it, found.end()) << "at any depth below the folder";
  EXPECT_TRUE(fs::equivalent(it->program, program)) << it->program;
  // Started a moment ago (POSIX counts whole seconds from the boot time).
  const double now = static_cast<double>(std::time(nullptr));
  EXPECT_GE(it->started, now - 30) << "when it started";
  EXPECT_LE(it->started, now + 1);
  EXPECT_EQ(found.size(), 1u) << "nothing else runs from a fresh folder";
  // Paths compare resolved: a folder named with "." and ".." is the same folder.
  EXPECT_TRUE(lists(programs_running_from(product / "1.2.0" / ".." / "." / "1.2.0"), child.pid()));
#ifdef _WIN32
  std::wstring upper = product.native();
  ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  EXPECT_TRUE(lists(programs_running_from(fs::path(upper)), child.pid())) << "file names ignore case here";
#endif

  // A folder whose name only begins like the program's, one below the program,
  // the program file itself and a missing folder hold nothing that runs.
  fs::create_directories(temp / "브리스코 퀼 2");
  for (const fs::path& other : {temp / "브리스코 퀼 2", product / "1.2.0" / "bin" / "sub", program,
                                temp / "missing"})
    EXPECT_FALSE(lists(programs_running_from(other), child.pid())) << other;

  // Our own program lies in its build folder, yet we are never listed.
  const std::vector<RunningProgram> ours = programs_running_from(self_executable().parent_path());
  EXPECT_FALSE(lists(ours, current_process_id()));

  EXPECT_FALSE(child.kill());
  EXPECT_TRUE(child.wait(20s).has_value());
  EXPECT_FALSE(lists(programs_running_from(product), child.pid())) << "an ended process runs no program";
}

#ifndef _WIN32
// A program file deleted, or replaced by an update, since its process started is
// no longer what runs from the folder.
TEST(RunningPrograms, AProcessWhoseProgramWasDeletedOrReplacedDoesNotCount) {
  TempDir temp;
  const fs::path product = temp / "product";
  const fs::path deleted = copy_of_self(product / "deleted" / "program");
  const fs::path replaced = copy_of_self(product / "replaced" / "program");
  Process first = spawn_process(child_options(deleted, "sleep", temp / "unused.txt"));
  Process second = spawn_process(child_options(replaced, "sleep", temp / "unused.txt"));
  ASSERT_TRUE(shows_within(product, first.pid()));
  ASSERT_TRUE(shows_within(product, second.pid()));

  fs::remove(deleted);
  const fs::path update = copy_of_self(product / "replaced" / "program.new");
  fs::rename(update, replaced);
  const std::vector<RunningProgram> found = programs_running_from(product);
  EXPECT_FALSE(lists(found, first.pid())) << "its program was deleted";
  EXPECT_FALSE(lists(found, second.pid())) << "its program was replaced";

  // The update started from the same path is found again.
  Process third = spawn_process(child_options(replaced, "sleep", temp / "unused.txt"));
  EXPECT_TRUE(shows_within(product, third.pid()));
  for (Process* process : {&first, &second, &third}) process->kill();
}
#endif

// ---- attach_process ---------------------------------------------------------------------------

TEST(Attach, PollsWaitsAndTerminatesAProcessItDidNotStart) {
  TempDir temp;
  const std::int64_t stranger = start_stranger(temp);
  ASSERT_TRUE(is_alive(stranger));
  {
    std::error_code error;
    Process dropped = attach_process(stranger, error);
    ASSERT_FALSE(error) << error_text(error);
    ASSERT_TRUE(dropped);
  }
  EXPECT_TRUE(is_alive(stranger)) << "a handle destroyed leaves its process running";

  Process process = attach_process(stranger);
  EXPECT_EQ(process.pid(), stranger);
  EXPECT_EQ(process.poll(), std::nullopt);
  EXPECT_EQ(process.wait(200ms), std::nullopt);
  EXPECT_FALSE(process.terminate());
  const std::optional<ExitStatus> status = process.wait(20s);
  ASSERT_TRUE(status.has_value()) << "the end is seen";
#ifdef _WIN32
  EXPECT_EQ(status, 1) << "the real status: TerminateProcess ends it with 1";
#else
  EXPECT_EQ(status, 0) << "a process that is not our child has no status for us";
#endif
  EXPECT_FALSE(is_alive(stranger));
  EXPECT_EQ(process.poll(), status) << "the end is kept";
  EXPECT_FALSE(process.kill()) << "an ended process is no error";
  EXPECT_FALSE(process.kill_tree());
}

// A child of ours taken by its id is reaped with its real status.
TEST(Attach, AChildOfOursReportsItsRealStatus) {
  TempDir temp;
  Process child = spawn_process(child_options(self_executable(), "exit-soon", temp / "unused.txt", "3"));
  Process attached = attach_process(child.pid());
  EXPECT_EQ(attached.wait(20s), 3);
}

TEST(Attach, KillTreeEndsWhatTheProcessStarted) {
  TempDir temp;
  Process child = spawn_process(child_options(self_executable(), "grandparent", temp / "tree.txt"));
  ASSERT_TRUE(appears(temp / "tree.txt"));
  const std::int64_t grandchild = reported_pid(temp / "tree.txt", "grandchild");
  ASSERT_TRUE(is_alive(grandchild));

  Process attached = attach_process(child.pid());
  EXPECT_FALSE(attached.kill_tree());
  EXPECT_TRUE(attached.wait(20s).has_value());
  EXPECT_TRUE(ends_within(grandchild, 10s)) << "grandchild " << grandchild << " still runs";
  EXPECT_TRUE(child.wait(20s).has_value());
}

TEST(Attach, AnIdThatNamesNoRunningProcessIsAnError) {
  TempDir temp;
  Process ended = spawn_process(child_options(self_executable(), "report", temp / "report.txt", "4"));
  ASSERT_TRUE(appears(temp / "report.txt"));
  // Ended but not yet reaped (POSIX: a zombie; Windows: our handle keeps it).
  while (is_alive(ended.pid())) std::this_thread::sleep_for(10ms);
  const struct {
    std::int64_t pid;
    std::errc expected;
  } cases[] = {
      {ended.pid(), std::errc::no_such_process},
      {0, std::errc::invalid_argument},
      {-1, std::errc::invalid_argument},
      {std::int64_t{1} << 40, std::errc::invalid_argument},
  };
  for (const auto& c : cases) {
    std::error_code error;
    Process process = attach_process(c.pid, error);
    EXPECT_EQ(error, std::make_error_code(c.expected)) << c.pid << ": " << error_text(error);
    EXPECT_FALSE(process) << c.pid;
  }
  EXPECT_EQ(ended.wait(20s), 4) << "the attempt took nothing from the child's own handle";
  EXPECT_THROW(attach_process(ended.pid()), std::system_error) << "gone once reaped";
}

}  // namespace
}  // namespace tavirel::platform
