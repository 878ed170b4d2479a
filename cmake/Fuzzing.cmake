# TAVIREL_FUZZ=ON builds the fuzz targets under fuzz/ for libFuzzer (clang only):
# everything is compiled with libFuzzer's coverage hooks and the address and
# undefined-behaviour checks, so the core's own code guides the fuzzer; the
# targets link libFuzzer's main. Off, the same targets replay their corpora.
option(TAVIREL_FUZZ "Build the fuzz targets for libFuzzer (clang)" OFF)
if(TAVIREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TAVIREL_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  if(TAVIREL_SANITIZE OR TAVIREL_THREAD_SANITIZE)
    message(FATAL_ERROR "TAVIREL_FUZZ brings its own sanitizers")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
