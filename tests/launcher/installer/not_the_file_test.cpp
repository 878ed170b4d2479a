// Naming what came instead of an archive, and leaving alone what may be one.
#include "launcher/installer/not_the_file.h"

#include <gtest/gtest.h>

namespace tavirel::launcher::installer {
namespace {

TEST(NotTheFile, NamesWhatArrivedAndLeavesArchivesAlone) {
  const std::string page(WEB_PAGE_INSTEAD_OF_FILE);
  const std::string error(SERVER_ERROR_INSTEAD_OF_FILE);
  const std::string retry = " 잠시 후 다시 시도해 주세요.";
  const struct {
    std::string head;
    bool whole;
    bool said_html;
    std::optional<std::string> expected;
  } cases[] = {
      {"", true, false, std::string(EMPTY_REPLY_INSTEAD_OF_FILE)},
      {"", false, false, std::nullopt},  // nothing yet of a longer reply
      {std::string("PK\x03\x04", 4) + "rest of an archive", true, false, std::nullopt},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">", false, false, page},
      {"<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">", false, false, page},
      {"<?xml version=\"1.0\"?><feed/>", true, false, std::nullopt},  // XML, but no page
      {"binary bytes", false, true, page},  // said to be a page by its type
      {R"({"detail": "권한이 없습니다."})", true, false, error + ": 권한이 없습니다." + retry},
      {R"({"error": "line one\nline two"})", true, false, error + ": line one line two" + retry},
      {R"({"message": "quota"})", true, false, error + ": quota" + retry},
      {R"({"status": 404})", true, false, error + "." + retry},
      {R"({"detail": "cut)", true, false, std::nullopt},  // not JSON
      {R"({"detail": "x"})", false, false, std::nullopt},  // more follows: may be anything
      {"[1, 2]", true, false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(not_the_file(c.head, c.whole, c.said_html), c.expected) << c.head;
}

TEST(NotTheFile, ALongServerTextIsCutAtACharacter) {
  // "x", then letters of 3 bytes each: the 300-byte limit falls inside the 100th.
  std::string detail = "x";
  for (int i = 0; i < 200; ++i) detail += "가";
  const auto message = not_the_file(R"({"detail": ")" + detail + R"("})", true, false);
  ASSERT_TRUE(message);
  const std::string expected_text = "x" + [] {
    std::string kept;
    for (int i = 0; i < 99; ++i) kept += "가";
    return kept;
  }() + "…";
  EXPECT_EQ(*message, std::string(SERVER_ERROR_INSTEAD_OF_FILE) + ": " + expected_text + " 잠시 후 다시 시도해 주세요.");
}

}  // namespace
}  // namespace tavirel::launcher::installer
