# NASSCOUT_SANITIZE: empty, "address" (ASan with UBSan), "thread" (TSan) or "fuzzer"
# (libFuzzer coverage with ASan and UBSan; clang only).
set(NASSCOUT_SANITIZE "" CACHE STRING "Sanitizer build: address or thread")
if(NASSCOUT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NASSCOUT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Boost.Asio's atomic_thread_fence use triggers a gcc note that says nothing about our code.
    add_compile_options(-Wno-tsan)
  endif()
elseif(NASSCOUT_SANITIZE STREQUAL "fuzzer")
  # Coverage for libFuzzer in every library; the fuzz targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT NASSCOUT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown NASSCOUT_SANITIZE: ${NASSCOUT_SANITIZE}")
endif()
