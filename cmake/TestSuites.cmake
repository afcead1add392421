# One CTest test per GoogleTest suite, found by listing the built binary.
#
# Each test of a sanitizer build is a process that maps an executable of up
# to a gigabyte and scans its globals for leaks at exit: about half a second
# before the first line of the test runs. Run one test at a time, the
# suite's 2 800 tests spent most of a two-core machine's half hour starting;
# a suite of them shares one start. The tests of a suite are one fixture's
# and ran together in every developer's run of the binary all along.
#
#   lorv_test_suites(TARGET LABEL <label> TIMEOUT <s> ENVIRONMENT <VAR=value>)
#
# The tests are named "<label>:<Suite>" (suite names repeat across binaries);
# `ctest -R <Suite>` runs one, and the binary's --gtest_filter one test.
# Each writes its XML report to test-results/<label>-<Suite>.xml of the
# build folder.
function(lorv_test_suites target)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;ENVIRONMENT" "" ${ARGN})
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      "-DBINARY=$<TARGET_FILE:${target}>" "-DOUT=${listed}" "-DLABEL=${ARG_LABEL}"
      "-DTIMEOUT=${ARG_TIMEOUT}" "-DENVIRONMENT=${ARG_ENVIRONMENT}"
      "-DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}" "-DRESULTS=${PROJECT_BINARY_DIR}/test-results"
      -P "${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake"
    BYPRODUCTS "${listed}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${listed}\")\n"
    "  include(\"${listed}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
