# The demo's signing key: made once, at the first configure, in
# ${CMAKE_BINARY_DIR}/demo/keys with OpenSSL's command line (release-signing.key
# is the PEM key `release_server keygen` writes too; release-signing.pub its
# public key in base64), and kept for every later build of this tree, so the demo
# releases and the launcher that trusts them always agree.
# Sets TAVIREL_DEMO_KEY_FILE and TAVIREL_DEMO_PUBLIC_KEY.
set(TAVIREL_DEMO_KEY_FILE ${CMAKE_BINARY_DIR}/demo/keys/release-signing.key)
set(demo_public_file ${CMAKE_BINARY_DIR}/demo/keys/release-signing.pub)
if(NOT EXISTS ${demo_public_file})
  find_program(TAVIREL_OPENSSL_COMMAND openssl REQUIRED)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/demo/keys)
  execute_process(COMMAND ${TAVIREL_OPENSSL_COMMAND} ecparam -name prime256v1 -genkey -noout -out ${TAVIREL_DEMO_KEY_FILE}
                  RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE made_error)
  if(made EQUAL 0)
    file(CHMOD ${TAVIREL_DEMO_KEY_FILE} PERMISSIONS OWNER_READ OWNER_WRITE)
    execute_process(COMMAND ${TAVIREL_OPENSSL_COMMAND} ec -in ${TAVIREL_DEMO_KEY_FILE} -pubout -outform DER
                    COMMAND ${TAVIREL_OPENSSL_COMMAND} base64 -A
                    RESULT_VARIABLE made OUTPUT_VARIABLE demo_public ERROR_VARIABLE made_error)
  endif()
  if(NOT made EQUAL 0)
    file(REMOVE ${TAVIREL_DEMO_KEY_FILE})
    message(FATAL_ERROR "cannot make the demo's signing key with ${TAVIREL_OPENSSL_COMMAND}: ${made_error}")
  endif()
  file(WRITE ${demo_public_file} "${demo_public}\n")
endif()
file(STRINGS ${demo_public_file} TAVIREL_DEMO_PUBLIC_KEY LIMIT_COUNT 1)
