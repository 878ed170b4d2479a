# TAVIREL_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer.
# TAVIREL_THREAD_SANITIZE=ON builds everything with ThreadSanitizer instead (the two
# cannot share a process).
option(TAVIREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TAVIREL_THREAD_SANITIZE "Build with ThreadSanitizer" OFF)
if(TAVIREL_SANITIZE AND TAVIREL_THREAD_SANITIZE)
  message(FATAL_ERROR "TAVIREL_SANITIZE and TAVIREL_THREAD_SANITIZE exclude each other")
endif()
if(TAVIREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TAVIREL_THREAD_SANITIZE)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
