// A test hook, and nothing else: named points between the installer's steps
// where a test can have this process killed outright, to prove that an install,
// removal or runtime fetch cut off at that step leaves a record naming only
// complete folders and leftovers the next install clears. A real crash or power
// cut can land on any of these points; a test cannot time a SIGKILL onto them
// from outside, so the process does it to itself.
//
// TAVIREL_TEST_HALT_AT="<point>" kills the process at the first pass of that
// point, "<point>:<n>" at the n-th. The variable is read once per process; when
// it is unset (always, outside tests) a pass costs one comparison.
//
// Threads: any; passes are counted across threads.
#pragma once

#include <string_view>

namespace tavirel::launcher::installer {

// Points passed, in install order:
//   download_renamed     the verified archive was renamed into the downloads folder
//   member_extracted     one more member of an archive was written to staging
//   target_vacated       the folder an unpacked archive replaces is out of the way
//   staging_renamed      the unpacked folder was renamed into place
//   record_written       installed.json names the new version
//   removing_old_version an older version's folder is about to be deleted
//   uninstall_midway     between the two steps of an uninstall
void halt_point(std::string_view point);

}  // namespace tavirel::launcher::installer
