# Warnings for our own code; third-party headers come in as SYSTEM includes.
add_library(tavirel_warnings INTERFACE)
target_compile_options(tavirel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual
  # Option structs are filled by designated initialisers; omitted fields keep their defaults.
  -Wno-missing-field-initializers -Wformat=2 -Wimplicit-fallthrough
  # GCC 12 reports string concatenation at -O3 as overlapping copies (its bug 105329).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
option(TAVIREL_WERROR "Treat warnings in our code as errors" ON)
if(TAVIREL_WERROR)
  target_compile_options(tavirel_warnings INTERFACE -Werror)
endif()
