# Test set-up: GoogleTest built from source with our compiler (the cross build has no packaged
# one), Wine for the Windows build, and add_unit_test().

set(YAL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${YAL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

set(YAL_TEST_OUTPUT ${CMAKE_BINARY_DIR}/tests)

if(CMAKE_CROSSCOMPILING AND WIN32)
  # Every Windows program of a test runs under Wine, in a prefix of this build tree.
  set(YAL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(YAL_WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine-run ${YAL_WINEPREFIX})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${YAL_WINE_RUN})
  # Host paths as the Windows programs see them: Wine maps / to drive Z:.
  set(YAL_HOST_PREFIX "Z:")
  # Drive letters of the test run: one mapped to a folder, one to a folder that does not
  # exist (a drive without its disk), one left unmapped.
  set(YAL_TEST_DRIVE_PRESENT M)
  set(YAL_TEST_DRIVE_NOT_READY N)
  set(YAL_TEST_DRIVE_MISSING Q)
  # A drive mapped after Wine's server has made its list of drives, which therefore does not
  # list it (GetLogicalDrives), though its root answers; and a network share.
  set(YAL_TEST_DRIVE_LATE R)
  set(YAL_TEST_UNC_SHARE "\\\\yalserver\\share")
  add_test(NAME wine_prefix_setup COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix setup ${YAL_WINEPREFIX})
  add_test(NAME wine_prefix_cleanup COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix cleanup ${YAL_WINEPREFIX})
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine LABELS quick)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine LABELS quick)
else()
  set(YAL_HOST_PREFIX "")
endif()

set(YAL_TEST_DATA "${YAL_HOST_PREFIX}${CMAKE_SOURCE_DIR}/tests/data")

# add_unit_test(name SOURCES a.cpp ... LIBS lib ... [LABELS ...])
function(add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} yal_test_support GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${YAL_TEST_OUTPUT})
  yal_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_LABELS)
    set(T_LABELS quick)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  if(YAL_WINEPREFIX)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
