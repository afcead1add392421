# Fails the build when a log target does not name where it is written from:
# a string of the form "lorv_app::right_panel::file_tree" (a library's name,
# then "::"-separated names) in the code of src/<library>/<folders>/<file>
# must be that folder's namespace, "<library>::<folders>", or the namespace
# followed by the file's own name ("lorv_core::server::stdio_bridge" in
# server/stdio_bridge.cpp). Comments are not looked at.
# ROOT is the source tree. Run as: cmake -DROOT=<dir> -P CheckLogTargets.cmake
if(NOT ROOT)
  message(FATAL_ERROR "CheckLogTargets.cmake needs -DROOT=<source tree>")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(libraries "lorv_core|lorv_app|lorv_vt|lorv_text|lorv_ui|lorv_kit|lorv_qt|lorv_cli|lorv_updater|tarnwire")
set(problems "")
file(GLOB_RECURSE files RELATIVE "${ROOT}/src" "${ROOT}/src/*.hpp" "${ROOT}/src/*.cpp")
foreach(rel IN LISTS files)
  get_filename_component(folder "${rel}" DIRECTORY)
  get_filename_component(stem "${rel}" NAME_WE)
  string(REPLACE "/" "::" namespace "${folder}")
  file(STRINGS "${ROOT}/src/${rel}" lines REGEX "\"(${libraries})(::[a-z0-9_]+)*\"")
  foreach(line IN LISTS lines)
    # What follows "//" is a comment (no target holds two slashes).
    string(REGEX REPLACE "//.*$" "" code "${line}")
    string(REGEX MATCHALL "\"(${libraries})(::[a-z0-9_]+)*\"" found "${code}")
    foreach(quoted IN LISTS found)
      string(REPLACE "\"" "" target "${quoted}")
      if(NOT target STREQUAL namespace AND NOT target STREQUAL "${namespace}::${stem}")
        string(APPEND problems "\n  src/${rel}: log target \"${target}\" is not ${namespace} (or ${namespace}::${stem})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Log targets that do not name their folder:${problems}")
endif()
