// Paths of the programs the build makes for the tests to start. Each test program
// links a source file the build generates with the ones it uses
// (tavirel_test_programs in tests/CMakeLists.txt), so the tests' own objects name
// no path in the build tree and compile alike in every clone.
#pragma once

extern const char* const CORE_CHILD;
extern const char* const FAKE_PRODUCT;
extern const char* const PACK_ZIP;
extern const char* const RELEASE_SERVER;
extern const char* const SELFUPDATE_CHILD;
extern const char* const TAVIREL_EXE;
extern const char* const TAVIRELCTL;
extern const char* const TLS_PEER;  // not in the Windows build
