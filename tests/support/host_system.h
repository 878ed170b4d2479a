// What the system running a test program is, where a test must know it: a few
// Windows calls are stubs under Wine, which the test then names when it skips.
#pragma once

namespace tavirel::test {

// True when this Windows program runs under Wine; false on Windows and POSIX.
bool under_wine();

}  // namespace tavirel::test
