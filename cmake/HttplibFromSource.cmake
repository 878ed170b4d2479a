# cpp-httplib compiled with this build's own flags, from the single header of
# Debian's source package (scripts/httplib-source.sh prints its folder), for the
# builds that cannot use Debian's libcpp-httplib.so: the Windows build, and the
# thread-checking build. ThreadSanitizer sees only the intercepted calls of an
# uninstrumented library (memcpy, memcmp, the pthread calls), not its inline
# atomics, so the lock-free fast path of a function-local static's guard looks
# like no synchronisation at all: the first server worker to parse a request
# fills the static set of method names, the next one reads it, and a race is
# reported that the instrumented library shows not to exist.
#
# The header is split as the library's own split.py splits it (and as Debian
# builds its package): what stands between the two border lines is the
# implementation, compiled once, with `inline ` dropped; the rest is the header.
set(tavirel_httplib_single "${TAVIREL_HTTPLIB_SOURCE}/httplib.h")
if(NOT EXISTS "${tavirel_httplib_single}")
  message(FATAL_ERROR "TAVIREL_HTTPLIB_SOURCE must name a folder with cpp-httplib's single httplib.h")
endif()
set(tavirel_httplib_split "${CMAKE_BINARY_DIR}/generated/httplib")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tavirel_httplib_single}")

file(READ "${tavirel_httplib_single}" tavirel_httplib_text)
set(tavirel_httplib_border "// ----------------------------------------------------------------------------\n")
string(LENGTH "${tavirel_httplib_border}" tavirel_border_length)
string(FIND "${tavirel_httplib_text}" "${tavirel_httplib_border}" tavirel_first)
string(FIND "${tavirel_httplib_text}" "${tavirel_httplib_border}" tavirel_last REVERSE)
if(tavirel_first EQUAL -1 OR tavirel_first EQUAL tavirel_last)
  message(FATAL_ERROR "${tavirel_httplib_single} has not the two border lines that split it")
endif()
math(EXPR tavirel_impl_begin "${tavirel_first} + ${tavirel_border_length}")
math(EXPR tavirel_impl_length "${tavirel_last} - ${tavirel_impl_begin}")
math(EXPR tavirel_tail_begin "${tavirel_last} + ${tavirel_border_length}")
string(SUBSTRING "${tavirel_httplib_text}" 0 ${tavirel_first} tavirel_head)
string(SUBSTRING "${tavirel_httplib_text}" ${tavirel_impl_begin} ${tavirel_impl_length} tavirel_impl)
string(SUBSTRING "${tavirel_httplib_text}" ${tavirel_tail_begin} -1 tavirel_tail)
string(REPLACE "inline " "" tavirel_impl "${tavirel_impl}")
# Replaced only when changed, so a new configure does not rebuild the library.
file(WRITE "${tavirel_httplib_split}/httplib.h.new" "${tavirel_head}${tavirel_tail}")
file(WRITE "${tavirel_httplib_split}/httplib.cc.new"
     "#include \"httplib.h\"\nnamespace httplib {\n${tavirel_impl}} // namespace httplib\n")
foreach(part httplib.h httplib.cc)
  file(COPY_FILE "${tavirel_httplib_split}/${part}.new" "${tavirel_httplib_split}/${part}" ONLY_IF_DIFFERENT)
  file(REMOVE "${tavirel_httplib_split}/${part}.new")
endforeach()

add_library(cpp_httplib STATIC "${tavirel_httplib_split}/httplib.cc")
target_include_directories(cpp_httplib SYSTEM PUBLIC "${tavirel_httplib_split}")
target_link_libraries(cpp_httplib PUBLIC Threads::Threads)
if(WIN32)
  target_link_libraries(cpp_httplib PUBLIC ws2_32 crypt32)
else()
  target_compile_definitions(cpp_httplib PUBLIC CPPHTTPLIB_OPENSSL_SUPPORT)
  target_link_libraries(cpp_httplib PUBLIC OpenSSL::SSL OpenSSL::Crypto)
endif()
