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

# Unity builds (LORV_UNITY_BUILD, on by default): a target's units are
# compiled in batches, one compiler run each, so that the headers they share
# are parsed once and the inline functions and templates all of them use are
# compiled once. A batch holds up to LORV_UNITY_BATCH files of one folder
# (a folder of more is cut into equal batches): files of one folder share the
# most, and a file added or removed re-batches its own folder only.
# Units that take 15 s or more alone are compiled alone (lorv_compile_alone):
# a batch holding one would pass 30 s. A folder whose files are each costly
# (they share one heavy header but little else) takes a smaller batch size of
# its own (lorv_unity_batch_size), so that no batch of it passes 30 s either. Files with compile options of their
# own (the release build's -O3 units, a definition of their own) and
# generated sources are compiled alone too.
# The batches are files of our own that include their members by a path
# relative to the build folder (CMake's own batches name them by absolute
# path), so that a clone of the tree in another folder, built the same way,
# compiles the same text and reuses the compiler cache. They are made when
# the folder's CMakeLists has been read, so that properties set after the
# target was made (compiled alone, -O3) are seen.
function(lorv_unity target)
  if(LORV_UNITY_BUILD)
    # (a deferred call reads its arguments when it runs: the name is put in now)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL lorv_unity_batches [[${target}]])")
  endif()
endfunction()

function(lorv_unity_batches target)
  # Qt's code generator reads the target's own list of sources for the
  # classes it must generate code for: those targets keep their files.
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(folders)
  set(batched)
  set(made)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    set(own FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS
        COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_PRECOMPILE_HEADERS)
      get_source_file_property(value ${src} ${property})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    if(own)
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE)
    get_filename_component(dir ${path} DIRECTORY)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
    string(MAKE_C_IDENTIFIER "${dir}" key)
    list(APPEND folders ${key})
    list(APPEND files_${key} ${path})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/batches/${target})
  foreach(key IN LISTS folders)
    list(LENGTH files_${key} count)
    if(count LESS 2)
      continue()
    endif()
    get_property(size GLOBAL PROPERTY LORV_UNITY_BATCH_${key})
    if(NOT size)
      set(size ${LORV_UNITY_BATCH})
    endif()
    math(EXPR batches "(${count} + ${size} - 1) / ${size}")
    math(EXPR last "${batches} - 1")
    foreach(batch RANGE ${last})
      set(content_${batch} "// made by the build: one compiler run for these files\n")
    endforeach()
    set(i 0)
    foreach(path IN LISTS files_${key})
      math(EXPR batch "${i} * ${batches} / ${count}")
      file(RELATIVE_PATH rel ${out_dir} ${path})
      string(APPEND content_${batch} "#include \"${rel}\"\n")
      math(EXPR i "${i} + 1")
    endforeach()
    # Out of the target's own list (a property would take them out of every
    # target of the folder that shares one, as the Qt tests do).
    list(APPEND batched ${files_${key}})
    foreach(batch RANGE ${last})
      set(file ${out_dir}/${key}_${batch}.cpp)
      set(old "")
      if(EXISTS ${file})
        file(READ ${file} old)
      endif()
      if(NOT old STREQUAL content_${batch})
        file(WRITE ${file} "${content_${batch}}")
      endif()
      list(APPEND made ${file})
    endforeach()
  endforeach()
  set(kept)
  foreach(src IN LISTS sources)
    get_filename_component(path ${src} ABSOLUTE)
    if(NOT path IN_LIST batched)
      list(APPEND kept ${src})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${made})
endfunction()

# lorv_unity_batch_size(FOLDER SIZE): at most SIZE files of FOLDER (below the
# project's root, e.g. src/lorv_core/server) in one batch.
function(lorv_unity_batch_size folder size)
  string(MAKE_C_IDENTIFIER "${folder}" key)
  set_property(GLOBAL PROPERTY LORV_UNITY_BATCH_${key} ${size})
endfunction()

function(lorv_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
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
    lorv_unity(${name})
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
  lorv_unity(${name}_tests)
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
  # A precompiled header holds the optimisation level it was made with, so
  # in a release build these units parse their headers themselves (and,
  # having options of their own, are compiled alone in a unity build too).
  # Other builds leave them as they are, so that they batch with their folder.
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    set_source_files_properties(${files} PROPERTIES COMPILE_OPTIONS -O3 SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
