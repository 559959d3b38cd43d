# nasscout_add_fuzzer(NAME SOURCES ... LIBS ... CORPUS dir [DICT file] [SECONDS n] [FLAGS libFuzzer flags...])
# A libFuzzer target and its ctest entry (label fuzz): a short bounded run over
# the seed corpus (new inputs go to a scratch folder in the build tree, never into
# the committed corpus), then every kept regression input once. It runs in a
# network namespace of its own like every test, although it only parses bytes.
set(NASSCOUT_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under ctest")

function(nasscout_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;DICT;SECONDS" "SOURCES;LIBS;FLAGS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS ${NASSCOUT_FUZZ_SECONDS})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} nasscout_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(dict_args "")
  if(F_DICT)
    set(dict_args "-dict=${F_DICT}")
  endif()
  set(scratch "${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus")
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/isolate ${CMAKE_COMMAND} -E env "ASAN_OPTIONS=detect_leaks=1"
            ${CMAKE_CURRENT_SOURCE_DIR}/run-fuzzer $<TARGET_FILE:${name}> ${scratch} ${F_CORPUS}
            ${CMAKE_CURRENT_SOURCE_DIR}/regressions/${name} ${F_SECONDS} ${dict_args} ${F_FLAGS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
