// A real development release server on loopback with a folder of releases that a
// test publishes into, and the launcher pointed at it (TAVIREL_SERVER, a fresh
// TAVIREL_HOME). POSIX: the server runs as a child process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/scoped_env.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace tavirel::test {

class ReleaseFixture {
 public:
  // `server_program`: the release_server executable.
  explicit ReleaseFixture(const std::string& server_program);

  // Publishes an archive as files/{product}/{version}/{file_name}; returns its path.
  std::filesystem::path publish(const std::string& product, const std::string& version,
                                const std::vector<ZipMember>& members, std::string file_name = {});
  void write_manifest(const nlohmann::ordered_json& manifest);
  // Signs the archive `file` of files/{product}/{version}/ with `private_der` as a
  // publisher does (the version folder's .signature); returns the signature.
  std::string sign(const std::string& product, const std::string& version, const std::filesystem::path& file,
                   const std::string& private_der);
  // Requests the server logged, e.g. "GET /files/runtime-ffmpeg/6.0/ffmpeg.zip 200".
  std::vector<std::string> log_lines() const;
  int count_log(const std::string& fragment) const;

  std::string url() const;
  const std::filesystem::path& data() const { return data_; }
  const TempDir& temp() const { return temp_; }

 private:
  TempDir temp_;
  std::filesystem::path root_;
  std::filesystem::path data_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<ScopedEnv> home_;
  std::unique_ptr<ScopedEnv> desktop_config_;
  std::unique_ptr<ScopedEnv> server_env_;
};

// A product archive member holding the fake product program and its behaviour.
std::vector<ZipMember> fake_product_members(const std::string& fake_program, const nlohmann::json& behaviour,
                                            const std::string& wrap = {});

}  // namespace tavirel::test
