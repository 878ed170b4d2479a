// Downloads from real servers on loopback, including ones that misbehave.
#include "launcher/installer/download.h"
#include "launcher/installer/internal.h"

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

// Members are built in the order declared, so `temp` has to stay ahead of `destination`, which is
// a path inside it. `progress` appends to `calls` without a lock, so it suits downloads run one at
// a time.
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

  // Computes the digest from a file on disk, then registers the routes before the server starts.
  // The helper file is called `body`, without a `.part` extension, so partials() does not count
  // it.
  void SetUp() override {
    test::write_file(temp / "body", BODY);
    sha = test::sha256_of_file(temp / "body");
    server.http().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(BODY, "application/zip");
    });
    server.http().Get("/sign-in", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<p>Wi-Fi sign-in</p>", "text/html; charset=utf-8");
    });
    server.http().Get("/blocked", [](const httplib::Request&, httplib::Response& response) {
      // The type says nothing about HTML here, so the page can be told only by how its content
      // starts: a UTF-8 byte order mark, blank space, then the doctype in capitals.
      response.set_content("\xEF\xBB\xBF\r\n  <!DOCTYPE HTML><title>차단됨</title>", "application/octet-stream");
    });
    server.http().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
    });
    server.http().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
    });
    // Announces all 700,007 bytes but sends the first 350,003; the next call finds the offset at
    // the half and ends the reply. The announced length is what lets the client see that the body
    // is short.
    server.http().Get("/cut", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(BODY.size(), "application/zip",
                                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset >= BODY.size() / 2) return false;  // hang up mid-body
                                      sink.write(BODY.data() + offset, BODY.size() / 2);
                                      return true;
                                    });
    });
    // Sends 1000 bytes, then stays silent for 3 seconds before it gives up, so a client with a
    // shorter timeout meets the silence first.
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
  // Passes size 0, meaning not known, and turns the outcome into text that a test can compare.
  // Only InstallerError is caught; another exception type would fail the test by itself.
  std::string failure(const std::string& address, const std::string& digest) {
    try {
      _download(address, destination, digest, 0, progress);
    } catch (const InstallerError& error) {
      return error.what();
    }
    return "(no error)";
  }
  // Partial files left beside the destination.
  std::vector<fs::path> partials() const {
    // Looks at the last extension only, so a partial file is found whatever stands between the
    // archive's name and `.part`.
    std::vector<fs::path> found;
    for (const auto& item : fs::directory_iterator(temp.path()))
      if (item.path().extension() == ".part") found.push_back(item.path());
    return found;
  }
};

TEST_F(DownloadTest, StreamsVerifiesAndRenamesIntoPlace) {
  // With a file already at the destination, the final rename has to replace it, not merely create
  // a new one.
  test::write_file(destination, "an older archive");
  _download(url("/ok"), destination, sha, static_cast<std::int64_t>(BODY.size()), progress);
  EXPECT_EQ(read_file(destination), BODY);
  EXPECT_EQ(partials(), std::vector<fs::path>{});
  ASSERT_FALSE(calls.empty());
  // The last report must be the complete one, with done and total both at the body's size.
  EXPECT_EQ(calls.back(), (std::pair<std::int64_t, std::int64_t>(BODY.size(), BODY.size())));
  for (const auto& [done, total] : calls) EXPECT_LE(done, total);
}

TEST_F(DownloadTest, WithoutSizeEveryCallReportsTotalEqualDoneAndNoDigestVerifiesNothing) {
  // An empty digest switches the check off, and size 0 leaves the total unknown, so each report
  // repeats the done count as the total.
  _download(url("/ok"), destination, "", 0, progress);
  EXPECT_EQ(read_file(destination), BODY);
  for (const auto& [done, total] : calls) EXPECT_EQ(done, total);
}

TEST_F(DownloadTest, WrongOrUpperCaseDigestIsDamage) {
  // The upper-case digest names the very same hash, so its refusal shows that the comparison is
  // exact, letter case included.
  std::string upper = sha;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& digest : {std::string(64, '0'), upper}) {
    test::write_file(destination, "kept");
    EXPECT_EQ(failure(url("/ok"), digest), "받은 파일이 손상되었습니다 (체크섬 불일치). 다시 시도해 주세요.");
    EXPECT_EQ(partials(), std::vector<fs::path>{});
    EXPECT_EQ(read_file(destination), "kept") << "the destination is untouched";
  }
}

// A sign-in or blocking page in place of the archive: said to be HTML by its
// type, or starting like HTML whatever its type. A wrong digest alone stays damage.
TEST_F(DownloadTest, AWebPageInsteadOfTheArchiveIsNamedAsSuch) {
  // The right digest of the archive is passed, and neither page matches it. The web page message
  // must therefore win over the checksum message.
  for (const char* address : {"/sign-in", "/blocked"}) {
    EXPECT_EQ(failure(url(address), sha), WEB_PAGE_INSTEAD_OF_FILE) << address;
    EXPECT_EQ(partials(), std::vector<fs::path>{}) << address;
  }
  EXPECT_EQ(failure(url("/ok"), std::string(64, '0')), "받은 파일이 손상되었습니다 (체크섬 불일치). 다시 시도해 주세요.");
}

TEST_F(DownloadTest, NetworkAndServerFailuresRemoveThePartialFile) {
  const ScopedSettings short_timeout(download_settings(), [](DownloadSettings& settings) { settings.timeout = 0.5; });
  // In turn: two error statuses, a body cut short, a body that stalls, a port that refuses the
  // connection, and an address that is not HTTP at all.
  for (const std::string& address : {url("/missing"), url("/broken"), url("/cut"), url("/stall"),
                                     "http://127.0.0.1:" + std::to_string(test::refused_port()) + "/x",
                                     std::string("file:///etc/passwd")}) {
    // Without a digest nothing is verified, so the failure has to come from the transfer itself
    // and not from a checksum.
    const std::string message = failure(address, "");
    EXPECT_EQ(message.rfind("다운로드에 실패했습니다: ", 0), 0u) << address << ": " << message;
    EXPECT_EQ(partials(), std::vector<fs::path>{}) << address;
    EXPECT_FALSE(fs::exists(destination)) << address;
  }
}

TEST_F(DownloadTest, RenameRefusedTwentyTimesKeepsThePartialFile) {
  // A file cannot be renamed over a folder, so each attempt fails although the download itself was
  // complete and verified.
  test::write_file(destination / "inside", "a folder stands where the archive must go");
  EXPECT_EQ(failure(url("/ok"), sha), "다운로드 파일을 다른 프로그램이 사용 중입니다. 잠시 후 다시 시도해 주세요.");
  const auto left = partials();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(read_file(left.front()), BODY);
  EXPECT_NE(left.front(), temp / "archive.zip.part") << "a partial name of this download's own";
}

// Two launchers (or a launcher and tavirelctl) fetching one archive at once: each
// writes a partial file of its own, so each renames only what it verified.
TEST_F(DownloadTest, SimultaneousDownloadsOfOneArchiveEachVerifyTheirOwnFile) {
  std::vector<std::thread> downloads;
  // The slots exist before the first thread starts and the vector is not resized later, so each
  // thread can write its own without a lock. Results are compared after the joins.
  std::vector<std::string> failures(4);
  for (std::size_t i = 0; i < failures.size(); ++i)
    downloads.emplace_back([&, i] {
      try {
        // No progress callback is passed, since the fixture's one would append to `calls` from
        // four threads at once.
        _download(url("/ok"), destination, sha, 0);
      } catch (const InstallerError& error) {
        failures[i] = error.what();
      }
    });
  for (auto& download : downloads) download.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(test::sha256_of_file(destination), sha);
  EXPECT_EQ(partials(), std::vector<fs::path>{});
}

// The size only shapes progress and resuming; one that no 64-bit count holds
// (converting it would be undefined) or that is negative counts as not known.
TEST(ReplySize, AWholeCountOrNothing) {
  // Fractions are cut off, so 12.9 gives 12. 9.3e18 lies just above the largest signed 64-bit
  // value, about 9.22e18, and 18446744073709551615 is the largest unsigned one; both give 0. So do
  // a number written as a string, a missing field and a reply that is not an object.
  const std::pair<const char*, std::int64_t> cases[] = {
      {R"({"size": 123})", 123},  {R"({"size": 12.9})", 12},  {R"({"size": -5})", 0},
      {R"({"size": -0.5})", 0},   {R"({"size": 1e300})", 0},  {R"({"size": 9.3e18})", 0},
      {R"({"size": 18446744073709551615})", 0},  {R"({"size": "5"})", 0},  {R"({})", 0},  {"[1]", 0}};
  for (const auto& [reply, size] : cases)
    EXPECT_EQ(api::size_field(nlohmann::ordered_json::parse(reply), "size"), size) << reply;
}

}  // namespace
}  // namespace tavirel::launcher::installer
