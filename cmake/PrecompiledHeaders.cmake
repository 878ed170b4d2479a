# Precompiled headers for the targets with many sources: the standard headers
# most of their files use, nlohmann/json and, for test programs, googletest.
# At -O0 reading these is a good part of compiling each file. Every file still
# includes what it uses: the thread-checking build compiles without them
# (TAVIREL_PRECOMPILED_HEADERS=OFF), so a missing include shows there.
# Optimised builds spend their time optimising, not reading headers, and GCC 12
# inlines more across a precompiled header and then reports false string
# overflows at -O3 (its bug 105329): they compile without by default.
if(CMAKE_BUILD_TYPE STREQUAL "" OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(precompile_by_default ON)
else()
  set(precompile_by_default OFF)
endif()
option(TAVIREL_PRECOMPILED_HEADERS "Precompile the common headers of the larger targets" ${precompile_by_default})

set(TAVIREL_COMMON_HEADERS
    <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional>
    <set> <string> <string_view> <utility> <vector> <nlohmann/json.hpp>)

# tavirel_precompile(TARGET [TESTS]): TESTS adds googletest's header.
function(tavirel_precompile target)
  if(NOT TAVIREL_PRECOMPILED_HEADERS)
    return()
  endif()
  set(headers ${TAVIREL_COMMON_HEADERS})
  if("TESTS" IN_LIST ARGN)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
