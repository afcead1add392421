# Runs COMMAND (its arguments joined by "|") in a fresh empty folder DIR and
# fails when anything is left there: a test keeps what it writes in the
# build folder or a temporary one, never where it was started from (the
# checkout, when run by hand).
string(REPLACE "|" ";" command "${COMMAND}")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND ${command} WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${command}: ${status}")
endif()
file(GLOB left RELATIVE "${DIR}" "${DIR}/*" "${DIR}/.*")
if(left)
  message(FATAL_ERROR "left in the folder it was run from: ${left}")
endif()
