// The errors of installation, launch and self-update. Each carries one Korean
// sentence in UTF-8 that the window shows unchanged in a message box; what() is
// that sentence. Thrown on worker threads and caught by the controller, never
// across a C callback.
#pragma once

#include <stdexcept>
#include <string>

namespace tavirel::launcher::installer {

class InstallerError : public std::runtime_error {
 public:
  explicit InstallerError(const std::string& message) : std::runtime_error(message) {}
};

// A download that did not arrive: its address could not be reached or the
// transfer broke off (transport::UrlError). The controller takes it for a
// connection failure and asks the release server again in the background.
class TransferError : public InstallerError {
 public:
  using InstallerError::InstallerError;
};

// The product to run needs Chrome and none is installed. The controller catches
// this kind apart from other installer errors and offers the Chrome installer.
class ChromeRequiredError : public InstallerError {
 public:
  using InstallerError::InstallerError;
};

}  // namespace tavirel::launcher::installer
