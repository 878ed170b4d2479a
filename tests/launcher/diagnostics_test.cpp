/*
 * Checks how failures are written to the launcher's log: the form of a record, nested causes,
 * rotation by size, and what happens when the log cannot be written. The tests point TAVIREL_HOME
 * at a temporary folder, call log_exception() and read the resulting file back as text. The
 * handler for uncaught exceptions ends its process, so it is exercised in a child whose log and
 * error output are examined afterwards.
 */
#include "launcher/diagnostics.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/platform.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::launcher::diagnostics {
namespace {

using test::read_file;
using test::write_file;

// home is built from temp and so has to follow it. The two log paths are only computed here; the
// files do not exist until something writes them.
class DiagnosticsTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  test::ScopedEnv home{"TAVIREL_HOME", platform::path_to_utf8(temp / "data")};
  fs::path log = temp / "data" / "logs" / "launcher.log";
  fs::path previous = temp / "data" / "logs" / "launcher.previous.log";

  // Makes the exception without throwing it; its type still reaches the log as std::runtime_error.
  static std::exception_ptr failure(const std::string& message) {
    return std::make_exception_ptr(std::runtime_error(message));
  }
};

TEST_F(DiagnosticsTest, RecordsHaveHeaderReportAndLastLine) {
  EXPECT_EQ(log_file(), log);
  // Called without a context, so the record is headed "unhandled"; the second call brings a
  // context of its own and no frames.
  EXPECT_EQ(log_exception(failure("첫 번째"), {"frame one", "frame two"}), log);
  log_exception(failure("second"), {}, "tk-callback");
  const std::string text = read_file(log);
  const std::string eol(platform::text_line_end());
  // "\n[YYYY-MM-DD HH:MM:SS] context\n...\nstd::runtime_error: message\n"
  ASSERT_EQ(text.rfind(eol + "[", 0), 0u) << text;
  // After the line end come "[" and a 19-character time, 20 in all. The next 12 characters are the
  // 11 of "] unhandled" and the first character of the line end, which proves that the context
  // stops there.
  EXPECT_EQ(text.substr(eol.size() + 20, 12), "] unhandled" + eol.substr(0, 1));
  EXPECT_NE(text.find("  frame one" + eol + "  frame two" + eol + "std::runtime_error: 첫 번째" + eol + eol + "["),
            std::string::npos)
      << "the next record starts after an empty line:\n" << text;
  EXPECT_NE(text.find("] tk-callback" + eol), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - ("std::runtime_error: second" + eol).size()), "std::runtime_error: second" + eol);
}

// The inner exception is what set off the outer one, so it is listed as a cause and written above
// the failure itself.
TEST_F(DiagnosticsTest, NestedCausesComeFirst) {
  std::exception_ptr error;
  try {
    try {
      throw std::out_of_range("inner");
    } catch (...) {
      std::throw_with_nested(std::logic_error("outer"));
    }
  } catch (...) {
    error = std::current_exception();
  }
  const ExceptionReport report = describe(error);
  ASSERT_EQ(report.causes.size(), 1u);
  EXPECT_EQ(report.causes[0].type_name, "std::out_of_range");
  EXPECT_EQ(report.causes[0].message, "inner");
  // Searched for, not compared: std::throw_with_nested throws an unnamed type derived from
  // std::logic_error, whose full name depends on the standard library.
  EXPECT_NE(report.failure.type_name.find("std::logic_error"), std::string::npos) << report.failure.type_name;
  log_exception(error);
  const std::string text = read_file(log);
  EXPECT_LT(text.find("std::out_of_range: inner"), text.find(": outer"));
}

// The size is checked before a record is added. A log of exactly the limit therefore still takes
// one more record and only the call after that rotates it.
TEST_F(DiagnosticsTest, RotatesOnlyPastOneMebibyte) {
  write_file(log, std::string(ROTATE_AFTER_BYTES, 'a'));
  log_exception(failure("kept together"));
  EXPECT_FALSE(fs::exists(previous)) << "exactly 1 MiB is not rotated";
  EXPECT_GT(fs::file_size(log), ROTATE_AFTER_BYTES);

  // An older generation is already in place and has to be replaced, not to stop the rotation.
  write_file(previous, "old generation");
  // Taken before the next call: equal sizes afterwards show that the full log moved over whole and
  // that the new record went into the new file.
  const std::uintmax_t full_size = fs::file_size(log);
  log_exception(failure("fresh"));
  EXPECT_EQ(fs::file_size(previous), full_size) << "the full log became the previous generation";
  const std::string fresh = read_file(log);
  EXPECT_EQ(fresh.find("kept together"), std::string::npos);
  EXPECT_NE(fresh.find("fresh"), std::string::npos);
}

TEST(DiagnosticsUnwritable, NeverFailsAndStillReturnsThePath) {
  test::TempDir temp;
  write_file(temp / "file", "x");
  // Two obstacles in turn: a data root below a regular file, where no folder can be created, and a
  // usable root in which "logs" itself is a file.
  for (const fs::path& root : {temp / "file" / "data", temp.path()}) {
    test::ScopedEnv home("TAVIREL_HOME", platform::path_to_utf8(root));
    if (root == temp.path()) write_file(temp / "logs", "a file where the folder must be");
    fs::path returned;
    EXPECT_NO_THROW(returned = log_exception(std::make_exception_ptr(std::runtime_error("lost"))));
    EXPECT_EQ(returned, root / "logs" / "launcher.log");
  }
}

TEST(ExceptHook, LogsTheUncaughtFailureThenRunsThePreviousHandler) {
  test::TempDir temp;
  const fs::path output = temp / "stderr.txt";
  // The child dies of its exception, hence the nonzero status; its log goes to this test's data
  // root through the environment.
  const int status = test::run_child({.argv = {CORE_CHILD, "throw-uncaught"},
                                      .env = {{"TAVIREL_HOME", platform::path_to_utf8(temp / "data")}},
                                      .output_file = output});
  EXPECT_NE(status, 0);
  // This is how the default handler of the GNU C++ library begins its message, so finding it shows
  // that the earlier handler still ran after the logging.
  EXPECT_NE(read_file(output).find("terminate called"), std::string::npos)
      << "the previous handler reported it: " << read_file(output);
  const std::string text = read_file(temp / "data" / "logs" / "launcher.log");
  EXPECT_NE(text.find("] process"), std::string::npos) << text;
  EXPECT_NE(text.find("std::runtime_error: 설정 파일을 읽을 수 없습니다"), std::string::npos) << text;
  EXPECT_NE(text.find("start-up failed"), std::string::npos) << text;
  EXPECT_NE(text.find("Call trace"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavirel::launcher::diagnostics
