/*
 * Decides from the release information whether a download may go ahead: it returns when the
 * signature is accepted or no keys are set, and otherwise throws InstallerError with a message for
 * the user. It judges the stated values only and does not read the file.
 */
#include "launcher/installer/publisher_signature.h"

#include <stdexcept>
#include <string>

#include "launcher/release_client/release_signature.h"

namespace tavirel::launcher::installer {

namespace {

constexpr const char* NOTHING_CHANGED = " 이 컴퓨터에 설치된 프로그램은 그대로입니다.";
constexpr const char* TELL_US = " 잠시 후 다시 시도하고, 계속되면 고객센터에 알려 주세요.";

}  // namespace

void require_publisher_signature(const api::DownloadInfo& info, std::string_view owner) {
  namespace signature = release_signature;
  const auto settings = signature::settings().get();
  if (settings->public_keys.empty()) return;
  // The digest is one of the values passed to the signature check, and the one that ties the
  // signature to the file's content.
  if (info.sha256.empty())
    throw InstallerError(std::string("서버가 보낸 배포 정보에 파일 확인값(SHA-256)이 없어 받지 않았습니다.") +
                         NOTHING_CHANGED + TELL_US);
  signature::Verdict verdict;
  try {
    verdict = signature::check({std::string(owner), info.version, info.file_name, info.size, info.sha256},
                               info.signature, settings->public_keys);
  } catch (const std::runtime_error&) {
    throw InstallerError(std::string("이 컴퓨터에서 배포 파일의 서명을 확인할 수 없어 받지 않았습니다.") +
                         NOTHING_CHANGED + " 런처를 다시 설치해 주세요.");
  }
  switch (verdict) {
    case signature::Verdict::unchecked:
    case signature::Verdict::valid:
      return;
    case signature::Verdict::missing:
      throw InstallerError(std::string("배포 파일에 게시자의 서명이 없어 받지 않았습니다. 서버 설정이 잘못되었거나 "
                                       "다른 서버가 응답했을 수 있습니다.") +
                           NOTHING_CHANGED + TELL_US);
    // Both share the refusal below. Without a default case, a verdict not listed here would also
    // end there, not be accepted.
    case signature::Verdict::malformed:
    case signature::Verdict::wrong:
      break;
  }
  throw InstallerError(std::string("배포 파일이 게시자가 서명한 것과 달라 받지 않았습니다. 파일이 바뀌었거나 "
                                   "위조되었을 수 있습니다.") +
                       NOTHING_CHANGED + TELL_US);
}

}  // namespace tavirel::launcher::installer
