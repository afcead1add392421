# Runs the generator on names files of this fixture and prints the headers.
include(${GENERATOR})
foreach(out IN LISTS OUTS)
  file(READ "${out}" header)
  message("${header}")
endforeach()
file(READ "${COUNT_OUT}" header)
message("${header}")
