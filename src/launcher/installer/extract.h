// Safe extraction of a zip archive: every member is checked before anything is
// written, the archive is unpacked into "<target>.unzip", a single wrapping folder
// is peeled off, and the content is renamed into place. The target is touched
// only after the whole archive has been verified and written, so any failure
// leaves an existing target as it was: it is renamed aside ("<target>.replaced")
// and deleted only once the new content is in place, put back if that rename
// fails, and put back by the next install's sweep if a crash came between. A backslash in a member name is a folder
// separator (archives made on Windows), on every system.
// Runs on the calling worker thread (it may use a second thread of its own for
// large archives). Failures throw InstallerError with a Korean message that names
// what is wrong: a path leaving the folder, a damaged archive, members that cannot
// lie side by side (one path twice, a file and a folder of one name, a member
// beneath a link, a name too long), or the member that could not be written and
// why (the disk is named only when it is full).
#pragma once

#include <filesystem>
#include <functional>

#include "launcher/installer/errors.h"

namespace tavirel::launcher::installer {

// Unpacks `archive` into `target` as described above. `before_replacing`, when
// given, runs once the archive is checked and unpacked in full and just before
// the target is touched; what it throws ends the extraction with the target
// untouched. The release server checks archives it publishes with it too.
void _extract(const std::filesystem::path& archive, const std::filesystem::path& target,
              const std::function<void()>& before_replacing = {});

// _extract, then deletes the archive whether extraction succeeded or not.
// `before_replacing`, when given, runs once the archive is checked and unpacked
// in full and just before the target is touched; what it throws ends the
// extraction with the target untouched.
void extract_and_remove(const std::filesystem::path& archive, const std::filesystem::path& target,
                        const std::function<void()>& before_replacing = {});

}  // namespace tavirel::launcher::installer
