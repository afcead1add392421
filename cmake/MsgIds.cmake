# Writes the headers of named message ids from the catalogue:
#   cmake -DNAMES=<a|b> -DOUTS=<a.hpp|b.hpp> -DTEXTS=<en.txt> -DCOUNT_OUT=<count.hpp>
#         -P MsgIds.cmake
# Each names file holds one "id<TAB>Name" a line (# starts a comment) and
# gives the header at the same place of OUTS; a feature keeps the names of its
# own messages in its own file, so that a new message recompiles only the
# units that include that feature's header. Every name becomes
# `lorv_app::i18n::msg::Name`. TEXTS is the English table, whose ids are the
# stored ones; kMessageCount, one past its highest id, goes to COUNT_OUT,
# which only the catalogue includes. A name or an id given twice (in one file
# or in two), a name that is not a C++ identifier in CamelCase or an id the
# English table lacks stops the build with the line that says so. A header is
# rewritten only when its text changes, so editing a translation recompiles
# nothing.

function(fail file line_no message)
  message(FATAL_ERROR "${file}:${line_no}: ${message}")
endfunction()

function(write_if_changed path text)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()

# The English ids, plural variants ("12:one") counted as their message.
file(STRINGS "${TEXTS}" text_lines ENCODING UTF-8)
set(count 0)
foreach(line IN LISTS text_lines)
  if(line MATCHES "^([0-9]+)(:[a-z]+)?\t")
    set(id "${CMAKE_MATCH_1}")
    set(known_${id} TRUE)
    if(id GREATER_EQUAL count)
      math(EXPR count "${id} + 1")
    endif()
  endif()
endforeach()

string(REPLACE "|" ";" NAMES "${NAMES}")
string(REPLACE "|" ";" OUTS "${OUTS}")
list(LENGTH NAMES file_count)
list(LENGTH OUTS out_count)
if(NOT file_count EQUAL out_count)
  message(FATAL_ERROR "MsgIds: ${file_count} names files but ${out_count} headers")
endif()
math(EXPR last "${file_count} - 1")
foreach(index RANGE ${last})
  list(GET NAMES ${index} names_file)
  list(GET OUTS ${index} out)
  file(STRINGS "${names_file}" name_lines ENCODING UTF-8)
  set(body "")
  set(line_no 0)
  foreach(line IN LISTS name_lines)
    math(EXPR line_no "${line_no} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)\t([^\t]*)$")
      fail("${names_file}" ${line_no} "expected \"id<TAB>Name\", found \"${line}\"")
    endif()
    set(id "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(NOT name MATCHES "^[A-Z][A-Za-z0-9]*$")
      fail("${names_file}" ${line_no} "\"${name}\" is not a CamelCase name")
    endif()
    if(NOT known_${id})
      fail("${names_file}" ${line_no} "message ${id} (${name}) is not in ${TEXTS}")
    endif()
    if(DEFINED name_${name})
      fail("${names_file}" ${line_no} "${name} names message ${id} and, on ${name_${name}}, another one")
    endif()
    if(DEFINED id_${id})
      fail("${names_file}" ${line_no} "message ${id} is named ${name} here and ${id_${id}} before")
    endif()
    if(index EQUAL 0)
      set(name_${name} "line ${line_no}")
    else()
      set(name_${name} "line ${line_no} of ${names_file}")
    endif()
    set(id_${id} ${name})
    string(APPEND body "inline constexpr L10nKey ${name} = ${id};\n")
  endforeach()
  write_if_changed("${out}" "// Generated from ${names_file} by cmake/MsgIds.cmake; do not edit.
#pragma once

#include \"lorv_app/i18n/l10n_key.hpp\"

namespace lorv_app::i18n::msg {
${body}}  // namespace lorv_app::i18n::msg
")
endforeach()

if(DEFINED COUNT_OUT)
  write_if_changed("${COUNT_OUT}" "// Generated from ${TEXTS} by cmake/MsgIds.cmake; do not edit.
#pragma once

#include <cstddef>

namespace lorv_app::i18n {

inline constexpr std::size_t kMessageCount = ${count};

}  // namespace lorv_app::i18n
")
endif()
