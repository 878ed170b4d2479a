// Installs with the publisher's keys pinned, against the development release
// server: only what one of the keys signed is fetched, and a refusal leaves the
// installed product and the downloads folder as they were.
#include "launcher/installer/publisher_signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "launcher/installer/install.h"
#include "launcher/installer/runtimes.h"
#include "launcher/paths.h"
#include "launcher/release_client/release_signature.h"
#include "launcher/store.h"
#include "platform/platform.h"
#include "support/release_fixture.h"
#include "support/test_programs.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::ZipMember;

// Builds the members of a one-file archive. Tests pass a different text where they need an archive
// with different content.
std::vector<ZipMember> program(const std::string& text) {
  return {{.name = "Sample.exe", .data = text, .unix_mode = 0755}};
}

// Names only the product and the version, so everything else about the file has to come from the
// server at install time. value() throws if the description is not accepted.
api::Release release(const std::string& version) {
  return api::release_of(Json{{"product", "sample"}, {"version", version}}).value();
}

// Turns a step into text that can be compared: the installer's message, or "(installed)" if it
// went through. Other exceptions are passed on and fail the test.
std::string refusal_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const InstallerError& error) {
    return error.what();
  }
  return "(installed)";
}

// Every file below `folder` with its content. A lock file counts by its name
// only: every attempt writes its holder into it, refused or not.
std::map<std::string, std::string> files_of(const fs::path& folder) {
  // Folders are entered too, so that an empty one left behind by a refused install shows up as a
  // difference. A folder that cannot be opened gives an empty map.
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = platform::path_to_utf8(fs::relative(it->path(), folder));
    files[name] = !it->is_regular_file() ? "<folder>" : name.ends_with(".lock") ? "<lock>" : test::read_file(it->path());
  }
  return files;
}

// Pins the public halves of two fresh key pairs and serves releases the tests publish and sign
// themselves. A test can also change the served files directly through folder(), which is how a
// release comes to differ from what was signed.
class SignatureTest : public ::testing::Test {
 protected:
  test::ReleaseFixture server{RELEASE_SERVER};
  platform::SigningKey old_key = platform::generate_signing_key();
  platform::SigningKey new_key = platform::generate_signing_key();
  // Declared after both keys because its function reads them while the fixture is being built.
  ScopedSettings<release_signature::Settings> pinned{release_signature::settings(),
                                                     [this](release_signature::Settings& settings) {
                                                       settings.public_keys = {old_key.public_der, new_key.public_der};
                                                     }};
  fs::path folder(const std::string& version) const {
    return server.temp().path() / "releases" / "files" / "sample" / version;
  }
};

TEST_F(SignatureTest, OnlyWhatAPinnedKeySignedIsFetched) {
  // Signed by the second of the two keys: a launcher between two keys takes both.
  const fs::path one = server.publish("sample", "1.0.0", program("one"));
  server.sign("sample", "1.0.0", one, new_key.private_der);
  ASSERT_TRUE(install("sample", release("1.0.0")));
  EXPECT_EQ(store::get("sample")->version, "1.0.0");

  // Taken after the accepted install, so that each refused attempt can be held against exactly
  // this state.
  const auto before = files_of(paths::root());
  const std::string changed = "배포 파일이 게시자가 서명한 것과 달라 받지 않았습니다.";
  // One way of offering a bad 2.0.0 together with the start of the message it must get. The
  // functions run one by one in the loop below, not when the table is built.
  struct Case {
    const char* what;
    std::function<void()> arrange;  // publishes 2.0.0 one way or another
    std::string refusal;
  } cases[] = {
      {"other bytes under the old signature",
       [&] {
         server.sign("sample", "2.0.0", server.publish("sample", "2.0.0", program("two")), new_key.private_der);
         // Publishing again replaces the archive but leaves the signature of the first one beside
         // it, so the refusal is about changed content and not about a missing signature.
         server.publish("sample", "2.0.0", program("forged"));
       },
       changed},
      {"the signed archive under another version",
       [&] {
         // Content, file name and signature are those of 1.0.0; only the version it is offered as
         // differs, so the version has to be part of what is checked.
         server.publish("sample", "2.0.0", program("one"), "sample-1.0.0.zip");
         fs::copy_file(folder("1.0.0") / ".signature", folder("2.0.0") / ".signature");
       },
       changed},
      {"the signed archive under another file name",
       [&] {
         const fs::path file = server.publish("sample", "2.0.0", program("two"));
         server.sign("sample", "2.0.0", file, new_key.private_der);
         // The bytes and the version are still the signed ones; the file name alone is enough for
         // a refusal.
         fs::rename(file, folder("2.0.0") / "renamed.zip");
       },
       changed},
      {"a key nobody pinned",
       [&] {
         // A proper signature by an unknown key gets the same message as changed content.
         server.sign("sample", "2.0.0", server.publish("sample", "2.0.0", program("two")),
                     platform::generate_signing_key().private_der);
       },
       changed},
      {"a signature that is no signature",
       [&] {
         server.publish("sample", "2.0.0", program("two"));
         test::write_file(folder("2.0.0") / ".signature", std::string(90, 'A') + "\n");
       },
       changed},
      {"no signature", [&] { server.publish("sample", "2.0.0", program("two")); },
       "배포 파일에 게시자의 서명이 없어 받지 않았습니다."},
  };
  for (const Case& c : cases) {
    // Removes the signature along with the archive. Without this the last case, which needs a
    // release with no signature, would find the one written by the case before it.
    fs::remove_all(folder("2.0.0"));
    c.arrange();
    const std::string refusal = refusal_of([] { install("sample", release("2.0.0")); });
    EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << c.what << ": " << refusal;
    EXPECT_NE(refusal.find("이 컴퓨터에 설치된 프로그램은 그대로입니다."), std::string::npos) << c.what;
    EXPECT_EQ(store::get("sample")->version, "1.0.0") << c.what;
    // Compares the whole data folder, so a leftover download or a half-made version folder fails
    // the case as well.
    EXPECT_EQ(files_of(paths::root()), before) << c.what;
  }
}

TEST_F(SignatureTest, RuntimesAreSignedLikeProductsAndUnpinnedBuildsTakeUnsignedReleases) {
  // The server knows the runtime as "runtime-ffmpeg", while ensure_runtime() takes the bare name
  // "ffmpeg".
  const fs::path ffmpeg = server.publish("runtime-ffmpeg", "6.1", program("ffmpeg"));
  EXPECT_NE(refusal_of([] { ensure_runtime("ffmpeg", {}); }).find("게시자의 서명이 없어"), std::string::npos);
  // Signing the file already published is enough for the next attempt to succeed. The first key is
  // used here, the second in the test above, so both pinned keys are covered.
  server.sign("runtime-ffmpeg", "6.1", ffmpeg, old_key.private_der);
  EXPECT_EQ(refusal_of([] { ensure_runtime("ffmpeg", {}); }), "(installed)");

  server.publish("sample", "1.0.0", program("one"));
  {
    // Within this block no key is pinned, and the same kind of unsigned release that was refused
    // above is installed.
    ScopedSettings<release_signature::Settings> none(release_signature::settings(),
                                                     [](release_signature::Settings& s) { s.public_keys.clear(); });
    EXPECT_EQ(refusal_of([] { install("sample", release("1.0.0")); }), "(installed)");
  }
}

TEST(PublisherSignature, AReleaseWithoutItsSha256IsRefusedOnceKeysArePinned) {
  // Filled in by hand with no SHA-256. The check decides on this description alone, so nothing has
  // to listen at the address.
  api::DownloadInfo info{.url = "http://127.0.0.1/never-fetched.zip", .file_name = "x.zip", .version = "1", .size = 3};
  EXPECT_NO_THROW(require_publisher_signature(info, "sample"));
  ScopedSettings<release_signature::Settings> pinned(release_signature::settings(), [](release_signature::Settings& s) {
    // The private half is thrown away: the missing SHA-256 leads to the refusal before any
    // signature could matter.
    s.public_keys = {platform::generate_signing_key().public_der};
  });
  try {
    require_publisher_signature(info, "sample");
    FAIL() << "a release without SHA-256 passed";
  } catch (const InstallerError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("서버가 보낸 배포 정보에 파일 확인값(SHA-256)이 없어", 0), 0u) << error.what();
  }
}

}  // namespace
}  // namespace tavirel::launcher::installer
