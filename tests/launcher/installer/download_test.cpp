// Downloads from real servers on loopback, including ones that misbehave.
#include "launcher/installer/download.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/platform.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::read_file;

const std::string BODY = [] {
  std::string body;
  for (int i = 0; body.size() < 700'000; ++i) body += "line " + std::to_string(i) + "\n";
  return body;
}();

class DownloadTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  test::LoopbackServer server;
  fs::path destination = temp / "archive.zip";
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  ProgressCb progress = [this](std::string_view stage, std::int64_t done, std::int64_t total) {
    EXPECT_EQ(stage, "다운로드 중");
    calls.emplace_back(done, total);
  };
  std::string sha;

  void SetUp() override {
    test::write_file(temp / "body", BODY);
    sha = test::sha256_of_file(temp / "body");
    server.http().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(BODY, "application/zip");
    });
    server.http().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
    });
    server.http().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
    });
    server.http().Get("/cut", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(BODY.size(), "application/zip",
                                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset >= BODY.size() / 2) return false;  // hang up mid-body
                                      sink.write(BODY.data() + offset, BODY.size() / 2);
                                      return true;
                                    });
    });
    server.http().Get("/stall", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(BODY.size(), "application/zip",
                                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset > 0) {
                                        std::this_thread::sleep_for(std::chrono::seconds(3));
                                        return false;
                                      }
                                      sink.write(BODY.data(), 1000);
                                      return true;
                                    });
    });
    server.start();
  }
  std::string url(const char* path) { return server.url() + path; }
  std::string failure(const std::string& address, const std::string& digest) {
    try {
      _download(address, destination, digest, 0, progress);
    } catch (const InstallerError& error) {
      return error.what();
    }
    return "(no error)";
  }
  fs::path partial() const { return temp / "archive.zip.part"; }
};

TEST_F(DownloadTest, StreamsVerifiesAndRenamesIntoPlace) {
  test::write_file(destination, "an older archive");
  _download(url("/ok"), destination, sha, static_cast<std::int64_t>(BODY.size()), progress);
  EXPECT_EQ(read_file(destination), BODY);
  EXPECT_FALSE(fs::exists(partial()));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), (std::pair<std::int64_t, std::int64_t>(BODY.size(), BODY.size())));
  for (const auto& [done, total] : calls) EXPECT_LE(done, total);
}

TEST_F(DownloadTest, WithoutSizeEveryCallReportsTotalEqualDoneAndNoDigestVerifiesNothing) {
  _download(url("/ok"), destination, "", 0, progress);
  EXPECT_EQ(read_file(destination), BODY);
  for (const auto& [done, total] : calls) EXPECT_EQ(done, total);
}

TEST_F(DownloadTest, WrongOrUpperCaseDigestIsDamage) {
  std::string upper = sha;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& digest : {std::string(64, '0'), upper}) {
    test::write_file(destination, "kept");
    EXPECT_EQ(failure(url("/ok"), digest), "받은 파일이 손상되었습니다 (체크섬 불일치). 다시 시도해 주세요.");
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_EQ(read_file(destination), "kept") << "the destination is untouched";
  }
}

TEST_F(DownloadTest, NetworkAndServerFailuresRemoveThePartialFile) {
  set_download_timeout_for_tests(0.5);
  for (const std::string& address : {url("/missing"), url("/broken"), url("/cut"), url("/stall"),
                                     "http://127.0.0.1:" + std::to_string(test::refused_port()) + "/x",
                                     std::string("file:///etc/passwd")}) {
    const std::string message = failure(address, "");
    EXPECT_EQ(message.rfind("다운로드에 실패했습니다: ", 0), 0u) << address << ": " << message;
    EXPECT_FALSE(fs::exists(partial())) << address;
    EXPECT_FALSE(fs::exists(destination)) << address;
  }
  set_download_timeout_for_tests(DOWNLOAD_TIMEOUT);
}

TEST_F(DownloadTest, RenameRefusedTwentyTimesKeepsThePartialFile) {
  test::write_file(destination / "inside", "a folder stands where the archive must go");
  EXPECT_EQ(failure(url("/ok"), sha), "다운로드 파일을 다른 프로그램이 사용 중입니다. 잠시 후 다시 시도해 주세요.");
  EXPECT_EQ(read_file(partial()), BODY);
}

}  // namespace
}  // namespace tavirel::launcher::installer
