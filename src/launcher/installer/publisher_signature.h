// The publisher's signature, required before anything of a release is fetched:
// with keys pinned in the build (release_signature.h), an archive is downloaded
// only when its download information — owner, version, file name, size and
// SHA-256 — carries a valid signature of one of those keys, so the archive that
// then matches that SHA-256 is the publisher's. Products, shared runtimes (the
// Chrome installer among them) and the launcher's own update all pass here
// (download_archive). Without pinned keys every release passes, as before.
//
// Any thread. Failures throw InstallerError with a Korean sentence that says
// what happened and what to do; nothing is on disk by then.
#pragma once

#include <string_view>

#include "launcher/installer/errors.h"
#include "launcher/release_client/records.h"

namespace tavirel::launcher::installer {

// `owner` is what the signature names: the product code, "runtime-{name}" or
// "launcher".
void require_publisher_signature(const api::DownloadInfo& info, std::string_view owner);

}  // namespace tavirel::launcher::installer
