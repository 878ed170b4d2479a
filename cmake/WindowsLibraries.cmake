# The libraries of the Windows cross build: Tcl/Tk, libcurl (Schannel) and libzip
# from the prefix scripts/windows-deps.sh builds, nlohmann/json as a header and
# cpp-httplib from its source. Provides the same target names the native build gets from its packages,
# and no OpenSSL: TLS is Schannel's and SHA-256 the system's (platform seam).
set(TAVIREL_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows libraries (last line of scripts/windows-deps.sh)")
set(TAVIREL_HTTPLIB_SOURCE "" CACHE PATH
    "Folder holding cpp-httplib's single httplib.h for the test servers (scripts/httplib-source.sh)")
if(NOT EXISTS "${TAVIREL_WINDOWS_DEPS}/include/tcl.h")
  message(FATAL_ERROR "TAVIREL_WINDOWS_DEPS must name the prefix scripts/windows-deps.sh prints")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${TAVIREL_WINDOWS_DEPS}")

# Header-only libraries of the build machine. Their packages' own targets would put
# /usr/include on the cross compiler's path, so the headers are copied aside.
set(tavirel_host_headers "${CMAKE_BINARY_DIR}/generated/host-headers")
file(COPY /usr/include/nlohmann DESTINATION "${tavirel_host_headers}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${tavirel_host_headers}")

# libcurl: headers only, the DLL is opened on first use.
add_library(CURL::libcurl INTERFACE IMPORTED GLOBAL)
set_target_properties(CURL::libcurl PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${TAVIREL_WINDOWS_DEPS}/include")

find_library(TAVIREL_LIBZIP_IMPORT zip PATHS "${TAVIREL_WINDOWS_DEPS}/lib" NO_DEFAULT_PATH REQUIRED)
add_library(PkgConfig::LIBZIP INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::LIBZIP PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${TAVIREL_WINDOWS_DEPS}/include"
  INTERFACE_LINK_LIBRARIES "${TAVIREL_LIBZIP_IMPORT}")

# The test servers: cpp-httplib compiled from its source, plain HTTP only (no
# OpenSSL here).
include(cmake/HttplibFromSource.cmake)

# Every program in one folder with the DLLs it loads (Windows looks beside the
# program), the C++ runtime linked in so that only the libraries' DLLs travel.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(TAVIREL_WINDOWS_DLLS tcl86.dll tk86.dll zlib1.dll libcurl-4.dll libzip.dll libwinpthread-1.dll)
foreach(dll ${TAVIREL_WINDOWS_DLLS})
  file(COPY "${TAVIREL_WINDOWS_DEPS}/bin/${dll}" DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
endforeach()
add_link_options(-static-libgcc -static-libstdc++)
# No link time in the programs' headers: one commit builds to the same bytes.
add_link_options(-Wl,--no-insert-timestamp)
