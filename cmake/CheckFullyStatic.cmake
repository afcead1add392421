# Fails when the executable EXE would need a loader or a shared library: a
# program interpreter (PT_INTERP) or any NEEDED entry. The server copied to
# other machines must run on one that has no C library of ours.
execute_process(COMMAND readelf --wide --program-headers --dynamic "${EXE}" OUTPUT_VARIABLE dump
  ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf --program-headers --dynamic ${EXE} failed: ${err}")
endif()
if(dump MATCHES "Requesting program interpreter: ([^]]*)")
  message(FATAL_ERROR "${EXE} asks for the program interpreter ${CMAKE_MATCH_1}; it must be fully static")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dump}")
if(needed)
  message(FATAL_ERROR "${EXE} needs shared libraries (${needed}); it must be fully static")
endif()
if(NOT dump MATCHES "There is no dynamic section|Dynamic section")
  message(FATAL_ERROR "readelf said neither whether ${EXE} has a dynamic section")
endif()
message(STATUS "${EXE}: no interpreter, no shared library")
