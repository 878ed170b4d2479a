/*
 * Checks that texts handed to replace_later reach their files, both when the caller waits for them
 * and when a process simply ends.
 */
#include "launcher/background_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::launcher::background_writer {
namespace {

namespace fs = std::filesystem;
using test::read_file;

TEST(BackgroundWriter, EachFileEndsWithItsNewestTextAndFailuresStayQuiet) {
  test::TempDir temp;
  test::write_file(temp / "blocker", "a file, not a folder");
  std::vector<std::thread> threads;
  // Each thread has its own file, so the newest text is known: its last, number 200. With a shared
  // file the winner would depend on scheduling.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const fs::path file = temp / "nested" / ("file" + std::to_string(t) + ".json");
      for (int i = 0; i <= 200; ++i) {
        replace_later(file, "thread " + std::to_string(t) + " text " + std::to_string(i));
        // The parent of this path is a regular file, so the write has to fail, in between writes
        // that must succeed.
        replace_later(temp / "blocker" / "cannot.json", "never written");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Comes after the joins, when no thread can hand over more text.
  wait();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(read_file(temp / "nested" / ("file" + std::to_string(t) + ".json")),
              "thread " + std::to_string(t) + " text 200");
  EXPECT_FALSE(fs::exists(temp / "blocker" / "cannot.json"));
  // Only the renamed files are left: no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp / "nested"), fs::directory_iterator()), 4);
}

TEST(BackgroundWriter, ANormalExitWritesWhatWasHandedOver) {
  test::TempDir temp;
  const fs::path file = temp / "cache.json";
  // Needs a separate process, since its exit is what is under test.
  ASSERT_EQ(test::run_child({.argv = {CORE_CHILD, "replace-later", file.string(), "50"}}), 0);
  EXPECT_EQ(read_file(file), "text 49");
}

}  // namespace
}  // namespace tavirel::launcher::background_writer
