// `release_server publish` as a publisher meets it: the real command on a real
// release folder, and the real server answering from what it wrote.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/release_client/release_signature.h"
#include "support/child_process.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"
#include "support/zip_builder.h"

namespace tavirel::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const std::string SERVER = RELEASE_SERVER;

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error
};

class Publish : public ::testing::Test {
 protected:
  fs::path root() const { return dir_ / "releases"; }
  fs::path archive(const std::string& name, const std::vector<ZipMember>& members) const {
    const fs::path file = dir_ / "archives" / name;
    fs::create_directories(file.parent_path());
    write_zip(file, members);
    return file;
  }
  fs::path program_archive(const std::string& name, const std::string& content = "program") const {
    return archive(name, {{.name = "QuillRunner", .data = content, .unix_mode = 0755}});
  }

  Outcome publish(std::vector<std::string> args) const {
    std::vector<std::string> argv = {SERVER, "publish", "--root", root().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path log = dir_ / "publish.log";
    Outcome outcome;
    outcome.status = run_child({.argv = argv, .output_file = log});
    outcome.output = read_file(log);
    return outcome;
  }

  Json manifest() const { return Json::parse(read_file(root() / "manifest.json")); }

  // Every file below the release folder and its content; the lock file that
  // orders publishers is no part of what is published.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      const std::string relative = fs::relative(entry.path(), root()).string();
      if (relative == "manifest.json.lock") continue;
      files[relative] = entry.is_regular_file() ? read_file(entry.path()) : "<folder>";
    }
    return files;
  }

  void SetUp() override { fs::create_directories(root()); }

  TempDir dir_;
};

TEST_F(Publish, PutsAReleaseWhereTheServerOffersIt) {
  const fs::path quill = program_archive("build-output.zip", std::string(200000, 'q'));
  const Outcome done = publish({"quill", "1.9.3", quill.string(), "--notes", "예약 발행을 지원합니다.", "--meta",
                                R"({"entry": "QuillRunner", "display_name": "퀼"})", "--created-at", "1700000000"});
  ASSERT_EQ(done.status, 0) << done.output;

  const fs::path placed = root() / "files" / "quill" / "1.9.3" / "quill-1.9.3.zip";
  EXPECT_EQ(read_file(placed), read_file(quill));
  const Json expected = {{"releases",
                          {{{"product", "quill"},
                            {"version", "1.9.3"},
                            {"sha256", sha256_of_file(quill)},
                            {"size", fs::file_size(quill)},
                            {"notes", "예약 발행을 지원합니다."},
                            {"created_at", 1700000000},
                            {"meta", {{"entry", "QuillRunner"}, {"display_name", "퀼"}}}}}}};
  EXPECT_EQ(manifest(), expected);
  // Nothing but the archive is left behind: no hidden copy, no trial folder.
  EXPECT_EQ(snapshot().size(), 5u) << "manifest.json, files, files/quill, its version folder and the archive";

  // What the server answers agrees with the record, and the bytes are the archive's.
  ServerProcess server({SERVER, "--root", root().string()}, dir_ / "server.log");
  httplib::Client client("127.0.0.1", server.port());
  const auto info = client.Post("/v1/releases/download", R"({"product": "quill"})", "application/json");
  ASSERT_TRUE(info);
  const Json reply = Json::parse(info->body);
  EXPECT_EQ(reply["sha256"], expected["releases"][0]["sha256"]);
  EXPECT_EQ(reply["size"], expected["releases"][0]["size"]);
  const auto file = client.Get("/files/quill/1.9.3/quill-1.9.3.zip");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->body == read_file(quill));

  // Without --created-at the release is stamped now.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_EQ(publish({"quill", "1.9.4", program_archive("next.zip").string()}).status, 0);
  const auto stamped = manifest()["releases"][0]["created_at"].get<std::int64_t>();
  EXPECT_GE(stamped, before);
  EXPECT_LE(stamped, before + 60);
}

TEST_F(Publish, SignedReleasesCarryTheSignatureToTheirDownload) {
  const fs::path keys = dir_ / "keys";
  const fs::path log = dir_ / "keygen.log";
  ASSERT_EQ(run_child({.argv = {SERVER, "keygen", "--out", keys.string()}, .output_file = log}), 0) << read_file(log);
  const std::string public_text = read_file(keys / "release-signing.pub");
  EXPECT_EQ(read_file(log), public_text);
  const std::vector<std::string> pinned = launcher::release_signature::keys_of_text(public_text);
  ASSERT_EQ(pinned.size(), 1u);
#ifndef _WIN32
  EXPECT_EQ(fs::status(keys / "release-signing.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  // A second keygen into the folder would lose the key every launcher trusts.
  const std::string private_text = read_file(keys / "release-signing.key");
  EXPECT_EQ(run_child({.argv = {SERVER, "keygen", "--out", keys.string()}, .output_file = log}), 1);
  EXPECT_EQ(read_file(keys / "release-signing.key"), private_text);

  const std::string key = (keys / "release-signing.key").string();
  ASSERT_EQ(publish({"quill", "1.0.0", program_archive("q.zip").string(), "--sign-key", key}).status, 0);
  ASSERT_EQ(publish({"--runtime", "ffmpeg", "6.1", program_archive("f.zip").string(), "--sign-key", key}).status, 0);
  ASSERT_EQ(publish({"--launcher", "1.6.0", program_archive("l.zip").string(), "--sign-key", key}).status, 0);

  ServerProcess server({SERVER, "--root", root().string()}, dir_ / "server.log");
  httplib::Client client("127.0.0.1", server.port());
  const auto download = [&](const std::string& product) {
    const auto info = client.Post("/v1/releases/download", Json{{"product", product}}.dump(), "application/json");
    return info ? Json::parse(info->body) : Json();
  };
  const auto verdict = [&](const Json& reply) {
    return launcher::release_signature::check(
        {reply.value("product", ""), reply["version"], reply["file_name"], reply["size"], reply["sha256"]},
        reply.value("signature", ""), pinned);
  };
  for (const std::string product : {"quill", "runtime-ffmpeg", "launcher"}) {
    Json reply = download(product);
    reply["product"] = product;
    EXPECT_EQ(verdict(reply), launcher::release_signature::Verdict::valid) << product << ": " << reply.dump();
  }
  EXPECT_EQ(manifest()["releases"][0]["signature"], download("quill")["signature"]);
  EXPECT_EQ(manifest()["launcher"]["signature"], download("launcher")["signature"]);

  // The same version rebuilt and published unsigned takes no old signature along.
  ASSERT_EQ(publish({"quill", "1.0.0", program_archive("q.zip", "rebuilt").string()}).status, 0);
  EXPECT_FALSE(manifest()["releases"][0].contains("signature"));
  EXPECT_FALSE(download("quill").contains("signature"));

  // A key that cannot be read changes nothing.
  write_file(dir_ / "bad.key", "-----BEGIN EC PRIVATE KEY-----\nAAAA\n-----END EC PRIVATE KEY-----\n");
  const auto before = snapshot();
  const Outcome refused = publish({"quill", "1.0.1", program_archive("n.zip").string(), "--sign-key",
                                   (dir_ / "bad.key").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("not a P-256 private key"), std::string::npos) << refused.output;
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Publish, KeepsEveryOtherEntryAndMember) {
  const Json original = {
      {"releases",
       {{{"product", "loom"}, {"version", "1.0"}, {"sha256", "ab"}, {"size", 3}, {"notes", "로움"}},
        "not a record",
        {{"product", "quill"},
         {"version", "1.9.3"},
         {"notes", "old notes"},
         {"channel", "beta"},
         {"meta", {{"entry", "QuillRunner"}}}},
        {{"product", "parlor"}, {"version", "2.0"}, {"meta", {{"multi", true}}}}}},
      {"notices", {{{"id", "n1"}, {"kind", "banner"}, {"title", "안내"}, {"url", "/pages/a.html"}}}},
      {"launcher", {{"version", "1.5.0"}, {"channel", "stable"}}},
      {"mirror", {{"region", "kr"}, {"weights", {1.5, -2, 18446744073709551615u}}}}};
  write_file(root() / "manifest.json", "\xEF\xBB\xBF" + original.dump(4));

  ASSERT_EQ(publish({"quill", "1.10.0", program_archive("q.zip").string()}).status, 0);
  Json expected = original;
  Json& quill = expected["releases"][2];
  quill["version"] = "1.10.0";
  quill.erase("notes");  // the old version's notes do not describe the new one
  const Json after = manifest();
  const Json& written = after["releases"][2];
  for (const char* key : {"sha256", "size", "created_at"}) quill[key] = written.value(key, Json());
  EXPECT_EQ(after, expected);
  EXPECT_EQ(written["sha256"], sha256_of_file(dir_ / "archives" / "q.zip"));

  ASSERT_EQ(publish({"quill", "1.10.0", program_archive("q.zip", "rebuilt").string(), "--notes", "다시 빌드"}).status,
            0);
  EXPECT_EQ(manifest()["releases"][2]["notes"], "다시 빌드");
  EXPECT_EQ(manifest()["releases"][2]["meta"], Json({{"entry", "QuillRunner"}}));

  ASSERT_EQ(publish({"--launcher", "1.6.0", program_archive("launcher.zip").string()}).status, 0);
  expected = manifest();
  EXPECT_EQ(expected["launcher"], Json({{"version", "1.6.0"}, {"channel", "stable"}}));
  EXPECT_TRUE(fs::is_regular_file(root() / "files" / "launcher" / "1.6.0" / "Tavirel-1.6.0.zip"));

  // A shared runtime is an archive only: the manifest is not even rewritten.
  const std::string text = read_file(root() / "manifest.json");
  ASSERT_EQ(publish({"--runtime", "ffmpeg", "6.1", program_archive("ffmpeg.zip").string()}).status, 0);
  EXPECT_EQ(read_file(root() / "manifest.json"), text);
  EXPECT_TRUE(fs::is_regular_file(root() / "files" / "runtime-ffmpeg" / "6.1" / "ffmpeg-6.1.zip"));
}

TEST_F(Publish, RefusesWhatTheLauncherWouldRefuseAndChangesNothing) {
  write_file(root() / "manifest.json", R"({"releases": [{"product": "quill", "version": "1.0"}]})");
  ASSERT_EQ(publish({"quill", "1.0", program_archive("good.zip").string()}).status, 0);
  write_file(dir_ / "archives" / "not-a-zip.zip", "PK but not really");
  const fs::path good = dir_ / "archives" / "good.zip";
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"../quill", "1.0", good.string()}, "not a product code"},
      {{"quill", "1 0", good.string()}, "not a version"},
      {{"Ω", "1.0", good.string()}, "not a product code"},
      {{"runtime-ffmpeg", "1.0", good.string()}, "--runtime ffmpeg"},
      {{"launcher", "1.0", good.string()}, "--launcher"},
      {{"--runtime", "../ffmpeg", "1.0", good.string()}, "not a runtime name"},
      {{"quill", "2.0", (dir_ / "archives" / "missing.zip").string()}, "cannot read"},
      {{"quill", "2.0", (dir_ / "archives" / "not-a-zip.zip").string()}, "압축 파일이 손상되었습니다"},
      {{"quill", "2.0", archive("climbs.zip", {{.name = "../evil", .data = "x"}}).string()}, "잘못된 경로"},
      {{"quill", "2.0", archive("absolute.zip", {{.name = "/etc/evil", .data = "x"}}).string()}, "잘못된 경로"},
      {{"quill", "2.0", archive("clash.zip", {{.name = "a", .data = "x"}, {.name = "a/b", .data = "y"}}).string()},
       "같은 이름의 파일과 폴더"},
      {{"quill", "2.0", archive("folders-only.zip", {{.name = "docs/", .folder = true}}).string()}, "no files"},
      {{"quill", "2.0", good.string(), "--meta", R"({"requires": ["../ffmpeg"]})"}, "not a runtime name"},
      {{"quill", "2.0", good.string(), "--meta", R"({"entry": "../../outside"})"}, "leaves the product's folder"},
  };
  const auto before = snapshot();
  for (const auto& c : cases) {
    const Outcome refused = publish(c.args);
    EXPECT_EQ(refused.status, 1) << c.args[0] << " " << c.args[1] << ": " << refused.output;
    EXPECT_NE(refused.output.find(c.says), std::string::npos) << refused.output;
    EXPECT_EQ(snapshot(), before) << refused.output;
  }

  // Another archive already in the version folder could be the one the server
  // picks; and a broken manifest is not overwritten.
  write_file(root() / "files" / "quill" / "1.0" / "handmade.zip", "x");
  const Outcome beside = publish({"quill", "1.0", good.string()});
  EXPECT_EQ(beside.status, 1);
  EXPECT_NE(beside.output.find("already holds handmade.zip"), std::string::npos) << beside.output;
  write_file(root() / "manifest.json", R"({"releases": [)");
  const auto broken = snapshot();
  const Outcome unreadable = publish({"quill", "3.0", good.string()});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(unreadable.output.find("manifest.json is not valid JSON"), std::string::npos) << unreadable.output;
  EXPECT_EQ(snapshot(), broken);
}

TEST_F(Publish, WarnsAboutWhatTheLauncherWouldMissButPublishes) {
  const Outcome published = publish({"reelsmith", "0.9", archive("r.zip", {{.name = "readme.txt", .data = "x"}}).string(),
                                     "--meta", R"({"requires": ["ffmpeg", "chrome"]})"});
  EXPECT_EQ(published.status, 0) << published.output;
  EXPECT_NE(published.output.find("warning: no runtime-ffmpeg is published"), std::string::npos) << published.output;
  EXPECT_EQ(published.output.find("runtime-chrome"), std::string::npos) << "Chrome is no runtime of ours";
  EXPECT_NE(published.output.find("finds no \"Tavirel_실행.bat\""), std::string::npos) << published.output;

  const Outcome extension = publish({"sidekick", "0.1", archive("s.zip", {{.name = "popup.html", .data = "x"}}).string()});
  EXPECT_EQ(extension.status, 0);
  EXPECT_NE(extension.output.find("without a manifest.json"), std::string::npos) << extension.output;
}

TEST_F(Publish, ReadersNeverSeeHalfAManifestAndConcurrentPublishersLoseNothing) {
  write_file(root() / "manifest.json", Json({{"releases", Json::array()}, {"notices", Json::array()}}).dump());
  ServerProcess server({SERVER, "--root", root().string()}, dir_ / "server.log");
  std::atomic<bool> done{false};
  std::atomic<int> answers{0};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", server.port());
    while (!done) {
      const auto reply = client.Post("/v1/releases/manifest", "{}", "application/json");
      ++answers;
      if (!reply || reply->status != 200 || Json::parse(reply->body, nullptr, false).is_discarded()) ++bad;
    }
  });

  const fs::path program = program_archive("p.zip");
  std::vector<std::unique_ptr<Child>> publishers;
  for (int i = 0; i < 8; ++i) {
    publishers.push_back(std::make_unique<Child>(ChildOptions{
        .argv = {SERVER, "publish", "--root", root().string(), "product" + std::to_string(i), "1.0", program.string(),
                 "--notes", std::string(20000, 'n')}}));
  }
  for (auto& publisher : publishers) EXPECT_EQ(publisher->wait(), 0);
  done = true;
  reader.join();

  EXPECT_GT(answers.load(), 0);
  EXPECT_EQ(bad.load(), 0) << "a reader saw a manifest that was half written";
  std::vector<std::string> products;
  const Json published = manifest();
  for (const Json& record : published["releases"]) products.push_back(record["product"]);
  std::sort(products.begin(), products.end());
  EXPECT_EQ(products, (std::vector<std::string>{"product0", "product1", "product2", "product3", "product4",
                                                "product5", "product6", "product7"}));
}

TEST_F(Publish, CommandLineMistakesShowTheUsage) {
  const std::string zip = program_archive("q.zip").string();
  const std::vector<std::vector<std::string>> cases = {
      {"quill", "1.0"},
      {"quill", "1.0", zip, "extra"},
      {"--launcher", "quill", "1.0", zip},
      {"--launcher", "1.0", zip, "--notes", "x"},
      {"--runtime", "ffmpeg", "1.0", zip, "--meta", "{}"},
      {"quill", "1.0", zip, "--meta", "[1]"},
      {"quill", "1.0", zip, "--meta", "{broken"},
      {"quill", "1.0", zip, "--created-at", "yesterday"},
      {"quill", "1.0", zip, "--launcher", "--runtime"},
      {"quill", "1.0", zip, "--force"},
  };
  for (const auto& args : cases) {
    const Outcome wrong = publish(args);
    EXPECT_EQ(wrong.status, 2) << wrong.output;
    EXPECT_NE(wrong.output.find("usage: release_server publish"), std::string::npos) << wrong.output;
  }
  const Outcome no_root = [&] {
    Outcome outcome;
    outcome.status = run_child({.argv = {SERVER, "publish", "quill", "1.0", zip}, .output_file = dir_ / "x.log"});
    outcome.output = read_file(dir_ / "x.log");
    return outcome;
  }();
  EXPECT_EQ(no_root.status, 2);
  EXPECT_NE(no_root.output.find("--root is required"), std::string::npos) << no_root.output;
  EXPECT_FALSE(fs::exists(root() / "manifest.json"));
}

}  // namespace
}  // namespace tavirel::test
