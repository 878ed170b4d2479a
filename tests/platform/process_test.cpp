// Child processes, the shell seam and the code page, run natively and, for the
// Windows side, under Wine. The children are this test program itself, started
// again in a child mode chosen by TAVIREL_PROCESS_TEST_CHILD before any test runs.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
// Only for what the tests check from outside: console handles, handle
// inheritance, another process's state, the registry.
#include <windows.h>
#include <shellapi.h>
#else
#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "platform/process_checks.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel::platform {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;
using test::TempDir;

constexpr const char* CHILD_MODE = "TAVIREL_PROCESS_TEST_CHILD";
constexpr const char* CHILD_OUT = "TAVIREL_PROCESS_TEST_OUT";
constexpr const char* CHILD_EXIT = "TAVIREL_PROCESS_TEST_EXIT";

constexpr const char* CONSOLE_RESULT = "설치를 마쳤습니다: 쿼일 1.2.0";
constexpr const char* CONSOLE_ERROR = "서버에 연결하지 못했습니다. 잠시 후 다시 시도해 주세요.";

// ---- The child side ---------------------------------------------------------------

// The child's arguments after the program, as the system hands them over.
std::vector<std::string> own_arguments() {
  std::vector<std::string> arguments;
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 1; wide && i < count; ++i) arguments.push_back(path_to_utf8(fs::path(wide[i])));
  ::LocalFree(wide);
#else
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string item;
  for (bool first = true; std::getline(in, item, '\0'); first = false)
    if (!first) arguments.push_back(item);
#endif
  return arguments;
}

// Writes key=value lines, whole or not at all (the parent may be watching).
void write_report(const std::vector<std::pair<std::string, std::string>>& lines) {
  const fs::path out = path_from_utf8(get_env(CHILD_OUT).value_or("child-report.txt"));
  const fs::path partial = fs::path(out).concat(".partial");
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    for (const auto& [key, value] : lines) file << key << '=' << value << '\n';
  }
  fs::rename(partial, out);
}

// What a child sees of its start: working folder, arguments, environment,
// standard handles and, on POSIX, its descriptors and process group.
void report_start() {
  std::vector<std::pair<std::string, std::string>> lines;
  lines.emplace_back("cwd", path_to_utf8(fs::current_path()));
  lines.emplace_back("probe", get_env("TAVIREL_PROBE").value_or("(unset)"));
  lines.emplace_back("parent_only", get_env("TAVIREL_PARENT_ONLY").value_or("(unset)"));
  for (const auto& argument : own_arguments()) lines.emplace_back("arg", argument);
#ifdef _WIN32
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  lines.emplace_back("stdout_is_device", output && ::GetFileType(output) == FILE_TYPE_CHAR ? "yes" : "no");
  // The parent names a handle of its own that was marked inheritable.
  if (auto value = get_env("TAVIREL_PARENT_HANDLE")) {
    DWORD flags = 0;
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(*value)));
    lines.emplace_back("parent_handle", ::GetHandleInformation(handle, &flags) ? "inherited" : "absent");
  }
#else
  for (int fd : {0, 1, 2}) {
    char target[256] = {};
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    lines.emplace_back("std" + std::to_string(fd), length > 0 ? std::string(target, length) : "(none)");
  }
  std::string extra;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* item = ::readdir(dir)) {
      const std::string name = item->d_name;
      if (name == "." || name == ".." || std::stoi(name) == ::dirfd(dir) || std::stoi(name) <= 2) continue;
      extra += name + " ";
    }
    ::closedir(dir);
  }
  lines.emplace_back("extra_fds", extra);
  lines.emplace_back("group_leader", ::getpgid(0) == ::getpid() ? "yes" : "no");
  lines.emplace_back("session_leader", ::getsid(0) == ::getpid() ? "yes" : "no");
#endif
  write_report(lines);
}

// Starts one more copy of this program sleeping, inside this child's tree (on
// POSIX in this child's process group), and reports its process id. With
// `then_end` this child ends at once, leaving the grandchild without its parent.
void start_grandchild(bool then_end) {
#ifdef _WIN32
  ::SetEnvironmentVariableW(L"TAVIREL_PROCESS_TEST_CHILD", L"sleep");
  Process grandchild = spawn_process({.argv = {path_to_utf8(self_executable())}});
  write_report({{"grandchild", std::to_string(grandchild.pid())}});
#else
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv(CHILD_MODE, "sleep", 1);
    const std::string self = self_executable().string();
    ::execl(self.c_str(), self.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  write_report({{"grandchild", std::to_string(pid)}});
#endif
  if (!then_end) std::this_thread::sleep_for(60s);
}

#ifndef _WIN32
// A chain of descendants, each in a session (and so a process group) of its own,
// as daemons leave their parents: this child, its child, that one's child, and so
// on, `depth` deep. The last reports the ids of all of them below this child.
void start_chain(int depth) {
  std::string ids;
  for (int level = 0; level < depth; ++level) {
    const pid_t pid = ::fork();
    if (pid != 0) break;  // this level sleeps; its new child goes on
    ::setsid();
    ids += std::to_string(::getpid()) + " ";
    if (level == depth - 1) write_report({{"chain", ids}});
  }
  std::this_thread::sleep_for(60s);
}
#endif

int run_child(std::string_view mode) {
  const int exit_status = std::atoi(get_env(CHILD_EXIT).value_or("0").c_str());
  if (mode == "report") report_start();
  if (mode == "print") {
    std::fputs("to output\n", stdout);
    std::fflush(stdout);  // before the unbuffered error stream, in that order
    std::fputs("to errors\n", stderr);
  }
  if (mode == "console") {
    // As tavirelctl prints: a result line, then an error, then a failed exit.
    use_utf8_console();
    std::cout << CONSOLE_RESULT << '\n';
    std::cerr << CONSOLE_ERROR << '\n';
  }
  if (mode == "sleep") std::this_thread::sleep_for(60s);
  if (mode == "exit-soon") std::this_thread::sleep_for(400ms);
  if (mode == "grandparent") start_grandchild(false);
  if (mode == "orphan-maker") start_grandchild(true);
#ifndef _WIN32
  if (mode == "chain") start_chain(3);
  if (mode == "ignore-term") {
    ::signal(SIGTERM, SIG_IGN);
    write_report({{"ready", "yes"}});
    std::this_thread::sleep_for(60s);
  }
#endif
  return exit_status;
}

// Runs before the tests when this program was started as a child.
[[maybe_unused]] const bool child_mode_done = [] {
  if (const char* mode = std::getenv(CHILD_MODE)) std::exit(run_child(mode));
  return false;
}();

// ---- The parent side ----------------------------------------------------------------

std::string self_path() { return path_to_utf8(self_executable()); }

// This program's environment with the child mode set, for a block of our own.
std::vector<std::string> child_environment(std::string_view mode, const fs::path& out) {
  std::vector<std::string> entries = environment_entries();
  set_environment_entry(entries, CHILD_MODE, mode);
  set_environment_entry(entries, CHILD_OUT, path_to_utf8(out));
  return entries;
}

using Report = std::multimap<std::string, std::string>;

Report read_report(const fs::path& file) {
  Report report;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) report.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return report;
}

std::string one(const Report& report, const std::string& key) {
  const auto it = report.find(key);
  return it == report.end() ? "(missing)" : it->second;
}

std::vector<std::string> all(const Report& report, const std::string& key) {
  std::vector<std::string> values;
  for (auto [it, end] = report.equal_range(key); it != end; ++it) values.push_back(it->second);
  return values;
}

// Waits for a file a child writes, up to 20 seconds (Wine starts processes slowly).
bool appears(const fs::path& file) {
  for (int i = 0; i < 400; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

Process spawn_child(std::string_view mode, const fs::path& out, SpawnOptions options = {}) {
  if (options.argv.empty()) options.argv = {self_path()};
  if (!options.environment) options.environment = child_environment(mode, out);
  return spawn_process(options);
}

using test_checks::ends_within;
using test_checks::is_alive;

TEST(Spawn, ChildSeesItsEnvironmentWorkingFolderAndArguments) {
  TempDir temp;
  fs::create_directories(temp / "작업 폴더");
  ScopedEnv parent_only("TAVIREL_PARENT_ONLY", "from the parent");
  std::vector<std::string> environment = child_environment("report", temp / "report.txt");
  std::erase_if(environment, [](const std::string& e) { return e.starts_with("TAVIREL_PARENT_ONLY="); });
  set_environment_entry(environment, "TAVIREL_PROBE", "한글 값 = ok");
  set_environment_entry(environment, CHILD_EXIT, "3");
  // The arguments that need the quoting rule: blanks, quotes, backslashes before
  // a quote and at the end, an empty one, cmd's specials, Korean.
  const std::vector<std::string> arguments = {"plain", "two words", "say \"hi\"", "back\\\\\"slash", "trailing\\",
                                              "",      "a&b|c",     "한글 인수"};
  std::vector<std::string> argv{self_path()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  Process child = spawn_process({.argv = argv, .working_dir = temp / "작업 폴더", .environment = environment});
  ASSERT_TRUE(child);
  EXPECT_GT(child.pid(), 0);
  EXPECT_EQ(child.wait(), 3);

  const Report report = read_report(temp / "report.txt");
  EXPECT_TRUE(fs::equivalent(path_from_utf8(one(report, "cwd")), temp / "작업 폴더")) << one(report, "cwd");
  EXPECT_EQ(one(report, "probe"), "한글 값 = ok");
  EXPECT_EQ(one(report, "parent_only"), "(unset)") << "the block replaces our environment whole";
  EXPECT_EQ(all(report, "arg"), arguments);
}

TEST(Spawn, InheritsOurEnvironmentWhenGivenNone) {
  TempDir temp;
  ScopedEnv mode(CHILD_MODE, "report");
  ScopedEnv out(CHILD_OUT, path_to_utf8(temp / "report.txt"));
  ScopedEnv parent_only("TAVIREL_PARENT_ONLY", "from the parent");
  Process child = spawn_process({.argv = {self_path()}});
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(one(read_report(temp / "report.txt"), "parent_only"), "from the parent");
}

TEST(Spawn, StandardHandlesOnTheNullDeviceAndNothingElseInherited) {
  TempDir temp;
  std::vector<std::string> environment = child_environment("report", temp / "report.txt");
#ifdef _WIN32
  // An inheritable handle of ours that a careless spawn would hand down.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE event = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  set_environment_entry(environment, "TAVIREL_PARENT_HANDLE", std::to_string(reinterpret_cast<std::uintptr_t>(event)));
  Process child = spawn_process({.argv = {self_path()}, .environment = environment});
  EXPECT_EQ(child.wait(), 0);
  ::CloseHandle(event);
  const Report report = read_report(temp / "report.txt");
  EXPECT_EQ(one(report, "stdout_is_device"), "yes");
  EXPECT_EQ(one(report, "parent_handle"), "absent");
#else
  // A descriptor without close-on-exec, as a library might leave one.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  Process child = spawn_process({.argv = {self_path()}, .environment = environment});
  EXPECT_EQ(child.wait(), 0);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  const Report report = read_report(temp / "report.txt");
  for (const char* fd : {"std0", "std1", "std2"}) EXPECT_EQ(one(report, fd), "/dev/null") << fd;
  EXPECT_EQ(one(report, "extra_fds"), "");
#endif
}

TEST(Spawn, OutputAndErrorsGoToTheFilesNamed) {
  TempDir temp;
  test::write_file(temp / "출력.txt", "old text that must go\n");
  const std::vector<std::string> environment = child_environment("print", temp / "unused.txt");
  struct Case {
    fs::path output, errors;
    std::string in_output, in_errors;
  };
  const Case cases[] = {
      {temp / "출력.txt", temp / "오류.txt", "to output\n", "to errors\n"},
      {temp / "both.txt", temp / "both.txt", "to output\nto errors\n", "to output\nto errors\n"},
      {temp / "only-output.txt", {}, "to output\n", ""},
  };
  for (const Case& c : cases) {
    Process child = spawn_process({.argv = {self_path()}, .environment = environment,
                                   .output_file = c.output, .error_file = c.errors});
    EXPECT_EQ(child.wait(), 0);
    // The C runtime of Windows writes "\r\n" for "\n" to a file in text mode.
    auto text = [](const fs::path& file) {
      std::string content = test::read_file(file);
      std::erase(content, '\r');
      return content;
    };
    EXPECT_EQ(text(c.output), c.in_output) << path_to_utf8(c.output);
    if (!c.errors.empty()) {
      EXPECT_EQ(text(c.errors), c.in_errors) << path_to_utf8(c.errors);
    }
  }
}

#ifndef _WIN32
TEST(Spawn, OwnProcessGroupOrOwnSessionWhenDetached) {
  TempDir temp;
  Process child = spawn_child("report", temp / "child.txt");
  Process detached = spawn_child("report", temp / "detached.txt", {.detached = true});
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(detached.wait(), 0);
  const Report attached = read_report(temp / "child.txt");
  EXPECT_EQ(one(attached, "group_leader"), "yes");
  EXPECT_EQ(one(attached, "session_leader"), "no");
  EXPECT_EQ(one(read_report(temp / "detached.txt"), "session_leader"), "yes");
}
#endif

TEST(Spawn, FailureToStartIsReportedAtOnce) {
  TempDir temp;
  test::write_file(temp / "not-a-program.txt", "text");
#ifdef _WIN32
  const std::string missing = path_to_utf8(temp / "missing.exe");
#else
  const std::string missing = path_to_utf8(temp / "missing");
#endif
  struct Case {
    const char* what;
    SpawnOptions options;
  };
  const Case cases[] = {
      {"missing program", {.argv = {missing}}},
      {"program name not on PATH", {.argv = {"tavirel-no-such-program"}}},
      {"missing working folder", {.argv = {self_path()}, .working_dir = temp / "missing-folder"}},
#ifndef _WIN32
      {"file without execute permission", {.argv = {path_to_utf8(temp / "not-a-program.txt")}}},
#endif
      {"no program at all", {}},
  };
  for (const auto& c : cases) {
    std::error_code error;
    const Process process = spawn_process(c.options, error);
    EXPECT_TRUE(error) << c.what;
    EXPECT_FALSE(process) << c.what;
  }

  try {
    spawn_process({.argv = {missing}});
    ADD_FAILURE() << "a missing program must throw";
  } catch (const std::system_error& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    EXPECT_EQ(text.find("Unknown error"), std::string::npos) << "the system's own words: " << text;
  }
}

TEST(Wait, PollNeverWaitsAndWaitHonoursItsTimeOut) {
  TempDir temp;
  ScopedEnv status(CHILD_EXIT, "7");
  Process child = spawn_child("exit-soon", temp / "unused.txt");
  EXPECT_EQ(child.poll(), std::nullopt) << "the child sleeps 400 ms first";
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(child.wait(50ms), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms) << "a time-out waits (give or take a clock tick)";
  EXPECT_EQ(child.wait(20s), 7);
  EXPECT_EQ(child.poll(), 7) << "the status is kept";
  EXPECT_EQ(child.wait(), 7);
  EXPECT_FALSE(child.terminate()) << "ending a child that has ended is no error";
  EXPECT_FALSE(child.kill());
}

// The interface thread polls while a watcher thread waits on the same handle.
TEST(Wait, TwoThreadsSeeTheSameEnd) {
  TempDir temp;
  ScopedEnv status(CHILD_EXIT, "5");
  Process child = spawn_child("exit-soon", temp / "unused.txt");
  std::optional<ExitStatus> waited;
  std::thread watcher([&] { waited = child.wait(20s); });
  std::optional<ExitStatus> polled;
  for (int i = 0; i < 2000 && !polled; ++i) {
    polled = child.poll();
    std::this_thread::sleep_for(10ms);
  }
  watcher.join();
  EXPECT_EQ(waited, 5);
  EXPECT_EQ(polled, 5);
}

TEST(Stop, TerminateEndsTheChild) {
  TempDir temp;
  Process child = spawn_child("sleep", temp / "unused.txt");
  ASSERT_EQ(child.poll(), std::nullopt);
  EXPECT_FALSE(child.terminate());
#ifdef _WIN32
  EXPECT_EQ(child.wait(20s), 1) << "TerminateProcess ends it with status 1";
#else
  EXPECT_EQ(child.wait(20s), 128 + SIGTERM);
#endif
}

#ifndef _WIN32
TEST(Stop, KillEndsAChildThatIgnoresTermination) {
  TempDir temp;
  Process child = spawn_child("ignore-term", temp / "ready.txt");
  ASSERT_TRUE(appears(temp / "ready.txt"));
  EXPECT_FALSE(child.terminate());
  EXPECT_EQ(child.wait(300ms), std::nullopt) << "SIGTERM is ignored";
  EXPECT_FALSE(child.kill());
  EXPECT_EQ(child.wait(20s), 128 + SIGKILL);
}
#endif

TEST(Stop, KillTreeEndsTheGrandchildrenToo) {
  TempDir temp;
  Process child = spawn_child("grandparent", temp / "tree.txt");
  ASSERT_TRUE(appears(temp / "tree.txt"));
  const std::int64_t grandchild = std::stoll(one(read_report(temp / "tree.txt"), "grandchild"));
  ASSERT_TRUE(is_alive(grandchild)) << "the grandchild runs before the tree is ended";

  // Wine's taskkill has no /T (its usage lists only /f, /im and /pid): there the
  // child's job alone ends the grandchild.
  EXPECT_FALSE(child.kill_tree());
  EXPECT_TRUE(child.wait(20s).has_value());
  EXPECT_TRUE(ends_within(grandchild, 10s)) << "grandchild " << grandchild << " still runs";
}

// A grandchild whose parent has ended is no longer under it (taskkill /T finds it
// no more; on POSIX it is adopted by another process), yet it belongs to the tree:
// Windows keeps it in the child's job, POSIX in the child's process group.
TEST(Stop, KillTreeEndsAGrandchildWhoseParentEnded) {
  TempDir temp;
  Process child = spawn_child("orphan-maker", temp / "tree.txt");
  ASSERT_TRUE(child.wait(20s).has_value());
  ASSERT_TRUE(appears(temp / "tree.txt"));
  const std::int64_t grandchild = std::stoll(one(read_report(temp / "tree.txt"), "grandchild"));
  ASSERT_TRUE(is_alive(grandchild)) << "the grandchild outlives its parent";
  EXPECT_FALSE(child.kill_tree());
  EXPECT_TRUE(ends_within(grandchild, 10s)) << "grandchild " << grandchild << " still runs";
}

#ifndef _WIN32
// Descendants that left the child's process group and session are found through
// their parents, however deep, and ended with the rest.
TEST(Stop, KillTreeEndsDescendantsInSessionsOfTheirOwn) {
  TempDir temp;
  Process child = spawn_child("chain", temp / "chain.txt");
  ASSERT_TRUE(appears(temp / "chain.txt"));
  std::vector<std::int64_t> chain;
  std::istringstream ids(one(read_report(temp / "chain.txt"), "chain"));
  for (std::int64_t id = 0; ids >> id;) chain.push_back(id);
  ASSERT_EQ(chain.size(), 3u);
  for (std::int64_t id : chain) {
    ASSERT_TRUE(is_alive(id)) << id;
    EXPECT_EQ(::getsid(static_cast<pid_t>(id)), id) << "each leads a session of its own";
  }
  EXPECT_FALSE(child.kill_tree());
  EXPECT_EQ(child.wait(20s), 128 + SIGKILL);
  for (std::int64_t id : chain) EXPECT_TRUE(ends_within(id, 10s)) << "descendant " << id << " still runs";
}

// A zombie shows as state Z in /proc until its parent reaps it; ours must not stay.
bool reaped_within(std::int64_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (fs::exists("/proc/" + std::to_string(pid))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(Reaping, NoZombieIsLeftWhateverHappensToTheHandle) {
  TempDir temp;
  std::int64_t ended_first = 0;
  {
    Process child = spawn_child("report", temp / "a.txt");
    ended_first = child.pid();
    ASSERT_TRUE(appears(temp / "a.txt"));
    std::this_thread::sleep_for(200ms);  // ended by now, never polled
  }
  std::int64_t dropped_running = 0;
  {
    Process child = spawn_child("exit-soon", temp / "b.txt");
    dropped_running = child.pid();
  }
  Process polled = spawn_child("report", temp / "c.txt");
  EXPECT_EQ(polled.wait(20s), 0);

  EXPECT_TRUE(reaped_within(ended_first, 5s)) << "dropped after its end";
  EXPECT_TRUE(reaped_within(dropped_running, 5s)) << "dropped while it ran, ended later";
  EXPECT_TRUE(reaped_within(polled.pid(), 5s)) << "seen ended by wait";
}

// A handle replaced by assignment lets go of its child the same way.
TEST(Reaping, MoveAssignmentReleasesTheOldChild) {
  TempDir temp;
  Process child = spawn_child("exit-soon", temp / "unused.txt");
  const std::int64_t first = child.pid();
  child = spawn_child("exit-soon", temp / "unused.txt");
  EXPECT_NE(child.pid(), first);
  EXPECT_TRUE(child.wait(20s).has_value());
  EXPECT_TRUE(reaped_within(first, 5s));
}
#endif

// ---- Batch files ----------------------------------------------------------------

TEST(Batch, RecognisedByExtension) {
  struct Case {
    const char* name;
    bool batch;
  };
#ifdef _WIN32
  const Case cases[] = {{"run.bat", true}, {"RUN.CMD", true}, {"Tavirel_실행.Bat", true},
                        {"run.sh", false}, {"run.exe", false}, {"bat", false}};
#else
  const Case cases[] = {{"run.sh", true}, {"RUN.SH", true}, {"run.bat", false}, {"run.cmd", false}, {"sh", false}};
#endif
  for (const auto& c : cases) EXPECT_EQ(is_batch_file(path_from_utf8(c.name)), c.batch) << c.name;
}

TEST(Batch, CommandIsTheInterpretersForm) {
#ifdef _WIN32
  ScopedEnv comspec("COMSPEC", "C:\\Windows\\system32\\cmd.exe");
  const std::string script = "C:\\제품 폴더\\Tavirel_실행.bat";
  const auto command = effective_command({script});
  EXPECT_EQ(command, (std::vector<std::string>{"C:\\Windows\\system32\\cmd.exe", "/d", "/s", "/c", "call", script}));
  EXPECT_EQ(join_command_line(command), "C:\\Windows\\system32\\cmd.exe /d /s /c call \"C:\\제품 폴더\\Tavirel_실행.bat\"");
  EXPECT_EQ(effective_command({"C:\\a\"b.bat"}), std::vector<std::string>{}) << "cmd cannot take a quote";
  EXPECT_EQ(effective_command({"C:\\a.bat", "line\nbreak"}), std::vector<std::string>{});
  {
    ScopedEnv no_comspec("COMSPEC", std::nullopt);
    EXPECT_EQ(effective_command({"x.cmd"}).front(), "cmd.exe");
  }
  EXPECT_EQ(effective_command({"C:\\tool.exe", "a b"}), (std::vector<std::string>{"C:\\tool.exe", "a b"}));
#else
  EXPECT_EQ(effective_command({"/opt/제품/run.sh", "x"}), (std::vector<std::string>{"/bin/sh", "/opt/제품/run.sh", "x"}));
  EXPECT_EQ(effective_command({"/opt/tool", "x"}), (std::vector<std::string>{"/opt/tool", "x"}));
#endif
}

// The script writes its first argument next to itself and a file into its working
// folder, and ends with status 7. Its folder's name holds a blank and Korean.
TEST(Batch, RunsThroughTheInterpreterWithItsArgumentAndStatus) {
  TempDir temp;
  const fs::path folder = temp / "배치 폴더";
#ifdef _WIN32
  const fs::path script = folder / path_from_utf8("Tavirel_실행.bat");
  test::write_file(script,
                   "@echo off\r\n"
                   "echo %~1> \"%~dp0argument.txt\"\r\n"
                   "echo ran> ran.txt\r\n"
                   // "exit /b 7" would do on Windows, but Wine's cmd returns 1 for it
                   // through "call".
                   "exit 7\r\n");
  const std::string expected_argument = "two words\r\n";
#else
  const fs::path script = folder / path_from_utf8("Tavirel_실행.sh");
  // No execute bit: the interpreter reads it.
  test::write_file(script,
                   "printf '%s\\n' \"$1\" > \"$(dirname \"$0\")/argument.txt\"\n"
                   "echo ran > ran.txt\n"
                   "exit 7\n");
  const std::string expected_argument = "two words\n";
#endif
  fs::create_directories(temp / "work");
  Process script_run = spawn_process({.argv = {path_to_utf8(script), "two words"}, .working_dir = temp / "work"});
  EXPECT_EQ(script_run.wait(20s), 7);
  EXPECT_EQ(test::read_file(folder / "argument.txt"), expected_argument);
  EXPECT_TRUE(fs::exists(temp / "work" / "ran.txt")) << "runs in the given working folder";
}

// The script kind the system names is one its interpreter runs, and the options
// for a script that must outlive us start it in the given folder.
TEST(Batch, ScriptKindRunsWithItsSpawnOptions) {
  TempDir temp;
  const bool batch = script_kind() == ScriptKind::batch;
#ifdef _WIN32
  EXPECT_TRUE(batch);
#else
  EXPECT_FALSE(batch);
#endif
  const fs::path script = temp / (batch ? "update.bat" : "update.sh");
  EXPECT_TRUE(is_batch_file(script));
  test::write_file(script, batch ? "@echo off\r\necho ran> ran.txt\r\n" : "echo ran > ran.txt\n");
  fs::create_directories(temp / "app");
  const SpawnOptions options = script_spawn_options(script, temp / "app");
  EXPECT_TRUE(options.hidden);
  Process run = spawn_process(options);
  EXPECT_EQ(run.wait(20s), 0);
  EXPECT_TRUE(fs::exists(temp / "app" / "ran.txt")) << "runs in the given folder";
}

// ---- Command lines -------------------------------------------------------------------

TEST(CommandLine, QuotesWhatTheSplitterAndCmdNeed) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  };
  const Case cases[] = {
      {{"C:\\tool.exe", "plain"}, "C:\\tool.exe plain"},
      {{"C:\\Program Files\\tool.exe", "two words"}, "\"C:\\Program Files\\tool.exe\" \"two words\""},
      {{"p", ""}, "p \"\""},
      {{"p", "say \"hi\""}, "p \"say \\\"hi\\\"\""},
      {{"p", "a\\\\b"}, "p a\\\\b"},  // backslashes alone stay as they are
      {{"p", "dir\\ x\\"}, "p \"dir\\ x\\\\\""},
      {{"p", "back\\\"q"}, "p \"back\\\\\\\"q\""},
      {{"p", "a&b"}, "p \"a&b\""},
      {{"p", "100%"}, "p \"100%\""},
      {{"p", "한글"}, "p 한글"},
      {{"p", "tab\there"}, "p \"tab\there\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_command_line(c.argv), c.line);
#ifdef _WIN32
    // The system's own splitter gives the arguments back.
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(path_from_utf8(c.line).c_str(), &count);
    ASSERT_NE(split, nullptr);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(path_to_utf8(fs::path(split[i])));
    ::LocalFree(split);
    EXPECT_EQ(back, c.argv) << c.line;
#endif
  }
}

// ---- Environment blocks ------------------------------------------------------------------

TEST(EnvironmentBlock, StartsFromOursAndReplacesByName) {
  ScopedEnv probe("TAVIREL_BLOCK_TEST", "한글");
  std::vector<std::string> entries = environment_entries();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "TAVIREL_BLOCK_TEST=한글"), 1);

  set_environment_entry(entries, "TAVIREL_BLOCK_TEST", "new");
  set_environment_entry(entries, "TAVIREL_BLOCK_ADDED", "a=b");
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "TAVIREL_BLOCK_TEST=new"), 1);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "TAVIREL_BLOCK_TEST=한글"), 0);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "TAVIREL_BLOCK_ADDED=a=b"), 1);

  std::vector<std::string> block = {"Path=C:\\x", "TAVIREL_BLOCK=1"};
  set_environment_entry(block, "PATH", "C:\\y");
  set_environment_entry(block, "TAVIREL_BLOCK_LONGER", "2");  // a longer name is another name
#ifdef _WIN32
  EXPECT_EQ(block, (std::vector<std::string>{"PATH=C:\\y", "TAVIREL_BLOCK=1", "TAVIREL_BLOCK_LONGER=2"}));
#else
  EXPECT_EQ(block, (std::vector<std::string>{"Path=C:\\x", "TAVIREL_BLOCK=1", "PATH=C:\\y", "TAVIREL_BLOCK_LONGER=2"}));
#endif
}

// ---- Shell, detached starts and the recorder ---------------------------------------------

// A script that leaves a marker file when it runs.
fs::path marker_script(const TempDir& temp) {
#ifdef _WIN32
  const fs::path script = temp / "marker.bat";
  test::write_file(script, "@echo off\r\necho started> \"%~dp0marker.txt\"\r\n");
#else
  const fs::path script = temp / "marker.sh";
  test::write_file(script, "echo started > \"$(dirname \"$0\")/marker.txt\"\n");
#endif
  return script;
}

TEST(Launch, RecorderTakesRequestsAndNothingStarts) {
  TempDir temp;
  const fs::path script = marker_script(temp);
  std::vector<LaunchRequest> requests;
  const LaunchRecorder before = set_launch_recorder([&](const LaunchRequest& r) { requests.push_back(r); });

  EXPECT_FALSE(shell_open("https://example.invalid/page"));
  EXPECT_FALSE(start_detached(script, {"chrome://extensions/", "두 번째"}));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].kind, LaunchRequest::Kind::shell_open);
  EXPECT_EQ(requests[0].program, "https://example.invalid/page");
  EXPECT_TRUE(requests[0].arguments.empty());
  EXPECT_EQ(requests[1].kind, LaunchRequest::Kind::start_detached);
  EXPECT_EQ(requests[1].program, path_to_utf8(script));
  EXPECT_EQ(requests[1].arguments, (std::vector<std::string>{"chrome://extensions/", "두 번째"}));

  const LaunchRecorder ours = set_launch_recorder(before);
  EXPECT_TRUE(ours) << "setting returns the recorder it replaces";
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(temp / "marker.txt")) << "a recorded start starts nothing";

  // Without the recorder the same request really starts the script.
  EXPECT_FALSE(start_detached(script, {}));
  EXPECT_TRUE(appears(temp / "marker.txt"));
  EXPECT_TRUE(start_detached(temp / "missing-program", {})) << "a program that cannot start is an error";
}

// The terms documents are ".md", a type a new Windows has no program for.
TEST(Launch, DocumentsTheShellCannotOpenGoToNotepad) {
  TempDir temp;
  const fs::path unknown = temp / "환불정책.tavirel-unknown-type";
  // Every Windows (and Wine) opens ".ini" in Notepad through the shell.
  const fs::path known = temp / "이용약관.ini";
  test::write_file(unknown, "# 환불 정책\n");
  test::write_file(known, "[이용약관]\n");
  std::vector<LaunchRequest> requests;
  const LaunchRecorder before = set_launch_recorder([&](const LaunchRequest& r) { requests.push_back(r); });
  EXPECT_FALSE(open_document(unknown));
  EXPECT_FALSE(open_document(known));
  set_launch_recorder(before);

  ASSERT_EQ(requests.size(), 2u);
#ifdef _WIN32
  EXPECT_EQ(requests[0].kind, LaunchRequest::Kind::start_detached);
  const fs::path editor = path_from_utf8(requests[0].program);
  std::string name = path_to_utf8(editor.filename());
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(name, "notepad.exe");
  EXPECT_TRUE(fs::is_regular_file(editor)) << requests[0].program;
  EXPECT_EQ(requests[0].arguments, std::vector<std::string>{path_to_utf8(unknown)});
#else
  EXPECT_EQ(requests[0].kind, LaunchRequest::Kind::shell_open);
  EXPECT_EQ(requests[0].program, path_to_utf8(unknown));
#endif
  // A type the shell knows keeps its own program.
  EXPECT_EQ(requests[1].kind, LaunchRequest::Kind::shell_open);
  EXPECT_EQ(requests[1].program, path_to_utf8(known));
  EXPECT_TRUE(requests[1].arguments.empty());
}

#ifdef _WIN32
// The console's output code page is shared with the shell and the programs that
// run in the window later: printing Korean must leave it as it was.
TEST(Console, Utf8OutputShowsKoreanAndLeavesTheCodePage) {
  // Wine attaches a program started without a terminal to a console it cannot
  // use; without a display it can make none at all.
  bool own_console = ::AllocConsole() != 0;
  if (!own_console && ::GetConsoleOutputCP() == 0) own_console = ::FreeConsole() && ::AllocConsole();
  if (::GetConsoleOutputCP() == 0) {
    if (own_console) ::FreeConsole();
    GTEST_SKIP() << "no console can be had here (Wine without a display)";
  }
  const UINT before = ::GetConsoleOutputCP();
  ASSERT_TRUE(::SetConsoleOutputCP(949)) << "the Korean code page, as on the users' PCs";
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inheritable, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(console, &screen));
  const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  DWORD done = 0;
  if (own_console) ::FillConsoleOutputCharacterW(console, L' ', cells, {0, 0}, &done);

  // The child writes to the console itself and ends with a failure.
  const ScopedEnv mode(CHILD_MODE, "console");
  const ScopedEnv status(CHILD_EXIT, "1");
  std::wstring command = L"\"" + self_executable().wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = console;
  startup.hStdError = console;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child));
  ::WaitForSingleObject(child.hProcess, 30000);
  DWORD exit_code = 0;
  ::GetExitCodeProcess(child.hProcess, &exit_code);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  EXPECT_EQ(exit_code, 1u);
  EXPECT_EQ(::GetConsoleOutputCP(), 949u) << "the code page the child found";

  std::wstring shown(cells, L' ');
  ::ReadConsoleOutputCharacterW(console, shown.data(), cells, {0, 0}, &done);
  shown.resize(done);
  EXPECT_NE(shown.find(path_from_utf8(CONSOLE_RESULT).wstring()), std::wstring::npos);
  EXPECT_NE(shown.find(path_from_utf8(CONSOLE_ERROR).wstring()), std::wstring::npos);

  ::CloseHandle(console);
  ::SetConsoleOutputCP(before);
  if (own_console) ::FreeConsole();
}
#endif

// Redirected to a file or a pipe, the text stays UTF-8 bytes.
TEST(Console, RedirectedOutputIsUtf8) {
  TempDir temp;
  const fs::path file = temp / "output.txt";
  const ScopedEnv status(CHILD_EXIT, "1");
  Process child = spawn_process({.argv = {self_path()}, .environment = child_environment("console", temp / "unused"),
                                 .output_file = file, .error_file = file});
  EXPECT_EQ(child.wait(), 1);
  std::string written = test::read_file(file);
  std::erase(written, '\r');
  EXPECT_EQ(written, std::string(CONSOLE_RESULT) + "\n" + CONSOLE_ERROR + "\n");
}

// ---- Chrome's locations --------------------------------------------------------------------

TEST(Chrome, CandidatesInTheirOrder) {
  TempDir temp;
#ifdef _WIN32
  const fs::path below = fs::path(L"Google") / L"Chrome" / L"Application" / L"chrome.exe";
  {
    ScopedEnv files("PROGRAMFILES", "D:\\프로그램");
    ScopedEnv files_x86("PROGRAMFILES(X86)", "D:\\x86");
    ScopedEnv local("LOCALAPPDATA", "D:\\사용자\\Local");
    EXPECT_EQ(chrome_candidates(), (std::vector<fs::path>{path_from_utf8("D:\\프로그램") / below,
                                                          fs::path(L"D:\\x86") / below,
                                                          path_from_utf8("D:\\사용자\\Local") / below}));
  }
  ScopedEnv files("PROGRAMFILES", std::nullopt);
  ScopedEnv files_x86("PROGRAMFILES(X86)", std::nullopt);
  ScopedEnv local("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(chrome_candidates(), (std::vector<fs::path>{fs::path(L"C:\\Program Files") / below,
                                                        fs::path(L"C:\\Program Files (x86)") / below}));
#else
  const auto make_program = [&](const std::string& relative, bool executable) {
    test::write_file(temp / relative, "#!/bin/sh\n");
    fs::permissions(temp / relative, executable ? fs::perms::owner_all : fs::perms::owner_read);
  };
  make_program("first/chromium", true);
  make_program("first/google-chrome-stable", false);  // not executable: not a program
  make_program("second/google-chrome", true);
  make_program("second/chromium", true);  // the first on PATH wins
  ScopedEnv path("PATH", path_to_utf8(temp / "first") + "::" + path_to_utf8(temp / "second"));
  EXPECT_EQ(chrome_candidates(), (std::vector<fs::path>{temp / "second" / "google-chrome", temp / "first" / "chromium"}));

  ScopedEnv empty_path("PATH", path_to_utf8(temp / "nothing-here"));
  EXPECT_TRUE(chrome_candidates().empty());
  EXPECT_EQ(registry_app_path("chrome.exe"), std::nullopt) << "no registry here";
#endif
}

#ifdef _WIN32
// The App Paths key of a program name of our own, removed afterwards.
class AppPathKey {
 public:
  explicit AppPathKey(const std::wstring& exe) : name_(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exe) {
    error_ = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, name_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr);
  }
  ~AppPathKey() {
    if (error_ != ERROR_SUCCESS) return;
    ::RegCloseKey(key_);
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, name_.c_str());
  }
  AppPathKey(const AppPathKey&) = delete;
  AppPathKey& operator=(const AppPathKey&) = delete;
  LSTATUS error() const { return error_; }
  void set_default(DWORD type, const std::wstring& value) {
    ::RegSetValueExW(key_, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

 private:
  std::wstring name_;
  HKEY key_ = nullptr;
  LSTATUS error_;
};

TEST(Chrome, RegistryAppPathReadsTheDefaultValue) {
  AppPathKey key(L"tavirel-seam-test.exe");
  if (key.error() == ERROR_ACCESS_DENIED) GTEST_SKIP() << "writing HKEY_LOCAL_MACHINE needs an administrator";
  ASSERT_EQ(key.error(), ERROR_SUCCESS);
  EXPECT_EQ(registry_app_path("tavirel-seam-test.exe"), std::nullopt) << "a key without its value";

  key.set_default(REG_SZ, L"D:\\사용자 폴더\\chrome.exe");
  EXPECT_EQ(registry_app_path("tavirel-seam-test.exe"), path_from_utf8("D:\\사용자 폴더\\chrome.exe"));
  key.set_default(REG_SZ, L"\"D:\\quoted\\chrome.exe\"");
  EXPECT_EQ(registry_app_path("tavirel-seam-test.exe"), fs::path(L"D:\\quoted\\chrome.exe"));
  ScopedEnv base("TAVIREL_APP_BASE", "E:\\Apps");
  key.set_default(REG_EXPAND_SZ, L"%TAVIREL_APP_BASE%\\chrome.exe");
  EXPECT_EQ(registry_app_path("tavirel-seam-test.exe"), fs::path(L"E:\\Apps\\chrome.exe"));

  EXPECT_EQ(registry_app_path("tavirel-no-such-program.exe"), std::nullopt);
}
#endif

// ---- The update script's code page ------------------------------------------------------------

TEST(CodePage, ConvertsOnlyWhatTheCodePageHolds) {
  const std::string ascii = "C:\\Users\\tavirel\\AppData\\Local\\Tavirel\\downloads\\launcher-1.6.0";
  EXPECT_EQ(to_system_code_page(ascii), ascii);
  EXPECT_EQ(to_system_code_page(""), "");
  const std::string korean = "C:\\Users\\김민수\\AppData";
#ifdef _WIN32
  const UINT code_page = ::GetACP();
  if (code_page == 1252) {
    EXPECT_EQ(to_system_code_page(korean), std::nullopt) << "code page 1252 has no Hangul";
    EXPECT_EQ(to_system_code_page("C:\\Users\\José"), "C:\\Users\\Jos\xE9");
    // Fullwidth 'ａ' would become a plain 'a' by best fit: another path.
    EXPECT_EQ(to_system_code_page("C:\\Users\\\xEF\xBD\x81"), std::nullopt);
  } else if (code_page == 949) {
    EXPECT_EQ(to_system_code_page("김"), "\xB1\xE8");
  } else if (code_page == CP_UTF8) {
    EXPECT_EQ(to_system_code_page(korean), korean);
  } else {
    GTEST_SKIP() << "no expectations written for ANSI code page " << code_page;
  }
#else
  EXPECT_EQ(to_system_code_page(korean), korean) << "the script is UTF-8 here";
#endif
}

}  // namespace
}  // namespace tavirel::platform
