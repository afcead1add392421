# Run at build time by lorv_test_suites (TestSuites.cmake): writes one
# add_test per suite the binary lists.
execute_process(COMMAND "${BINARY}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BINARY} --gtest_list_tests failed (${status}):\n${errors}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(count 0)
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot at the start of the line, with a
  # comment on typed suites ("Suite.  # TypeParam = int"); its tests are
  # indented below it, and gtest_main's greeting holds spaces.
  if(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${LABEL}:${suite}")
    # Each suite's report, which scripts/skipped-tests reads for the tests
    # that skipped themselves (a skip inside a suite passes it in CTest).
    string(REPLACE "/" "_" report "${LABEL}-${suite}")
    string(APPEND content
      "add_test([=[${name}]=] [=[${BINARY}]=] [=[--gtest_filter=${suite}.*]=]"
      " [=[--gtest_output=xml:${RESULTS}/${report}.xml]=])\n"
      "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=]"
      " TIMEOUT ${TIMEOUT} LABELS [=[${LABEL}]=] ENVIRONMENT [=[${ENVIRONMENT}]=])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${BINARY} lists no test suite")
endif()
file(WRITE "${OUT}" "${content}")
