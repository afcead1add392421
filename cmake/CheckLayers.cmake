# Fails the build when an include points against the layering:
#  - in lorv_core, a folder includes only the layers below it (LAYERS, bottom
#    first; the folders of one entry are siblings and include nothing of each
#    other); files directly in src/lorv_core sit on top;
#  - lorv_core includes nothing of the other libraries;
#  - in lorv_app (the interface), the same rule over APP_LAYERS; the files
#    directly in src/lorv_app (main.cpp) sit on top;
#  - lorv_text, lorv_ui (the interface framework) and lorv_kit (its widgets)
#    include nothing of lorv_core or lorv_vt;
#  - no Qt header outside lorv_qt, the interface's platform library.
# ROOT is the source tree. Run as: cmake -DROOT=<dir> -P CheckLayers.cmake
set(LAYERS
  "base"
  "platform"
  "config"
  "layout|install"
  "wire"
  "client"
  "host"
  "git|server/sniff"
  "agents|server")
# The interface, bottom first. `terminal` holds the pane's grid painter and
# view (terminal/grid, terminal/view include each other); its other
# folders are listed below it. The features that fill a slot of the window
# sit near the top and reach the window through its hooks.
set(APP_LAYERS
  "hooks|i18n|assets|shell|kit"
  "config|diagnostics"
  "workspaces"
  "actions|theme|ssh|hosts"
  "terminal/text|terminal/images"
  "terminal/link"
  "terminal/transfer"
  "terminal"
  "pane_tree"
  "layout_sync"
  "servers"
  "window/model"
  "tab_strip"
  "window/view"
  "window/registry"
  "tray"
  "palette|settings|scm|switcher|right_panel|diff|update"
  "agents"
  "launch")

if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers.cmake needs -DROOT=<source tree>")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# Rank and name of the layer of `layers` (a list's name) that holds `rel` (a
# path below the library's folder).
function(layer_of layers rel out_rank out_name)
  set(best_len -1)
  set(rank 0)
  set(${out_rank} "" PARENT_SCOPE)
  set(${out_name} "" PARENT_SCOPE)
  foreach(entry IN LISTS ${layers})
    # siblings of one entry are separated by "|"
    string(REPLACE "|" ";" group "${entry}")
    foreach(folder IN LISTS group)
      string(LENGTH "${folder}" len)
      if(rel MATCHES "^${folder}/" AND len GREATER best_len)
        set(best_len ${len})
        set(${out_rank} ${rank} PARENT_SCOPE)
        set(${out_name} ${folder} PARENT_SCOPE)
      endif()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  if(best_len EQUAL -1 AND NOT rel MATCHES "/")
    set(${out_rank} 1000 PARENT_SCOPE)
    set(${out_name} "." PARENT_SCOPE)
  endif()
endfunction()

set(problems "")

# --- a library's own layers: lib, the list of its layers, and what else it
# may not include (a regex of library names; empty: anything else goes).
function(check_layers lib layers forbidden)
  set(found "")
  file(GLOB_RECURSE files RELATIVE "${ROOT}/src/${lib}" "${ROOT}/src/${lib}/*.hpp" "${ROOT}/src/${lib}/*.cpp")
  foreach(rel IN LISTS files)
    layer_of(${layers} "${rel}" from_rank from_name)
    if(from_rank STREQUAL "")
      string(APPEND found "\n  src/${lib}/${rel}: not in any layer of cmake/CheckLayers.cmake")
      continue()
    endif()
    file(STRINGS "${ROOT}/src/${lib}/${rel}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"${lib}/([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        layer_of(${layers} "${target}" to_rank to_name)
        if(to_name STREQUAL from_name)
          continue()
        endif()
        if(to_rank STREQUAL "" OR NOT to_rank LESS from_rank)
          string(APPEND found "\n  src/${lib}/${rel} (${from_name}) includes ${lib}/${target} (${to_name}), which is not below it")
        endif()
      elseif(forbidden AND line MATCHES "#[ \t]*include[ \t]*\"(${forbidden})/")
        string(APPEND found "\n  src/${lib}/${rel} includes ${CMAKE_MATCH_1}: ${lib} is the bottom library")
      endif()
    endforeach()
  endforeach()
  set(problems "${problems}${found}" PARENT_SCOPE)
endfunction()

check_layers(lorv_core LAYERS "lorv_[a-z]+|tarnwire")
check_layers(lorv_app APP_LAYERS "")

# --- the interface framework stands on its own
foreach(lib lorv_text lorv_ui lorv_kit)
  file(GLOB_RECURSE files "${ROOT}/src/${lib}/*.hpp" "${ROOT}/src/${lib}/*.cpp")
  foreach(path IN LISTS files)
    file(STRINGS "${path}" bad REGEX "^[ \t]*#[ \t]*include[ \t]*\"(lorv_core|lorv_vt)/")
    if(bad)
      file(RELATIVE_PATH rel "${ROOT}" "${path}")
      string(APPEND problems "\n  ${rel} includes lorv_core or lorv_vt; ${lib} must not")
    endif()
  endforeach()
endforeach()

# --- Qt only in lorv_qt
file(GLOB_RECURSE all_files "${ROOT}/src/*.hpp" "${ROOT}/src/*.cpp" "${ROOT}/tests/*.hpp" "${ROOT}/tests/*.cpp"
  "${ROOT}/bench/*.hpp" "${ROOT}/bench/*.cpp" "${ROOT}/fuzz/*.cpp")
foreach(path IN LISTS all_files)
  file(RELATIVE_PATH rel "${ROOT}" "${path}")
  # lorv_qt, the interface tests painted through it, and the trees the
  # check's own tests feed it
  if(rel MATCHES "^(src|tests)/lorv_qt/" OR rel MATCHES "^tests/lorv_app_qt/" OR rel MATCHES "^tests/cmake/")
    continue()
  endif()
  file(STRINGS "${path}" bad REGEX "^[ \t]*#[ \t]*include[ \t]*<(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*>)")
  if(bad)
    string(APPEND problems "\n  ${rel} includes a Qt header; only lorv_qt may")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the layering:${problems}")
endif()
