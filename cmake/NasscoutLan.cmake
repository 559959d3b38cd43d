# nasscout_add_lan_gtest(NAME SOURCES ... [LIBS ...] [DEVICES n] [FAR_DEVICES m] [FINDER_HOSTNAME name] [TIMEOUT s]
#                        [TEST_PREFIX text])
# A gtest binary whose every case runs in the finder host of a simulated LAN of
# its own (tests/lan/lan) with n device hosts (default 2); it links
# nasscout_lan (LanEnv.h); FAR_DEVICES m adds the router and a far link with m
# device hosts. Label "lan"; skipped (exit 77) where the LAN cannot
# be built, for example without root. TEST_PREFIX goes before every ctest
# name, so that a folder's cases can be picked with `ctest -R`.
set(NASSCOUT_LAN_LAUNCHER "${PROJECT_SOURCE_DIR}/tests/lan/lan")
set(NASSCOUT_LAN_SKIP_CODE 77)

function(nasscout_add_lan_gtest name)
  cmake_parse_arguments(T "" "DEVICES;FAR_DEVICES;FINDER_HOSTNAME;TIMEOUT;TEST_PREFIX" "SOURCES;LIBS" ${ARGN})
  if(NOT DEFINED T_DEVICES)
    set(T_DEVICES 2)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(launcher "${NASSCOUT_LAN_LAUNCHER}" run --devices ${T_DEVICES})
  if(T_FAR_DEVICES)
    list(APPEND launcher --far-devices ${T_FAR_DEVICES})
  endif()
  if(T_FINDER_HOSTNAME)
    list(APPEND launcher --finder-hostname ${T_FINDER_HOSTNAME})
  endif()
  list(APPEND launcher --)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE nasscout_test_main GTest::gtest GTest::gmock nasscout_lan ${T_LIBS}
                                        nasscout_warnings)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    TEST_PREFIX "${T_TEST_PREFIX}"
    PROPERTIES LABELS lan TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE ${NASSCOUT_LAN_SKIP_CODE})
endfunction()
