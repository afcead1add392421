# Fails the build when the executable EXE names a shared library matching
# FORBIDDEN (a regular expression) among the ones it loads; REASON says why
# it must not. Included by the checks that set the two.
execute_process(COMMAND readelf -d "${EXE}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf -d ${EXE} failed")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
foreach(lib IN LISTS needed)
  if(lib MATCHES "${FORBIDDEN}")
    message(FATAL_ERROR "${EXE} needs ${lib}; ${REASON}")
  endif()
endforeach()
