# Warnings for our own code; third-party headers come in as SYSTEM includes.
add_library(tavirel_warnings INTERFACE)
target_compile_options(tavirel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
option(TAVIREL_WERROR "Treat warnings in our code as errors" ON)
if(TAVIREL_WERROR)
  target_compile_options(tavirel_warnings INTERFACE -Werror)
endif()
