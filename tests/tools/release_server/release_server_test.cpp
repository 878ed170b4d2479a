// The release server as its users meet it: a real process on loopback, a folder of
// releases on disk, and an HTTP(S) client.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/server_process.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// RELEASE_SERVER is a macro the build supplies, holding the path of the program under test;
// ServerProcess and run_child both get it as argv[0].
const std::string SERVER = RELEASE_SERVER;
// Marker text for files that lie outside files/. The refusal tests search reply bodies for it, so
// one hit means that content leaked.
const std::string SECRET = "TOP-SECRET-CONTENT";
// The layout shows whether the server sends the file's own bytes: parsing and dumping it with
// nlohmann::json would drop the line breaks and sort "launcher" before "releases". The Korean note
// covers text outside ASCII.
const std::string MANIFEST =
    "{\n  \"releases\": [{\"product\": \"quill\", \"version\": \"1.10.0\", \"notes\": \"첫 배포\"}],\n"
    "  \"launcher\": {\"version\": \"1.6.0\"}\n}\n";

// Lower-case hex SHA-256, worked out here from the bytes the test wrote, so the server's "sha256"
// is checked against an independent result.
std::string sha256_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    static constexpr char HEX[] = "0123456789abcdef";
    // High half of the byte first, then the low half: 0xAF gives 'a' and then 'f'.
    hex += HEX[digest[i] >> 4];
    hex += HEX[digest[i] & 0x0F];
  }
  return hex;
}

// Bytes that differ everywhere, so a misplaced range or piece shows.
std::string random_bytes(std::size_t count, unsigned seed) {
  // A fixed seed yields the same bytes in each run, so a failure can be repeated. Different seeds
  // keep the archives apart, and a mix-up between two products shows in the content.
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// Tells a Korean message from an English one without decoding UTF-8. Hangul syllables run from
// U+AC00 (EA B0 80) to U+D7A3 (ED 9E A3), so each starts with a byte from EA to ED. Continuation
// bytes stop at BF and cannot match.
bool has_hangul(const std::string& text) {
  for (unsigned char byte : text)
    if (byte >= 0xEA && byte <= 0xED) return true;
  return false;
}

// The `detail` of an error reply; empty when the body is no JSON object with a text `detail`.
std::string detail_of(const std::string& body) {
  // With exceptions off, a body that does not parse becomes a discarded value, which is no object
  // and so takes the empty return below. has_hangul is then false, and the calling test fails with
  // its own message instead of a throw.
  const Json reply = Json::parse(body, nullptr, false);
  if (!reply.is_object() || !reply.contains("detail") || !reply.at("detail").is_string()) return {};
  return reply.at("detail").get<std::string>();
}

std::unique_ptr<httplib::Client> client_for(int port) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
  // Five seconds each for connecting and reading, so a server that hangs fails the test instead of
  // blocking the whole run.
  client->set_connection_timeout(5);
  client->set_read_timeout(5);
  return client;
}

// A release folder:
//   quill        1.9.3 and 1.10.0 (with a README beside the zip), an empty 2.0.0 and
//                a 9.9.9 holding only a hidden file
//   runtime-ffmpeg 7.1, launcher 1.6.0 (a file name with a space)
//   leaky        1.0.0 whose only "archive" is a link to a file outside files/
//   outlink      a product folder that is a link to a folder outside files/
// and secret files outside files/ that must never be served.
struct ReleaseFolder {
  // The archive members are declared after dir but initialised before this body runs, so their
  // bytes are ready to be written here.
  ReleaseFolder() {
    write_file(dir / "manifest.json", MANIFEST);
    write_file(dir / "secret.txt", SECRET);
    // Laid out like a product folder, version and then archive, so that following the outlink link
    // below would find something servable: outlink, 1.0, secret.zip.
    write_file(dir / "private" / "1.0" / "secret.zip", SECRET);
    write_file(files() / "quill" / "1.9.3" / "quill-1.9.3.zip", old_quill);
    write_file(files() / "quill" / "1.10.0" / "quill-1.10.0.zip", quill);
    write_file(files() / "quill" / "1.10.0" / "README.txt", "read me");
    // Higher than 1.10.0 but without any file, so choosing the highest folder name alone would
    // pick the wrong version.
    fs::create_directories(files() / "quill" / "2.0.0");
    write_file(files() / "quill" / "9.9.9" / ".upload-in-progress", "x");
    write_file(files() / "runtime-ffmpeg" / "7.1" / "ffmpeg-7.1.zip", ffmpeg);
    write_file(files() / "launcher" / "1.6.0" / "Tavirel 1.6.0.zip", launcher);
    // create_symlink does not make parent folders, so the version folder has to exist first.
    fs::create_directories(files() / "leaky" / "1.0.0");
    fs::create_symlink(dir / "secret.txt", files() / "leaky" / "1.0.0" / "leak.zip");
    fs::create_directory_symlink(dir / "private", files() / "outlink");
  }
  fs::path files() const { return dir / "files"; }

  TempDir dir;
  // 307,217 bytes. The odd 17 keeps the length off a round block size, so the last piece is a
  // partial one.
  const std::string quill = random_bytes(300 * 1024 + 17, 1);  // several stream pieces
  const std::string old_quill = random_bytes(1000, 2);
  const std::string ffmpeg = random_bytes(4096, 3);
  const std::string launcher = random_bytes(777, 4);
};

// One server over one release folder for the tests that only read.
class ReleaseServer : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share one process and one folder and must leave
  // both unchanged; a test that writes belongs in OwnServer.
  static void SetUpTestSuite() {
    folder_ = new ReleaseFolder();
    // The log gets a folder of its own, outside the root being served.
    log_ = new TempDir();
    server_ = new ServerProcess({SERVER, "--root", folder_->dir.path().string()}, log_->path() / "server.log");
  }
  static void TearDownTestSuite() {
    // The server goes first, as it reads from one of the folders deleted after it and logs into
    // the other.
    delete server_;
    delete log_;
    delete folder_;
  }

  static int port() { return server_->port(); }
  static std::string base() { return "http://127.0.0.1:" + std::to_string(port()); }

  // Uses a new client, and so a new connection, for each call. The result is empty when no reply
  // arrived, so callers test it before reading a status or body.
  static httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers = {}) {
    return client_for(port())->Post(path.c_str(), headers, body, "application/json");
  }
  static Json download_info(const Json& request) {
    const auto reply = post("/v1/releases/download", request.dump());
    // Without a reply the caller gets a null value. Indexing that with ["version"] yields null
    // again, so the comparison fails instead of crashing.
    if (!reply) return {};
    EXPECT_EQ(reply->status, 200) << reply->body;
    // A body that is not JSON comes back as a discarded value, without a throw from the parser.
    return Json::parse(reply->body, nullptr, false);
  }
  // GET of a full address the server handed out.
  static httplib::Result fetch(const std::string& url, httplib::Headers headers = {}) {
    // Checks that the address points at this server before its front part is cut off. The url must
    // be at least as long as base(), or substr throws.
    EXPECT_TRUE(url.starts_with(base() + "/")) << url;
    return client_for(port())->Get(url.substr(base().size()).c_str(), headers);
  }

  static ReleaseFolder* folder_;
  static TempDir* log_;
  static ServerProcess* server_;
};

// Static members need a definition outside the class; they stay null until SetUpTestSuite fills
// them.
ReleaseFolder* ReleaseServer::folder_ = nullptr;
TempDir* ReleaseServer::log_ = nullptr;
ServerProcess* ReleaseServer::server_ = nullptr;

TEST_F(ReleaseServer, AnswersTheManifestAsWritten) {
  const auto reply = post("/v1/releases/manifest", "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // Compared as text, not as parsed JSON, so a change in spacing, key order or the final line
  // break counts as a failure.
  EXPECT_EQ(reply->body, MANIFEST);
  EXPECT_TRUE(reply->get_header_value("Content-Type").starts_with("application/json"));
}

TEST_F(ReleaseServer, OffersTheHighestVersionThatHoldsAnArchive) {
  // 1.10.0 orders above 1.9.3; the empty 2.0.0 and the 9.9.9 with only a hidden
  // file offer nothing; the zip wins over the README beside it.
  Json info = download_info({{"product", "quill"}});
  // Compared as text, "1.10.0" would sort below "1.9.3", since '1' comes before '9'; the parts
  // have to be compared as numbers, 10 against 9.
  EXPECT_EQ(info["version"], "1.10.0");
  EXPECT_EQ(info["file_name"], "quill-1.10.0.zip");
  EXPECT_EQ(info["size"], folder_->quill.size());
  EXPECT_EQ(info["sha256"], sha256_hex(folder_->quill));
  EXPECT_EQ(info["url"], base() + "/files/quill/1.10.0/quill-1.10.0.zip");

  const auto archive = fetch(info["url"].get<std::string>());
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->status, 200);
  EXPECT_EQ(archive->get_header_value("Content-Length"), std::to_string(folder_->quill.size()));
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps 300 KB of binary data out of the failure
  // message.
  EXPECT_TRUE(archive->body == folder_->quill) << "the archive came back changed";
}

TEST_F(ReleaseServer, ServesTheVersionAskedAndEveryKindOfProduct) {
  // An empty version counts like an absent one: both runtime-ffmpeg rows expect 7.1. In the
  // launcher row the space stays in file_name but is %20 in the url. content refers to strings in
  // folder_, which outlives the test.
  const struct {
    Json request;
    std::string version, file_name, url_tail;
    const std::string& content;
  } cases[] = {
      {{{"product", "quill"}, {"version", "1.9.3"}}, "1.9.3", "quill-1.9.3.zip", "/files/quill/1.9.3/quill-1.9.3.zip",
       folder_->old_quill},
      {{{"product", "runtime-ffmpeg"}}, "7.1", "ffmpeg-7.1.zip", "/files/runtime-ffmpeg/7.1/ffmpeg-7.1.zip",
       folder_->ffmpeg},
      {{{"product", "runtime-ffmpeg"}, {"version", ""}}, "7.1", "ffmpeg-7.1.zip",
       "/files/runtime-ffmpeg/7.1/ffmpeg-7.1.zip", folder_->ffmpeg},
      {{{"product", "launcher"}, {"version", "1.6.0"}}, "1.6.0", "Tavirel 1.6.0.zip",
       "/files/launcher/1.6.0/Tavirel%201.6.0.zip", folder_->launcher},
  };
  for (const auto& c : cases) {
    // Names the request in each failure below, as the checks in this loop carry no message of
    // their own.
    SCOPED_TRACE(c.request.dump());
    Json info = download_info(c.request);
    EXPECT_EQ(info["version"], c.version);
    EXPECT_EQ(info["file_name"], c.file_name);
    EXPECT_EQ(info["url"], base() + c.url_tail);
    EXPECT_EQ(info["sha256"], sha256_hex(c.content));
    EXPECT_EQ(info["size"], c.content.size());
    // Follows the url from the reply, not the expected one, so the address handed out is shown to
    // lead to the very bytes that were hashed.
    const auto archive = fetch(info.value("url", ""));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->status, 200);
    EXPECT_TRUE(archive->body == c.content);
  }
}

TEST_F(ReleaseServer, BuildsAddressesFromTheHostTheClientUsed) {
  const std::string port_text = std::to_string(port());
  const struct {
    std::string host, expected_start;
  } cases[] = {
      {"localhost:" + port_text, "http://localhost:" + port_text + "/files/"},
      {"[::1]:" + port_text, "http://[::1]:" + port_text + "/files/"},
      {"evil.example/path?x=", "http://127.0.0.1:" + port_text + "/files/"},
      {"a b", "http://127.0.0.1:" + port_text + "/files/"},
  };
  for (const auto& c : cases) {
    // The Host header given here takes the place of the one the client would send; the connection
    // itself still goes to 127.0.0.1.
    const auto reply = post("/v1/releases/download", R"({"product":"quill"})", {{"Host", c.host}});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << c.host;
    EXPECT_TRUE(Json::parse(reply->body)["url"].get<std::string>().starts_with(c.expected_start)) << reply->body;
  }
}

TEST_F(ReleaseServer, RefusesBadOrUnknownRequestsWithAKoreanDetail) {
  // The status tells two kinds of refusal apart. 400 is for a body of the wrong shape or type, or
  // a name with path parts such as ".." or a slash. 404 is for a well-formed name with nothing to
  // offer, which includes folders whose content is reached through a link to the outside.
  const struct {
    std::string body;
    int status;
  } cases[] = {
      {"not json", 400},
      {"[\"quill\"]", 400},
      {"{}", 400},
      {R"({"product": 5})", 400},
      {R"({"product": "quill", "version": 2})", 400},
      {R"({"product": "../files"})", 400},
      {R"({"product": "quill", "version": ".."})", 400},
      {R"({"product": "quill", "version": "1.10.0/../../.."})", 400},
      {R"({"product": "nope"})", 404},
      {R"({"product": "quill", "version": "3.0.0"})", 404},
      {R"({"product": "quill", "version": "2.0.0"})", 404},   // an empty version folder
      {R"({"product": "quill", "version": "9.9.9"})", 404},   // only a hidden file
      {R"({"product": "leaky"})", 404},                       // its file is a link to outside
      {R"({"product": "leaky", "version": "1.0.0"})", 404},
      {R"({"product": "outlink"})", 404},                     // the product folder leads outside
  };
  for (const auto& c : cases) {
    const auto reply = post("/v1/releases/download", c.body);
    ASSERT_TRUE(reply) << c.body;
    EXPECT_EQ(reply->status, c.status) << c.body;
    EXPECT_TRUE(has_hangul(detail_of(reply->body))) << c.body << " -> " << reply->body;
    // A refusal must not quote the linked file either; this matters for the leaky and outlink
    // rows.
    EXPECT_EQ(reply->body.find(SECRET), std::string::npos);
  }
  // An unknown address under /v1/ gets the same kind of JSON error, not a bare 404 from the HTTP
  // library.
  const auto unknown = post("/v1/releases/unknown", "{}");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_TRUE(has_hangul(detail_of(unknown->body))) << unknown->body;
}

TEST_F(ReleaseServer, HonoursASingleRange) {
  const std::string& data = folder_->quill;
  const std::string size = std::to_string(data.size());
  const std::string url = base() + "/files/quill/1.10.0/quill-1.10.0.zip";
  const struct {
    std::string range;
    int status;
    std::string content_range;
    std::string body;
  } cases[] = {
      {"bytes=10-19", 206, "bytes 10-19/" + size, data.substr(10, 10)},
      {"bytes=70000-", 206, "bytes 70000-" + std::to_string(data.size() - 1) + "/" + size, data.substr(70000)},
      {"bytes=-5", 206, "bytes " + std::to_string(data.size() - 5) + "-" + std::to_string(data.size() - 1) + "/" + size,
       data.substr(data.size() - 5)},
      {"bytes=100-99999999", 206, "bytes 100-" + std::to_string(data.size() - 1) + "/" + size, data.substr(100)},
      {"bytes=" + size + "-", 416, "bytes */" + size, ""},
      {"bytes=99999999-100000000", 416, "bytes */" + size, ""},
      {"bytes=0-0,5-6", 200, "", data},  // several ranges: the whole file
  };
  for (const auto& c : cases) {
    const auto reply = fetch(url, {{"Range", c.range}});
    ASSERT_TRUE(reply) << c.range;
    EXPECT_EQ(reply->status, c.status) << c.range;
    // A missing header reads as an empty string, so the row answered with 200 also checks that no
    // Content-Range is sent.
    EXPECT_EQ(reply->get_header_value("Content-Range"), c.content_range) << c.range;
    // For the 416 rows the expected body is empty, so this asks for a Content-Length of "0".
    EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(c.body.size())) << c.range;
    EXPECT_TRUE(reply->body == c.body) << c.range;
  }
}

TEST_F(ReleaseServer, NeverServesAnythingOutsideTheFilesFolder) {
  // Sent exactly as written, without the client's own encoding.
  auto client = client_for(port());
  client->set_url_encode(false);
  // Two statuses appear among the climbing paths. A segment that decodes to ".." or contains a
  // backslash (%5c) gets 400. Literal dots and an encoded slash (%2f) get 404, as do the links, a
  // missing archive and files beside files/.
  const struct {
    std::string path;
    int status;
  } cases[] = {
      {"/files/%2e%2e/%2e/secret.txt", 400},
      {"/files/quill/%2e%2e/%2e%2e", 400},
      {"/files/quill/1.10.0/..%5c..%5c..%5csecret.txt", 400},
      {"/files/quill/1.10.0/..%2f..%2f..%2fsecret.txt", 404},
      {"/files/../secret.txt", 404},
      {"/files/quill/../../secret.txt", 404},
      {"/files/leaky/1.0.0/leak.zip", 404},
      {"/files/outlink/1.0/secret.zip", 404},
      {"/files/quill/1.10.0/missing.zip", 404},
      {"/secret.txt", 404},
      {"/manifest.json", 404},
  };
  for (const auto& c : cases) {
    const auto reply = client->Get(c.path.c_str());
    ASSERT_TRUE(reply) << c.path;
    EXPECT_EQ(reply->status, c.status) << c.path;
    EXPECT_EQ(reply->body.find(SECRET), std::string::npos) << c.path;
    // Rules out a reply that has the right status but comes without the server's own message.
    EXPECT_TRUE(has_hangul(detail_of(reply->body))) << c.path;
  }
}

// Tests that change the release folder or the server get their own.
class OwnServer : public ::testing::Test {
 protected:
  // Starts the program on this test's folder, with extra arguments after --root. Tests keep the
  // result in a local variable, so the process object is destroyed before folder_, which belongs
  // to the fixture. Servers started in the same test share one log file.
  std::unique_ptr<ServerProcess> start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {SERVER, "--root", folder_.dir.path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<ServerProcess>(args, log_file());
  }
  fs::path log_file() const { return folder_.dir / "server.log"; }

  // Googletest builds a new fixture object for each test, so changes made here do not reach the
  // next one.
  ReleaseFolder folder_;
};

TEST_F(OwnServer, ReadsTheManifestAnewAtEachRequest) {
  const auto server = start();
  auto client = client_for(server->port());
  const fs::path manifest = folder_.dir / "manifest.json";
  const std::string edited = "{\"releases\": [], \"notices\": [{\"id\": \"n2\", \"title\": \"점검 안내\"}]}";
  const std::string odd = R"({"releases": [{"product": "quill", "size": 1e400, "notes": "\ud83d"}]})";
  // The steps run in order against one running server. The last one restores the good manifest
  // after five bad ones, to show that a failed read leaves nothing behind that spoils later
  // requests.
  const struct {
    std::string content;
    int status;
    std::string body;  // empty: a Korean detail is expected
  } steps[] = {
      {MANIFEST, 200, MANIFEST},
      {edited, 200, edited},
      {"\xEF\xBB\xBF" + edited, 200, edited},  // a byte-order mark from a Windows editor is dropped
      // Valid JSON that the JSON library refuses on its own: sent as written.
      {odd, 200, odd},
      {"{\"releases\": [", 500, ""},
      {"{\"notes\": \"\xff\"}", 500, ""},
      {"[1, 2]", 500, ""},
      {"", 500, ""},
      // Nested too deep for any launcher to read: refused, not served.
      {"{\"releases\": [], \"x\": " + std::string(30'000, '[') + std::string(30'000, ']') + "}", 500, ""},
      {MANIFEST, 200, MANIFEST},
  };
  for (const auto& step : steps) {
    write_file(manifest, step.content);
    const auto reply = client->Post("/v1/releases/manifest", "{}", "application/json");
    ASSERT_TRUE(reply);
    // Cut to 200 characters, since one step holds 60,000 brackets.
    EXPECT_EQ(reply->status, step.status) << step.content.substr(0, 200);
    if (!step.body.empty()) {
      EXPECT_EQ(reply->body, step.body);
    } else {
      EXPECT_TRUE(has_hangul(detail_of(reply->body))) << reply->body;
      // Messages of nlohmann::json contain "json.exception", so this word in the reply would mean
      // the parser's own error text was passed on to the user.
      EXPECT_EQ(reply->body.find("exception"), std::string::npos) << "no library text: " << reply->body;
    }
  }
  fs::remove(manifest);
  const auto missing = client->Post("/v1/releases/manifest", "{}", "application/json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 500);
  EXPECT_TRUE(has_hangul(detail_of(missing->body))) << missing->body;
}

TEST_F(OwnServer, FollowsArchivesAndVersionsPublishedWhileRunning) {
  const auto server = start();
  auto client = client_for(server->port());
  // Anything but a 200 reply becomes a null value, so the field comparisons below fail without a
  // throw.
  auto info = [&](const std::string& body) {
    const auto reply = client->Post("/v1/releases/download", body, "application/json");
    return reply && reply->status == 200 ? Json::parse(reply->body) : Json();
  };
  const fs::path archive = folder_.files() / "quill" / "1.10.0" / "quill-1.10.0.zip";
  // Also gives the server the chance to remember this archive's hash; without a first request the
  // replacements below would prove nothing about stale answers.
  ASSERT_EQ(info(R"({"product":"quill"})")["sha256"], sha256_hex(folder_.quill));

  // Replaced by a file of the same size and an older time stamp: still hashed anew.
  const std::string same_size = random_bytes(folder_.quill.size(), 9);
  const auto stamp = fs::last_write_time(archive);
  write_file(archive, same_size);
  // Neither the size nor a test for a newer time would notice this replacement: the length is
  // equal and the stamp is ten seconds before the first one.
  fs::last_write_time(archive, stamp - std::chrono::seconds(10));
  EXPECT_EQ(info(R"({"product":"quill"})")["sha256"], sha256_hex(same_size));

  const std::string shorter = "short archive";
  // Now the length changes too, so size and hash must both come from the new file; a mix of old
  // and new would make a client reject the download.
  write_file(archive, shorter);
  Json replaced = info(R"({"product":"quill"})");
  EXPECT_EQ(replaced["sha256"], sha256_hex(shorter));
  EXPECT_EQ(replaced["size"], shorter.size());

  // Neither the new version nor the new product below is followed by a restart, so the folders
  // have to be looked at again for later requests.
  write_file(folder_.files() / "quill" / "1.11.0" / "quill-1.11.0.zip", "newer");
  EXPECT_EQ(info(R"({"product":"quill"})")["version"], "1.11.0");
  write_file(folder_.files() / "brand-new" / "0.1.0" / "brand-new.zip", "new product");
  EXPECT_EQ(info(R"({"product":"brand-new"})")["sha256"], sha256_hex("new product"));
}

TEST_F(OwnServer, LinksNoticesToItsOwnPages) {
  // Just the first url is a path on this server. "//example.invalid/x" also starts with a slash
  // but names another host, so testing for the first character alone would rewrite it wrongly.
  const Json manifest = {{"notices",
                          {{{"id", "own"}, {"kind", "banner"}, {"url", "/pages/news.html"}},
                           {{"id", "web"}, {"kind", "link"}, {"url", "https://example.invalid/x"}},
                           {{"id", "other-host"}, {"kind", "link"}, {"url", "//example.invalid/x"}},
                           {{"id", "none"}, {"kind", "notice"}}}},
                         {"releases", Json::array()}};
  write_file(folder_.dir / "manifest.json", manifest.dump());
  write_file(folder_.dir / "pages" / "news.html", "<p>새 소식</p>");
  const auto server = start();
  auto client = client_for(server->port());
  const std::string base = "http://127.0.0.1:" + std::to_string(server->port());

  const auto reply = client->Post("/v1/releases/manifest", "{}", "application/json");
  ASSERT_TRUE(reply);
  // Copies the whole document and changes one field, so the comparison also shows that the other
  // notices and the releases came through untouched.
  Json expected = manifest;
  expected["notices"][0]["url"] = base + "/pages/news.html";
  EXPECT_EQ(Json::parse(reply->body), expected);
  // Port 1234 is not the one the server listens on. The link still repeats it, because the address
  // is built from what the client used to get here, not from the listening socket.
  const auto localhost = client->Post("/v1/releases/manifest", {{"Host", "localhost:1234"}}, "{}", "application/json");
  ASSERT_TRUE(localhost);
  EXPECT_EQ(Json::parse(localhost->body)["notices"][0]["url"], "http://localhost:1234/pages/news.html");

  const auto page = client->Get("/pages/news.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<p>새 소식</p>");
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // Sends the paths below as written, so that %2f and %2e reach the server still encoded.
  client->set_url_encode(false);
  for (const std::string path : {"/pages/missing.html", "/pages/..%2fmanifest.json", "/pages/%2e%2e", "/pages/"}) {
    const auto refused = client->Get(path.c_str());
    ASSERT_TRUE(refused) << path;
    // Accepts any error status, since what counts here is that the page is refused.
    EXPECT_GE(refused->status, 400) << path;
    // The word "releases" occurs in manifest.json, which lies one level above pages/, so finding
    // it would mean the path climbed out.
    EXPECT_EQ(refused->body.find("releases"), std::string::npos) << path;
  }
}

TEST_F(OwnServer, ServesHttpsWithAGeneratedCertificate) {
  const fs::path cert = folder_.dir / "tls" / "cert.pem";
  const fs::path key = folder_.dir / "tls" / "key.pem";
  fs::create_directories(cert.parent_path());
  const int made = run_child({.argv = {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                       "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                       key.string(), "-out", cert.string()},
                              .output_file = folder_.dir / "openssl.log"});
  ASSERT_EQ(made, 0) << read_file(folder_.dir / "openssl.log");

  const auto server = start({"--tls-cert", cert.string(), "--tls-key", key.string()});
  const std::string base = "https://127.0.0.1:" + std::to_string(server->port());
  EXPECT_EQ(server->first_line(), "listening on " + base);

  // client_for makes plain HTTP clients, so this test builds its own.
  httplib::SSLClient client("127.0.0.1", server->port());
  // A self-signed certificate is its own issuer, so naming it as the CA file lets verification
  // succeed while staying switched on.
  client.set_ca_cert_path(cert.string().c_str());
  client.enable_server_certificate_verification(true);
  client.set_connection_timeout(5);
  const auto manifest = client.Post("/v1/releases/manifest", "{}", "application/json");
  ASSERT_TRUE(manifest) << httplib::to_string(manifest.error());
  EXPECT_EQ(manifest->body, MANIFEST);

  const auto reply = client.Post("/v1/releases/download", R"({"product":"quill"})", "application/json");
  ASSERT_TRUE(reply);
  const std::string url = Json::parse(reply->body)["url"];
  // The download address must start with https as well; an http one would send the client to a
  // port that speaks TLS.
  ASSERT_TRUE(url.starts_with(base + "/files/")) << url;
  const auto archive = client.Get(url.substr(base.size()).c_str());
  ASSERT_TRUE(archive);
  EXPECT_TRUE(archive->body == folder_.quill);
}

TEST_F(OwnServer, StopsCleanlyOnSigtermAndSigint) {
  const struct {
    int signal_number;
    bool kept_alive;  // an idle kept-alive connection must not hold the stop up
  } cases[] = {{SIGTERM, true}, {SIGINT, false}};
  for (const auto& c : cases) {
    const auto server = start();
    auto client = client_for(server->port());
    // When true, the connection stays open after the reply. client lives until the end of the
    // round, so it is still open when the signal arrives.
    client->set_keep_alive(c.kept_alive);
    const auto reply = client->Post("/v1/releases/manifest", "{}", "application/json");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);

    server->send_signal(c.signal_number);
    // Exit code 0 within three seconds shows that the program handled the signal; a process killed
    // by the signal would not end with a normal exit code.
    EXPECT_EQ(server->wait_for_exit(std::chrono::seconds(3)), 0) << "signal " << c.signal_number;
    // Read after the exit, so the request's line must have reached the file by the time the
    // process is gone.
    EXPECT_NE(read_file(log_file()).find("POST /v1/releases/manifest 200\n"), std::string::npos)
        << read_file(log_file());
  }
}

TEST_F(OwnServer, RefusesAPortAnotherServerListensOn) {
  // Must stay alive through the test, since it is what occupies the port the second server asks
  // for.
  const auto first = start();
  // The second must end at once with "cannot listen", never announce the port.
  EXPECT_THROW(start({"--port", std::to_string(first->port())}), std::runtime_error);
  EXPECT_NE(read_file(log_file()).find("cannot listen"), std::string::npos) << read_file(log_file());
}

TEST(ReleaseServerCommandLine, RefusesWhatItCannotServe) {
  TempDir dir;
  const std::string root = dir.path().string();
  // Status 2 means the command line itself is refused: no root or a missing one, a port above
  // 65535 or not a number, a certificate without its key, an unknown option. Status 1 is for
  // complete arguments whose certificate files cannot be loaded.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"--root"}, 2},
      {{"--root", (dir / "missing").string()}, 2},
      {{"--root", root, "--port", "70000"}, 2},
      {{"--root", root, "--port", "eighty"}, 2},
      {{"--root", root, "--tls-cert", (dir / "cert.pem").string()}, 2},
      {{"--root", root, "--verbose"}, 2},
      {{"--root", root, "--tls-cert", (dir / "none.pem").string(), "--tls-key", (dir / "none.key").string()}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {SERVER};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Uses run_child, not ServerProcess, because these runs are expected to end by themselves
    // without listening.
    const int status = run_child({.argv = argv, .output_file = dir / "out.log"});
    const std::string output = read_file(dir / "out.log");
    EXPECT_EQ(status, c.status) << output;
    // A script that waits for this line must not take a refused start for a running server.
    EXPECT_EQ(output.find("listening on"), std::string::npos) << output;
    // The usage text is expected just for command line mistakes; it would not help with a
    // certificate that fails to load.
    if (c.status == 2) {
      EXPECT_NE(output.find("usage: release_server --root DIR"), std::string::npos) << output;
    }
  }
}

}  // namespace
}  // namespace tavirel::test
