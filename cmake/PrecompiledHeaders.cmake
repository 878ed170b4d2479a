# Precompiled headers for the targets with many sources: the standard headers
# most of their files use, nlohmann/json and, for test programs, googletest.
# At -O0 reading these is a good part of compiling each file. Every file still
# includes what it uses: the thread-checking build compiles without them
# (TAVIREL_PRECOMPILED_HEADERS=OFF), so a missing include shows there.
option(TAVIREL_PRECOMPILED_HEADERS "Precompile the common headers of the larger targets" ON)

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
