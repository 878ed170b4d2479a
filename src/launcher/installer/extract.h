// Safe extraction of a zip archive: every member is checked before anything is
// written, the archive is unpacked into "<target>.unzip", a single wrapping folder
// is peeled off, and the content is renamed into place. The target is touched
// only after the whole archive has been verified and written, so any failure
// leaves an existing target as it was.
// Runs on the calling worker thread (it may use a second thread of its own for
// large archives). Failures throw InstallerError with a Korean message.
#pragma once

#include <filesystem>

#include "launcher/installer/errors.h"

namespace tavirel::launcher::installer {

void _extract(const std::filesystem::path& archive, const std::filesystem::path& target);

// _extract, then deletes the archive whether extraction succeeded or not.
void extract_and_remove(const std::filesystem::path& archive, const std::filesystem::path& target);

}  // namespace tavirel::launcher::installer
