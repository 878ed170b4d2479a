#include "launcher/selfupdate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "launcher/app.h"
#include "launcher/installer/download.h"
#include "launcher/installer/extract.h"
#include "launcher/installer/install.h"
#include "launcher/installer/names.h"
#include "launcher/paths.h"
#include "launcher/selfupdate_script.h"
#include "platform/platform.h"

namespace tavirel::launcher::selfupdate {

namespace {

namespace fs = std::filesystem;
using installer::InstallerError;

constexpr const char* LAUNCHER_PRODUCT = "launcher";

// Leftovers of an update that did not go ahead; a file that will not go stays.
void remove_quietly(const fs::path& path) { (void)platform::remove_tree(path); }

bool uses_batch_script() { return platform::script_kind() == platform::ScriptKind::batch; }

// The script in the system's own encoding: cmd reads a batch file in the ANSI
// code page, so a path that code page cannot hold would name another folder.
std::string script_bytes(const fs::path& staging, const fs::path& program) {
  const std::string staging_text = platform::path_to_utf8(staging);
  const std::string app_text = platform::path_to_utf8(program.parent_path());
  const std::string exe = platform::path_to_utf8(program.filename());
  const std::optional<std::string> text = uses_batch_script()
                                              ? batch_update_script(staging_text, app_text, exe)
                                              : std::optional(shell_update_script(staging_text, app_text, exe));
  std::optional<std::string> bytes;
  if (text) bytes = platform::to_system_code_page(*text);
  if (!bytes)
    throw std::runtime_error("업데이트 스크립트에 쓸 수 없는 문자가 경로에 있습니다: " +
                             platform::path_to_utf8(program) + ", " + staging_text);
  return *bytes;
}

fs::path script_file() {
  return paths::downloads_dir() /
         platform::path_from_utf8(uses_batch_script() ? BATCH_SCRIPT_NAME : SHELL_SCRIPT_NAME);
}

// Replaces an earlier script.
void write_script(const fs::path& script, const fs::path& staging, const fs::path& program) {
  const std::string bytes = script_bytes(staging, program);
  std::ofstream out(script, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("업데이트 스크립트를 쓰지 못했습니다: " + platform::path_to_utf8(script));
}

}  // namespace

std::optional<api::LauncherRelease> update_available(const api::Manifest& manifest) {
  if (!manifest.launcher || !is_newer_version(manifest.launcher->version, APP_VERSION)) return std::nullopt;
  return manifest.launcher;
}

void apply_update(const api::LauncherRelease& record) {
  if (platform::is_development_build()) throw InstallerError("개발 모드(소스 실행)에서는 자가 업데이트를 건너뜁니다.");
  const fs::path program = platform::self_executable();
  if (program.empty() || !program.has_filename()) throw std::runtime_error("실행 중인 런처의 위치를 알 수 없습니다.");

  // Checked before the server is asked, so a bad value never goes out in a request.
  const std::string version = installer::safe_segment(record.version, "런처 버전");
  const api::DownloadInfo reply = api::download_info(LAUNCHER_PRODUCT, version);
  installer::ensure_data_folders();
  const fs::path downloads = paths::downloads_dir();
  const fs::path staging = downloads / platform::path_from_utf8("launcher-" + version);
  installer::extract_and_remove(installer::download_archive(reply, {}, LAUNCHER_PRODUCT), staging);

  const fs::path script = script_file();
  try {
    write_script(script, staging, program);
    // Kept open until the end: the process ends before any destructor runs.
    platform::Process started = platform::spawn_process(platform::script_spawn_options(script, program.parent_path()));
    std::fflush(nullptr);
    std::_Exit(0);
  } catch (...) {
    remove_quietly(script);
    remove_quietly(staging);
    throw;
  }
}

}  // namespace tavirel::launcher::selfupdate
