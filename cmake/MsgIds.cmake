# Writes the header of named message ids from the catalogue:
#   cmake -DNAMES=<names.txt> -DTEXTS=<en.txt> -DOUT=<msg_ids.hpp> -P MsgIds.cmake
# NAMES holds one "id<TAB>Name" a line (# starts a comment); TEXTS is the
# English table, whose ids are the stored ones. Each name becomes
# `lorv_app::i18n::msg::Name`, and kMessageCount is one past the English
# table's highest id. A name given twice, an id named twice, a name that is
# not a C++ identifier in CamelCase or an id the English table lacks stops
# the build with the line that says so. The header is rewritten only when
# its text changes, so editing a translation recompiles nothing.

function(fail line_no message)
  message(FATAL_ERROR "${NAMES}:${line_no}: ${message}")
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

file(STRINGS "${NAMES}" name_lines ENCODING UTF-8)
set(body "")
set(line_no 0)
foreach(line IN LISTS name_lines)
  math(EXPR line_no "${line_no} + 1")
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+)\t([^\t]*)$")
    fail(${line_no} "expected \"id<TAB>Name\", found \"${line}\"")
  endif()
  set(id "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(NOT name MATCHES "^[A-Z][A-Za-z0-9]*$")
    fail(${line_no} "\"${name}\" is not a CamelCase name")
  endif()
  if(NOT known_${id})
    fail(${line_no} "message ${id} (${name}) is not in ${TEXTS}")
  endif()
  if(DEFINED name_${name})
    fail(${line_no} "${name} names message ${id} and, on line ${name_${name}}, another one")
  endif()
  if(DEFINED id_${id})
    fail(${line_no} "message ${id} is named ${name} here and ${id_${id}} before")
  endif()
  set(name_${name} ${line_no})
  set(id_${id} ${name})
  string(APPEND body "inline constexpr L10nKey ${name} = ${id};\n")
endforeach()

set(text "// Generated from ${NAMES} by cmake/MsgIds.cmake; do not edit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lorv_app::i18n {

using L10nKey = std::uint16_t;
inline constexpr std::size_t kMessageCount = ${count};

namespace msg {
${body}}  // namespace msg

}  // namespace lorv_app::i18n
")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
