/*
 * Runs the release client against a loopback HTTP server and checks what it sends, what it accepts
 * and what it keeps in the manifest cache. The fixture points SERVER_URL at that server and
 * TAVIREL_HOME at a temporary folder; a test sets the next answer with reply(), calls the client,
 * then looks at the recorded requests or the cache file. Cache saves go through background_writer,
 * so a test calls wait() before it reads the file's raw text. The last test needs neither server
 * nor folder and feeds parsed JSON straight to manifest_of().
 */
#include "launcher/release_client/api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/background_writer.h"
#include "launcher/release_client/transport_internal.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace api = tavirel::launcher::api;
namespace background_writer = tavirel::launcher::background_writer;
namespace transport = tavirel::launcher::transport;
using api::Json;
using tavirel::test::LoopbackServer;
using tavirel::test::ScopedEnv;
using tavirel::test::TempDir;

// Whole seconds since the epoch, the unit of "ts" in the cache file.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A release server on loopback named by TAVIREL_SERVER, and a fresh data root.
class ApiTest : public ::testing::Test {
 protected:
  // The old address is saved before anything changes, and the handler is in place before the
  // server starts. SERVER_URL is set last because the server's address is asked for only once it
  // is running.
  void SetUp() override {
    saved_server_url_ = transport::SERVER_URL;
    settings_.change([](transport::Settings& settings) { settings.http_timeout = 2.0; });
    transport::_forget_active_server_url();
    // The pattern matches every POST path, so a request to a wrong path is still answered and
    // shows up in paths_. The request is recorded before the answer goes out, so a test finds it
    // as soon as the client call returns.
    server_.http().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on a server thread while the test thread sets replies and reads the
      // records.
      std::lock_guard lock(guard_);
      paths_.push_back(req.path);
      bodies_.push_back(req.body);
      res.status = status_;
      res.set_content(reply_, "application/json");
    });
    server_.start();
    transport::SERVER_URL = server_.url();
  }

  // Runs before the fixture's members are destroyed, so home_ and its environment variable still
  // exist while pending saves finish.
  void TearDown() override {
    // No cache write may land in the data root after it is removed.
    background_writer::wait();
    transport::SERVER_URL = saved_server_url_;
    transport::_forget_active_server_url();
  }

  void reply(int status, std::string body) {
    std::lock_guard lock(guard_);
    status_ = status;
    reply_ = std::move(body);
  }

  // Returns a copy made under the lock, so the caller can examine it while the server goes on
  // recording.
  std::vector<std::string> paths() {
    std::lock_guard lock(guard_);
    return paths_;
  }
  std::vector<std::string> bodies() {
    std::lock_guard lock(guard_);
    return bodies_;
  }

  TempDir home_;
  // Declared after home_, whose path it needs. Members are destroyed in reverse order, so the
  // variable is restored before the folder goes.
  ScopedEnv home_env_{"TAVIREL_HOME", home_.path().string()};

 private:
  std::string saved_server_url_;
  tavirel::launcher::ScopedSettings<transport::Settings> settings_{transport::settings()};
  std::mutex guard_;
  int status_ = 200;
  std::string reply_ = "{}";
  std::vector<std::string> paths_;
  std::vector<std::string> bodies_;
  // Declared last and so destroyed first: the handler uses the lock, the reply and the records
  // above, which must outlive the server.
  LoopbackServer server_;
};

TEST_F(ApiTest, ManifestIsFetchedAndCachedWhole) {
  // As a compact reply, and spread over lines with escaped Korean: the file is
  // one line of UTF-8 either way.
  const std::vector<std::string> replies = {
      R"({"releases":[{"product":"quill","version":"2.1.0","meta":{"display_name":"퀼","desc":"블로그 자동화"}}],)"
      R"("notices":[],"launcher":{"version":"1.6.0"},"zeta":1,"alpha":2})",
      "{\n  \"releases\": [{\"product\": \"quill\", \"meta\": {\"desc\": \"\\ube14\\ub85c\\uadf8 \\uc790\\ub3d9\\ud654\"}}],\r\n"
      "  \"zeta\": 1,\n  \"alpha\": 2\n}\n",
  };
  for (const std::string& manifest_text : replies) {
    SCOPED_TRACE(manifest_text);
    reply(200, manifest_text);
    // Taken before the fetch, so the saved time must lie between this value and the clock after
    // loading, both ends included.
    const std::int64_t before = now_seconds();
    const api::Manifest manifest = api::manifest();
    EXPECT_EQ(manifest, api::manifest_of(Json::parse(manifest_text)));
    EXPECT_EQ(paths().back(), "/v1/releases/manifest");
    EXPECT_EQ(Json::parse(bodies().back()), Json::object());

    // manifest() can return before its save has reached the disk, and the lines below read the
    // file directly.
    background_writer::wait();
    const std::string file = tavirel::test::read_file(api::manifest_cache_file());
    EXPECT_EQ(file.find_first_of("\r\n"), std::string::npos) << "one line";
    EXPECT_NE(file.find("블로그 자동화"), std::string::npos) << "Korean is written as it is";
    // Member order is the server's, not sorted.
    EXPECT_LT(file.find("\"zeta\""), file.find("\"alpha\""));

    const auto [cached, ts] = api::load_manifest_cache();
    // Stops the test here when nothing was loaded, since the next line dereferences the optional.
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(*cached, manifest);
    EXPECT_GE(ts, before);
    EXPECT_LE(ts, now_seconds());
  }
}

TEST_F(ApiTest, FailedManifestLeavesTheCacheAlone) {
  reply(200, R"({"releases":[{"product":"quill","version":"1.0.0"}]})");
  const api::Manifest first = api::manifest();
  background_writer::wait();
  // Kept as raw text, so that a rewrite of the same manifest in another form would show as well.
  const std::string file_before = tavirel::test::read_file(api::manifest_cache_file());

  struct Case {
    int status;
    std::string body;
    std::string message;
    api::ApiError::Kind kind;
  };
  // The 404 passes on the server's own "detail" text, while the empty 500 falls back to a message
  // built from the status. The last case succeeds as HTTP, but its top level is an array instead
  // of an object, so the error is of kind reply and not server.
  for (const Case& c : {Case{404, R"({"detail":"매니페스트가 없습니다"})", "매니페스트가 없습니다", api::ApiError::Kind::server},
                        Case{500, "", "서버 오류 (500)", api::ApiError::Kind::server},
                        Case{200, R"([{"product":"quill"}])", "릴리스 서버의 응답 형식이 올바르지 않습니다.",
                             api::ApiError::Kind::reply}}) {
    SCOPED_TRACE(c.body);
    reply(c.status, c.body);
    try {
      api::manifest();
      // Does not leave the test, unlike FAIL(), so the remaining cases still run.
      ADD_FAILURE() << "expected ApiError";
    } catch (const api::ApiError& error) {
      EXPECT_EQ(error.what(), c.message);
      EXPECT_EQ(error.kind(), c.kind);
    }
  }
  // A save wrongly queued by a failed fetch would land by now, so the comparison cannot pass
  // merely by being early.
  background_writer::wait();
  EXPECT_EQ(tavirel::test::read_file(api::manifest_cache_file()), file_before);
  EXPECT_EQ(api::load_manifest_cache().manifest, first);
}

TEST_F(ApiTest, UnreachableServerIsAnApiErrorWithTheConnectionMessage) {
  // The fixture's server keeps running but is bypassed; TearDown puts the earlier address back.
  transport::SERVER_URL = "http://127.0.0.1:" + std::to_string(tavirel::test::refused_port());
  try {
    api::download_info("quill", "1.0.0");
    FAIL() << "expected ApiError";
  } catch (const api::ApiError& error) {
    // The message joins three parts: that the server cannot be reached, the reason (connection
    // refused), and what the user can check.
    EXPECT_EQ(std::string(error.what()),
              "릴리스 서버에 연결할 수 없습니다. 서버가 연결을 거부했습니다. 인터넷·PC 시간·보안 프로그램을 확인해 주세요.");
    EXPECT_EQ(error.kind(), api::ApiError::Kind::connection);
  }
}

// A number beyond the range of a double or an unpaired surrogate in release notes
// is valid JSON: the manifest is taken (the odd value as null or U+FFFD), cached,
// and read back from the cache the same way.
TEST_F(ApiTest, ManifestWithOddButValidJsonIsTakenAndCached) {
  const std::vector<std::pair<std::string, Json>> replies = {
      {R"({"releases":[{"product":"quill","version":"2.1.0","size":1e400}]})",
       Json::parse(R"({"releases":[{"product":"quill","version":"2.1.0","size":null}]})")},
      {R"({"releases":[{"product":"quill","notes":"새 기능 \ud83d"}],"notices":[{"id":"n1","created_at":-1e400}]})",
       Json::parse(R"({"releases":[{"product":"quill","notes":"새 기능 \ufffd"}],"notices":[{"id":"n1","created_at":null}]})")},
  };
  for (const auto& [text, expected] : replies) {
    SCOPED_TRACE(text);
    reply(200, text);
    EXPECT_EQ(api::manifest(), api::manifest_of(expected));
    // No wait() comes first, so load_manifest_cache() itself must return the manifest just taken
    // and not the one from the round before.
    EXPECT_EQ(api::load_manifest_cache().manifest, api::manifest_of(expected));
  }
}

TEST_F(ApiTest, DownloadInfoRequest) {
  reply(200, R"({"url":"https://cdn.tavirel.test/q.zip","file_name":"q.zip","sha256":"ab","size":3})");
  EXPECT_EQ(api::download_info("quill", "2.1.0").file_name, "q.zip");
  // Without a version the request leaves the member out altogether, instead of sending it empty or
  // null.
  api::download_info("runtime-ffmpeg");
  const std::vector<std::string> sent = bodies();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Json::parse(sent[0]), Json({{"product", "quill"}, {"version", "2.1.0"}}));
  EXPECT_EQ(Json::parse(sent[1]), Json({{"product", "runtime-ffmpeg"}}));
  EXPECT_EQ(paths().at(0), "/v1/releases/download");
}

TEST_F(ApiTest, DownloadInfoWithoutAddressOrNameIsRefused) {
  // Every reply here has status 200, so the refusal comes from the body alone: "url" and
  // "file_name" must both be present, "url" must be a non-empty string, and the top level must be
  // an object.
  for (const char* body : {R"({"file_name":"q.zip"})", R"({"url":"https://cdn.tavirel.test/q.zip"})",
                           R"({"url":"","file_name":"q.zip"})", R"({"url":5,"file_name":"q.zip"})",
                           R"(["https://cdn.tavirel.test/q.zip"])", "null"}) {
    SCOPED_TRACE(body);
    reply(200, body);
    EXPECT_THROW(api::download_info("quill", "1.0.0"), api::ApiError);
  }
}

TEST_F(ApiTest, CacheFileCases) {
  // The data root is still empty, and a missing file reads as no manifest with time 0, not as an
  // error.
  EXPECT_FALSE(api::load_manifest_cache().manifest.has_value());
  EXPECT_EQ(api::load_manifest_cache().ts, 0);

  struct Case {
    std::string text;
    bool has_manifest;
    std::int64_t ts;
  };
  // A time may be a number or a numeric string and loses its fraction: 1700000002.9 gives
  // 1700000002. A missing time is 0 and the manifest still counts, but a time that cannot be read,
  // such as "soon", null, true or 1e300 (beyond 64 bits), discards the manifest too. The reverse
  // does not hold: with an empty or non-object manifest the time survives, as in the cases giving
  // 5. Text that is not a whole JSON object gives neither.
  const std::vector<Case> cases = {
      {R"({"ts":1700000000,"manifest":{"releases":[]}})", true, 1700000000},
      {R"({"ts":1700000000,"manifest":{}})", false, 1700000000},
      {R"({"ts":"1700000001","manifest":{"releases":[]}})", true, 1700000001},
      {R"({"ts":1700000002.9,"manifest":{"releases":[]}})", true, 1700000002},
      {R"({"manifest":{"releases":[]}})", true, 0},
      {R"({"ts":5,"manifest":[1,2]})", false, 5},
      {R"({"ts":5})", false, 5},
      {R"({"ts":"soon","manifest":{"releases":[]}})", false, 0},
      {R"({"ts":null,"manifest":{"releases":[]}})", false, 0},
      {R"({"ts":true,"manifest":{"releases":[]}})", false, 0},
      {R"({"ts":1e300,"manifest":{"releases":[]}})", false, 0},
      {R"({"ts":"+-5","manifest":{"releases":[]}})", false, 0},
      {R"([{"ts":1,"manifest":{"releases":[]}}])", false, 0},
      {R"({"ts":1,"manifest":{"releases":[]})", false, 0},
      {"\x89PNG\r\n\x1a\n\xff\xfe", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Written directly instead of through save_manifest_cache(), which takes a JSON value and so
    // could not produce the broken texts.
    tavirel::test::write_file(api::manifest_cache_file(), c.text);
    const auto [manifest, ts] = api::load_manifest_cache();
    EXPECT_EQ(manifest.has_value(), c.has_manifest);
    EXPECT_EQ(ts, c.ts);
  }
}

TEST_F(ApiTest, SaveNeverFailsAndNeverLeavesHalfAFile) {
  // A data root that cannot be a folder: the save is silently dropped.
  {
    // A folder cannot be created below a regular file, so the save has nowhere to go.
    const std::filesystem::path blocker = home_ / "blocker";
    tavirel::test::write_file(blocker, "a file");
    ScopedEnv home("TAVIREL_HOME", (blocker / "root").string());
    api::save_manifest_cache(Json({{"releases", Json::array()}}));
    // Inside the block, so the attempt is over before the check and before TAVIREL_HOME is
    // restored.
    background_writer::wait();
    EXPECT_FALSE(std::filesystem::exists(blocker / "root"));
  }

  // Overlapping saves from several threads while another reads: every read sees
  // one whole save.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      // Until the first save lands there is no file, which is not a torn one. Once it exists, a
      // load without a manifest means that a partial file was seen, because a cut-off JSON text
      // does not parse.
      if (std::filesystem::exists(api::manifest_cache_file()) && !api::load_manifest_cache().manifest) ++torn;
    }
  });
  std::vector<std::thread> writers;
  // Four writers make 25 saves each, 100 in all. Each save carries 20000 copies of its writer's
  // letter, 'a' to 'd', which makes the file long enough for a piecemeal write to be noticed. Any
  // non-empty object loads as a manifest, so "releases" is not needed.
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([w] {
      for (int i = 0; i < 25; ++i)
        api::save_manifest_cache(Json({{"writer", w}, {"padding", std::string(20000, static_cast<char>('a' + w))}}));
    });
  }
  // The reader is stopped only after all writers have finished, so it keeps loading for as long as
  // saves are being made.
  for (auto& writer : writers) writer.join();
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(api::load_manifest_cache().manifest.has_value());
}

TEST(ApiManifestReaders, SkipWhatHasTheWrongShape) {
  const Json manifest = Json::parse(R"({
    "releases": [
      {"product": "quill", "version": "1.0.0", "meta": {"kind": "app"}},
      {"version": "2.0.0"},
      {"product": "", "version": "2.0.0"},
      {"product": 7},
      "loom",
      {"product": "loom", "meta": ["not", "an", "object"]}
    ],
    "notices": [{"id": "n1", "kind": "notice"}, 3, null, {"id": "b1", "kind": "banner"}],
    "launcher": {"version": 2}
  })");
  const api::Manifest records = api::manifest_of(manifest);
  const std::vector<api::Release>& releases = records.releases;
  // Two of the six entries remain, in their original order: a release needs a "product" that is a
  // non-empty string. The missing, empty and numeric products and the bare string "loom" are
  // dropped without affecting their neighbours.
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(releases[0].product, "quill");
  EXPECT_EQ(releases[1].product, "loom");
  // A missing version does not drop the release; the field just stays empty.
  EXPECT_FALSE(releases[1].version_text.has_value());
  EXPECT_EQ(releases[0].meta, Json({{"kind", "app"}}));
  // A "meta" of the wrong type is replaced by an empty object, so readers can look up members
  // without checking its type first.
  EXPECT_EQ(releases[1].meta, Json::object());
  // The number and the null are skipped, while entries of kind "notice" and "banner" share this
  // one list.
  EXPECT_EQ(records.notices.size(), 2u);
  // The version is the number 2 and not a string, so the whole launcher record is left out.
  EXPECT_FALSE(records.launcher.has_value());

  // The first text has the wrong type under each name, and the others are not objects at all. Both
  // give empty records instead of an exception.
  for (const char* text : {R"({"releases":{"product":"quill"},"notices":"none","launcher":"1.6.0"})", "[1,2]",
                           "null", R"("manifest")"}) {
    SCOPED_TRACE(text);
    const api::Manifest odd = api::manifest_of(Json::parse(text));
    EXPECT_TRUE(odd.releases.empty());
    EXPECT_TRUE(odd.notices.empty());
    EXPECT_FALSE(odd.launcher.has_value());
  }
  // The launcher record is read on its own, even when releases and notices are absent.
  EXPECT_EQ(api::manifest_of(Json::parse(R"({"launcher":{"version":"1.6.0"}})")).launcher,
            api::LauncherRelease{.version = "1.6.0"});
}

}  // namespace
