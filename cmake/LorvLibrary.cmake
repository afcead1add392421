# The headers nearly every unit parses: the standard library's most used and
# fmt (libraries), and GoogleTest as well (test executables). Each target
# compiles them once into a precompiled header that its units load instead of
# parsing them again (LORV_PRECOMPILED_HEADERS, on by default).
set(LORV_PCH_COMMON <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <expected>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <span> <sstream> <string> <string_view>
  <thread> <unordered_map> <variant> <vector> <fmt/format.h>)

function(lorv_precompile target)
  if(LORV_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${LORV_PCH_COMMON} ${ARGN})
  endif()
endfunction()

# One static library per top-level folder of src/: every .cpp below the
# folder belongs to it, except the folder's executable entry files
# (main.cpp, main_*.cpp directly in the folder).
function(lorv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^${dir}/main(_[a-z_]+)?\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    lorv_precompile(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test executable per library: every .cpp below tests/<name>/.
function(lorv_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_tests PRIVATE ${name} lorv_testing ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  lorv_precompile(${name}_tests <gtest/gtest.h>)
  lorv_test_suites(${name}_tests LABEL ${name} TIMEOUT 600
    ENVIRONMENT "LORV_BIN_DIR=${PROJECT_BINARY_DIR}/bin")
endfunction()

# A release build is made for size (-Os, set at the root): most of the
# interface runs once per frame or per action, and the pages of code a
# process touches as it starts are the larger part of its memory. The code
# every byte of a pane's output runs through keeps -O3: the files (or
# folders, below src/) named here.
function(lorv_speed_critical)
  set(files)
  foreach(path ${ARGN})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${path})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${path}/*.cpp)
      list(APPEND files ${found})
    else()
      list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${path})
    endif()
  endforeach()
  set_source_files_properties(${files} PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Release>:-O3>")
  # A precompiled header holds the optimisation level it was made with, so
  # in a release build these units parse their headers themselves.
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    set_source_files_properties(${files} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
