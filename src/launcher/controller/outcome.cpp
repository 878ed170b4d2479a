/*
 * Sorts an exception that ended a worker's job by rethrowing it and letting the handlers pick the
 * kind by type. Types with a kind of their own keep their text, while other standard exceptions go
 * through unexpected_failure_text, which chooses a Korean hint and logs the original.
 */
#include "launcher/controller/outcome.h"

#include <system_error>

#include "launcher/diagnostics.h"
#include "launcher/installer/errors.h"
#include "launcher/release_client/api.h"

namespace tavirel::launcher::controller {

namespace {

Outcome::Kind kind_of(api::ApiError::Kind kind) {
  switch (kind) {
    case api::ApiError::Kind::connection: return Outcome::Kind::connection;
    case api::ApiError::Kind::server: return Outcome::Kind::server;
    case api::ApiError::Kind::reply: break;
  }
  // A value outside the enum ends here too and counts as a reply failure.
  return Outcome::Kind::reply;
}

}  // namespace

// `failure` must not be null, since rethrowing a null pointer is undefined. Handlers are tried
// from top to bottom, so a type derived from another has to stand above it.
Outcome outcome_of(std::exception_ptr failure, std::string_view doing) {
  try {
    std::rethrow_exception(failure);
  } catch (const installer::ChromeRequiredError& e) {
    return Outcome::failed(Outcome::Kind::chrome_required, e.what());
  } catch (const installer::TransferError& e) {
    return Outcome::failed(Outcome::Kind::connection, e.what());
  } catch (const installer::InstallerError& e) {
    return Outcome::failed(Outcome::Kind::refused, e.what());
  } catch (const api::ApiError& e) {
    return Outcome::failed(kind_of(e.kind()), e.what());
  } catch (const std::exception& e) {
    return Outcome::failed(Outcome::Kind::unexpected, unexpected_failure_text(doing, e));
  } catch (...) {
    return Outcome::failed(Outcome::Kind::unexpected,
                           std::string(doing) + " 중 알 수 없는 오류가 발생했습니다. 다시 시도해 주세요.");
  }
}

std::string unexpected_failure_text(std::string_view doing, const std::exception& failure) {
  std::string text(doing);
  text += " 중 오류가 발생했습니다. ";
  // Only a system_error carries a code. Comparing it with std::errc goes by condition, so the
  // platform's own code for a full disk matches as well.
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure);
      system && system->code() == std::errc::no_space_on_device) {
    text += "디스크 공간을 확인해 주세요.";
  } else if (system && system->code() == std::errc::permission_denied) {
    text += "파일에 접근할 권한이 없습니다. 다른 프로그램이 사용 중인지 확인해 주세요.";
  } else {
    text += "잠시 후 다시 시도해 주세요.";
  }
  // The user reads Korean only; the library's or the system's own words, in
  // English, go to the error log for whoever looks into it.
  diagnostics::log_exception(std::current_exception(), {}, "controller");
  return text;
}

}  // namespace tavirel::launcher::controller
