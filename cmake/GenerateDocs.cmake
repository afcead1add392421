# The manual pages and the shell completion scripts, written from what the
# built programs print themselves, so that neither can say what the
# programs do not.
#   cmake -DBIN=<bin dir> -DMANGEN=<lorv-manpages> -DOUT=<share dir> -P GenerateDocs.cmake
set(man "${OUT}/man/man1")
file(MAKE_DIRECTORY "${man}" "${OUT}/bash-completion/completions" "${OUT}/zsh/vendor-completions"
  "${OUT}/fish/vendor_completions.d")

function(lorv_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}): ${err}")
  endif()
endfunction()

lorv_run("${MANGEN}" client "${man}/lorv.1")
foreach(pair "lorv-server|The lorv session server" "lorv-app|The lorv terminal workspace"
    "lorv-updater|The installer of lorv's self-updates")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 program)
  list(GET pair 1 summary)
  set(help "${OUT}/${program}.help")
  execute_process(COMMAND "${BIN}/${program}" --help OUTPUT_FILE "${help}" RESULT_VARIABLE rc
    ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} --help failed (${rc}): ${err}")
  endif()
  lorv_run("${MANGEN}" usage ${program} "${summary}" "${help}" "${man}/${program}.1")
  file(REMOVE "${help}")
endforeach()

foreach(pair "bash|bash-completion/completions/lorv" "zsh|zsh/vendor-completions/_lorv"
    "fish|fish/vendor_completions.d/lorv.fish")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 shell)
  list(GET pair 1 path)
  execute_process(COMMAND "${BIN}/lorv" completion ${shell} OUTPUT_FILE "${OUT}/${path}" RESULT_VARIABLE rc
    ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lorv completion ${shell} failed (${rc}): ${err}")
  endif()
endforeach()
