# Fails the build when the executable EXE needs a newer glibc than the floor
# the interface checks a far machine against before copying the server there
# (kServerFloor in FLOOR_HEADER): the highest GLIBC_x.y its dynamic symbols
# ask for, and 2.36 for packed relative relocations (DT_RELR), which only
# that loader applies.
execute_process(COMMAND readelf --wide --dyn-syms --dynamic "${EXE}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf --dyn-syms --dynamic ${EXE} failed")
endif()
file(READ "${FLOOR_HEADER}" header)
if(NOT header MATCHES "kServerFloor\\{([0-9]+), ([0-9]+)\\}")
  message(FATAL_ERROR "${FLOOR_HEADER} names no kServerFloor{major, minor}")
endif()
set(floor "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")

set(need "0.0")
set(because "")
string(REGEX MATCHALL "@GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${dump}")
foreach(v IN LISTS versions)
  string(REGEX REPLACE "^@GLIBC_" "" v "${v}")
  if(v VERSION_GREATER need)
    set(need "${v}")
    set(because "symbol version GLIBC_${v}")
  endif()
endforeach()
if(dump MATCHES "\\(RELR\\)" AND "2.36" VERSION_GREATER need)
  set(need "2.36")
  set(because "packed relative relocations (DT_RELR)")
endif()
if(need VERSION_GREATER floor)
  message(FATAL_ERROR "${EXE} needs glibc ${need} (${because}), newer than kServerFloor ${floor} in ${FLOOR_HEADER}: "
                      "raise the floor there, so far machines are checked against what the server needs")
endif()
