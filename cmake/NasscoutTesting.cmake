# nasscout_add_gtest(NAME SOURCES ... [LIBS ...] [LABELS ...] [LAUNCHER ...] [TIMEOUT s])
# Every test binary runs through a launcher that gives it a network namespace of
# its own (tests/isolate by default); each test case runs as its own process.
include(GoogleTest)
find_package(GTest REQUIRED)

set(NASSCOUT_ISOLATE "${PROJECT_SOURCE_DIR}/tests/isolate")

function(nasscout_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;LAUNCHER" ${ARGN})
  if(NOT T_LAUNCHER)
    set(T_LAUNCHER "${NASSCOUT_ISOLATE}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Test discovery passes PROPERTIES on unescaped, so a list there would be read
  # as further property names: the first label goes on the tests, any others on
  # every test of this folder.
  list(POP_FRONT T_LABELS labels)
  if(T_LABELS)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${T_LABELS})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE nasscout_test_main GTest::gtest GTest::gmock ${T_LIBS} nasscout_warnings)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${T_LAUNCHER}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT})
endfunction()
include(NasscoutLan)

# A test that runs the window's code finds the built program's layout and
# language files; further definitions may follow the target.
function(nasscout_use_built_window target)
  add_dependencies(${target} nasscout)
  target_compile_definitions(${target} PRIVATE
    NASSCOUT_BUILD_RESOURCES="$<TARGET_FILE_DIR:nasscout>"
    NASSCOUT_BUILD_SHARE="${PROJECT_BINARY_DIR}/share"
    ${ARGN})
endfunction()
