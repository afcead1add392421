# Runs the generator on a names file of this fixture and prints the header.
include(${GENERATOR})
file(READ "${OUT}" header)
message("${header}")
