/*
 * Checks three guards that turn server-supplied text into a folder name, a file name or a path
 * below a base folder. Accepted input is compared with the returned value, refused input with the
 * exact message of the InstallerError, which refusal_of extracts. The name checks run over plain
 * tables of strings, while the SafeChild tests build a small folder tree first, because there the
 * answer depends on what is on disk.
 */
#include "launcher/installer/names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;

// The message of the InstallerError that `call` throws; fails the test when it
// throws nothing.
template <typename Call>
std::string refusal_of(Call call) {
  // Only InstallerError is caught, so an exception of another type fails the test by itself.
  try {
    call();
  } catch (const InstallerError& error) {
    return error.what();
  }
  ADD_FAILURE() << "nothing was refused";
  return {};
}

TEST(SafeSegment, AcceptsCodesVersionsAndRuntimeNames) {
  // The longest name taken has 64 characters; the refusal table holds one of 65. com10 and lpt0
  // pass because only the digits 1 to 9 make a device name.
  const std::string accepted[] = {"1.5.18", "runtime", "a+b-c_d.e", "quill", "9",      "A1", std::string(64, 'x'),
                                  "console", "com",     "com10",     "lpt0",  "nul_x", "auxiliary"};
  for (const auto& name : accepted) EXPECT_EQ(safe_segment(name, "제품"), name) << name;
}

TEST(SafeSegment, RefusesWithTheLabelInTheMessage) {
  // Device names count in any letter case and whatever follows the first dot, so nul.txt and
  // lpt9.a.b are refused while nul_x is accepted above.
  const std::string refused[] = {
      "",     ".",     "..",         ".hidden",  "-flag", "+x",   "_x",       "a/b",      "a\\b",
      "a b",  "제품",  "a\xEA\xB0\x80", "a\nb",   "1.5\n", "a:b",  "a*",       std::string(65, 'x'),
      // Names Windows keeps for devices, or would change.
      "con",  "CON",   "prn",        "aux",      "Nul",   "nul.txt", "com1",  "COM9.zip", "lpt1", "lpt9.a.b", "1.0.",
  };
  for (const auto& name : refused)
    EXPECT_EQ(refusal_of([&] { safe_segment(name, "제품"); }), "서버가 잘못된 제품 값을 보냈습니다.") << name;
  EXPECT_EQ(refusal_of([] { safe_segment("..", "공용 구성요소"); }),
            "서버가 잘못된 공용 구성요소 값을 보냈습니다.");
}

TEST(SafeSegment, TakesJsonValuesByTheirText) {
  EXPECT_EQ(safe_segment(nlohmann::json("1.2.0"), "버전"), "1.2.0");
  EXPECT_EQ(safe_segment(nlohmann::ordered_json(3), "버전"), "3");
  EXPECT_EQ(refusal_of([] { safe_segment(nlohmann::json(nullptr), "버전"); }),
            "서버가 잘못된 버전 값을 보냈습니다.");
  EXPECT_EQ(refusal_of([] { safe_segment(nlohmann::json::array({"a"}), "버전"); }),
            "서버가 잘못된 버전 값을 보냈습니다.");
}

TEST(SafeFileName, AcceptsSingleNames) {
  const std::string accepted[] = {"quill-1.2.0.zip", "Tavirel 1.6.0.zip", "설치파일.zip", "con-tools.zip",
                                  ".zip",            "ab:c.zip",           std::string(255, 'n'),
                                  // 255 characters of three bytes each: characters count, not bytes.
                                  [] {
                                    std::string name;
                                    for (int i = 0; i < 255; ++i) name += "가";
                                    return name;
                                  }()};
  for (const auto& name : accepted) EXPECT_EQ(safe_file_name(name), name) << name;
  EXPECT_EQ(safe_file_name(nlohmann::json("x.zip")), "x.zip");
}

TEST(SafeFileName, RefusesPathsAndOddNames) {
  // A colon after a single character is refused, and characters count here, not bytes: 가:x.zip
  // fails although 가 takes three bytes, while ab:c.zip passes above. The explicit length 3 keeps
  // the zero byte in the string, which would otherwise end after the a.
  const std::string refused[] = {
      "",          ".",        "..",      "../x.zip", "a/b.zip", "a\\b.zip", "..\\x.zip",
      "C:x.zip",   "C:",       "a:b.zip",  "가:x.zip", "/x.zip",   std::string(256, 'n'), std::string("a\0b", 3),
      "...",       "x.zip.",   "x.zip ",   "con",      "AUX.zip",  "com3 .zip", "lpt2",
  };
  for (const auto& name : refused)
    EXPECT_EQ(refusal_of([&] { safe_file_name(name); }), "서버가 잘못된 파일 이름을 보냈습니다.") << name;
  EXPECT_EQ(refusal_of([] { safe_file_name(nlohmann::json(nullptr)); }), "서버가 잘못된 파일 이름을 보냈습니다.");
}

class SafeChild : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(base() / "bin" / "tools");
    test::write_file(base() / "bin" / "app.exe", "x");
    test::write_file(temp_ / "outside" / "secret.txt", "x");
    // The link lies inside the base but leads to a sibling folder that exists, so
    // escape/secret.txt is refused for where it really ends, not for a missing file. Without link
    // support the skip here keeps the test bodies from running.
    if (!test::try_symlink(temp_ / "outside", base() / "escape")) GTEST_SKIP() << test::NO_SYMLINKS;
  }
  fs::path base() const { return temp_ / "product"; }
  test::TempDir temp_;
};

TEST_F(SafeChild, ResolvesPathsInsideTheBase) {
  // Results come back with links resolved, so the expected root must be canonical too, as the
  // temporary folder may itself be reached through a link.
  const fs::path root = fs::canonical(base());
  EXPECT_EQ(safe_child(base(), "bin/app.exe", "실행 파일"), root / "bin" / "app.exe");
  EXPECT_EQ(safe_child(base(), "bin/tools/../app.exe", "실행 파일"), root / "bin" / "app.exe");
  EXPECT_EQ(safe_child(base(), "not/yet/there.exe", "실행 파일"), root / "not" / "yet" / "there.exe");
  EXPECT_EQ(safe_child(base(), "bin/", "실행 파일"), root / "bin");
  // A relative base resolves against the working folder like any other.
  const fs::path previous = fs::current_path();
  fs::current_path(temp_.path());
  EXPECT_EQ(safe_child("product", "bin/app.exe", "실행 파일"), root / "bin" / "app.exe");
  // The current folder belongs to the whole process, so leaving it changed would affect later
  // tests.
  fs::current_path(previous);
}

TEST_F(SafeChild, RefusesWhatLeavesOrIsTheBase) {
  const std::string refused[] = {"",         ".",        "./",       "bin/..",     "..",
                                 "../x",     "bin/../../outside/secret.txt",      "/etc/passwd",
                                 "escape/secret.txt",    "escape"};
  for (const auto& relative : refused)
    EXPECT_EQ(refusal_of([&] { safe_child(base(), relative, "실행 파일"); }),
              "서버가 잘못된 실행 파일 경로를 보냈습니다.")
        << relative;
}

}  // namespace
}  // namespace tavirel::launcher::installer
