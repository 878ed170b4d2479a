// Installs from servers that misbehave byte by byte (the scripted fault server):
// each fault either ends in a Korean message with the installed version, its
// record and its folder exactly as they were, or is one a download survives;
// either way the next install succeeds and leaves nothing behind.
#ifndef _WIN32
#include "launcher/installer/install.h"

#include <gtest/gtest.h>

#include <regex>

#include <map>
#include <memory>
#include <optional>
#include <random>

#include "launcher/config.h"
#include "launcher/module_settings.h"
#include "launcher/paths.h"
#include "launcher/release_client/transport_internal.h"
#include "support/fault_server.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::Fault;
using test::Reply;

constexpr const char* FILES = "/files/sample.zip";
constexpr const char* DOWNLOAD_FAILED = "다운로드에 실패했습니다";
constexpr const char* CUT = "다운로드에 실패했습니다: 서버가 파일을 끝까지 보내지 않았습니다. 잠시 후 다시 시도해 주세요.";
constexpr const char* CHECKSUM = "체크섬 불일치";
constexpr const char* WEB_PAGE = "프로그램 파일 대신 웹 페이지를 받았습니다";
constexpr const char* EMPTY = "프로그램 파일 대신 빈 응답을 받았습니다. 잠시 후 다시 시도해 주세요.";
constexpr const char* SERVER_ERROR =
    "프로그램 파일 대신 서버의 오류 메시지를 받았습니다: 파일을 찾을 수 없습니다. 잠시 후 다시 시도해 주세요.";

// Bytes that do not compress, so the archive is as long as its member.
std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

class FaultsTest : public ::testing::Test {
 protected:
  test::FaultServer server;
  test::TempDir scratch;
  std::unique_ptr<test::TempDir> home_dir;
  std::unique_ptr<test::ScopedEnv> home;
  test::ScopedEnv server_env{"TAVIREL_SERVER", server.url()};

  void SetUp() override { config::init(); }

  // A fresh data root with version 1.0.0 of "sample" installed from the fault server.
  void fresh_install() {
    home.reset();
    home_dir = std::make_unique<test::TempDir>();
    home = std::make_unique<test::ScopedEnv>("TAVIREL_HOME", home_dir->path().string());
    publish("1.0.0", {});
    ASSERT_TRUE(install("sample", *api::release_of({{"product", "sample"}, {"version", "1.0.0"}})));
  }

  // Publishes `version` at FILES (replies scripted), or at `url` when given.
  void publish(const std::string& version, std::vector<Reply> script, const std::string& url = {}) {
    const fs::path archive = scratch / "sample.zip";
    test::write_zip(archive, {{.name = "sample/Sample.exe", .data = "program " + version, .unix_mode = 0755},
                              {.name = "sample/data.bin", .data = noise(300'000, version.size()), .store = true}});
    const std::string bytes = test::read_file(archive);
    const Json info = {{"url", url.empty() ? server.url() + FILES : url},
                       {"file_name", "sample-" + version + ".zip"},
                       {"sha256", test::sha256_of_file(archive)},
                       {"size", bytes.size()},
                       {"version", version}};
    fs::remove(archive);
    server.file(FILES, bytes, std::move(script));
    server.json("/v1/releases/download", info.dump());
    archive_bytes = bytes;
  }

  // The message of an install of 2.0.0, or "" when it succeeded.
  std::string install_update() {
    try {
      const auto entry = install("sample", *api::release_of({{"product", "sample"}, {"version", "2.0.0"}}));
      EXPECT_TRUE(entry && entry->version == "2.0.0");
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  struct Installed {
    std::string record;
    std::map<std::string, std::string> files;
    bool operator==(const Installed&) const = default;
  };
  Installed installed() const {
    return {test::read_file(paths::root() / "installed.json"), test::files_below(paths::version_dir("sample", "1.0.0"))};
  }

  // After a successful update: the new version and the replaced one, nothing else.
  void expect_clean_update() {
    EXPECT_EQ(test::names_in(paths::app_dir("sample")), (std::vector<std::string>{"1.0.0", "2.0.0"}));
    EXPECT_EQ(test::read_file(paths::version_dir("sample", "2.0.0") / "Sample.exe"), "program 2.0.0");
    EXPECT_EQ(test::names_in(paths::downloads_dir()), std::vector<std::string>{}) << "no archive or partial left";
  }

  std::string archive_bytes;
};

TEST_F(FaultsTest, EachFaultFailsWithTheInstalledVersionIntactOrIsSurvived) {
  struct Case {
    const char* what;
    std::vector<Reply> script;
    // One per attempt: a fragment of its message, or "" for success.
    std::vector<std::string> outcomes;
    // The bytes the partial file keeps for the next attempt after the last failure.
    std::size_t kept = 0;
  };
  const std::vector<Case> cases = {
      {"cut before the first byte", {{Fault::cut, 0}}, {CUT}},
      {"cut mid-body", {{Fault::cut, 123'457}}, {CUT}},
      {"announced length shorter than the body", {{Fault::short_length, 1000}}, {CHECKSUM}},
      {"drip below the speed floor", {{Fault::drip, 2000, std::chrono::milliseconds(100)}}, {DOWNLOAD_FAILED}},
      {"a web page with status 200", {{Fault::html_page}}, {WEB_PAGE}},
      {"an XHTML page called a file", {{Fault::xhtml_page}}, {WEB_PAGE}},
      {"a JSON error with status 200", {{Fault::json_error}}, {SERVER_ERROR}},
      {"an empty body with status 200", {{Fault::empty_body}}, {EMPTY}},
      // What was received before a cut is kept through a page answering the
      // next attempt (below, the well-served attempt continues it).
      {"cut, then a web page", {{Fault::cut, 200'000}, {Fault::html_page}}, {CUT, WEB_PAGE}, 200'000},
      {"cut, then an XHTML page", {{Fault::cut, 200'000}, {Fault::xhtml_page}}, {CUT, WEB_PAGE}, 200'000},
      {"cut, then a JSON error", {{Fault::cut, 200'000}, {Fault::json_error}}, {CUT, SERVER_ERROR}, 200'000},
      {"redirect loop", {{Fault::redirect_loop}}, {DOWNLOAD_FAILED}},
      {"redirect chain past the client's limit of 10", {{Fault::redirect_chain, 11}}, {DOWNLOAD_FAILED}},
      // Nobody asked for compression, so the compressed bytes are what arrived:
      // they are not the digest's file.
      {"gzip body", {{Fault::gzip}}, {CHECKSUM}},
      {"deflate body", {{Fault::deflate}}, {CHECKSUM}},
      // Faults a download survives.
      {"junk past the announced length", {{Fault::extra_bytes, 5000}}, {""}},
      {"redirect chain within the limit", {{Fault::redirect_chain, 10}}, {""}},
      {"cut, then the range asked to continue is ignored", {{Fault::cut, 200'000}, {Fault::ignore_range}},
       {CUT, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_install();
    const Installed before = installed();
    publish("2.0.0", c.script);
    // A speed floor the drip stays under for a second ends its download
    // quickly; only there, so that a busy machine fails no other case.
    std::optional<ScopedSettings<transport::Settings>> floor;
    if (c.script.front().fault == Fault::drip)
      floor.emplace(transport::settings(), [](transport::Settings& settings) {
        settings.low_speed_limit = 50'000;
        settings.low_speed_time = std::chrono::seconds(1);
      });
    for (const std::string& expected : c.outcomes) {
      const std::string message = install_update();
      if (expected.empty()) {
        EXPECT_EQ(message, "");
        continue;
      }
      EXPECT_NE(message.find(expected), std::string::npos) << message;
      // Korean only: no word of libcurl's or the system's English.
      EXPECT_FALSE(std::regex_search(std::regex_replace(message, std::regex("Tavirel"), ""), std::regex("[a-z]{4,}")))
          << message;
      EXPECT_EQ(installed(), before) << "the record and the installed folder are untouched";
      EXPECT_EQ(test::names_in(paths::app_dir("sample")), std::vector<std::string>{"1.0.0"}) << "no staging or new folder";
    }
    floor.reset();
    if (c.kept != 0) {
      std::size_t kept = 0;
      for (const auto& item : fs::directory_iterator(paths::downloads_dir()))
        if (item.path().string().ends_with(".resume.part")) kept = fs::file_size(item.path());
      EXPECT_EQ(kept, c.kept) << "what was received before stays for the next attempt";
    }
    if (!c.outcomes.back().empty()) {
      // The same archive, served well: a partial kept from a cut is continued.
      server.file(FILES, archive_bytes);
      EXPECT_EQ(install_update(), "");
    }
    expect_clean_update();
  }
}

// A download address whose server presents a certificate of the test CA for
// another name fails even where the test CA is trusted; the same server with
// the right name's certificate is the control.
TEST_F(FaultsTest, CertificateForAnotherNameFails) {
  for (const test::Tls tls : {test::Tls::wrong_name_cert, test::Tls::server_cert}) {
    SCOPED_TRACE(tls == test::Tls::server_cert ? "right name" : "wrong name");
    fresh_install();
    const Installed before = installed();
    test::LoopbackServer files(tls);
    files.http().Get(FILES, [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(archive_bytes, "application/zip");
    });
    files.start();
    // The direct route is the one road that trusts extra roots: the download's
    // host is routed to loopback, and the test CA is trusted on it.
    ScopedSettings<transport::Settings> trust(transport::settings(), [&](transport::Settings& settings) {
      settings.default_server_url = server.url();
      settings.direct_server_routes = {{.host = "localhost", .ipv4 = "127.0.0.1"}};
      settings.extra_roots_pem = test::cert_text("ca.pem");
    });
    publish("2.0.0", {}, files.url("localhost") + FILES);
    const std::string message = install_update();
    if (tls == test::Tls::server_cert) {
      EXPECT_EQ(message, "");
      expect_clean_update();
      continue;
    }
    EXPECT_NE(message.find(DOWNLOAD_FAILED), std::string::npos) << message;
    EXPECT_NE(message.find("HTTPS 인증서를 확인하지 못했습니다"), std::string::npos) << message;
    EXPECT_EQ(installed(), before);
    EXPECT_EQ(test::names_in(paths::app_dir("sample")), std::vector<std::string>{"1.0.0"});
  }
}

}  // namespace
}  // namespace tavirel::launcher::installer
#endif
