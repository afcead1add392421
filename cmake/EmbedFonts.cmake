# The terminal fonts compiled into lorv_text: taken at build time from the
# installed Debian packages ttf-bitstream-vera and fonts-hack (scripts/setup
# installs them); no font file is kept in the repository.
function(lorv_embed_fonts target)
  set(fonts
    vera_mono_regular     ttf-bitstream-vera/VeraMono.ttf
    vera_mono_bold        ttf-bitstream-vera/VeraMoBd.ttf
    vera_mono_oblique     ttf-bitstream-vera/VeraMoIt.ttf
    vera_mono_bold_oblique ttf-bitstream-vera/VeraMoBI.ttf
    hack_regular          hack/Hack-Regular.ttf
    hack_bold             hack/Hack-Bold.ttf
    hack_italic           hack/Hack-Italic.ttf
    hack_bold_italic      hack/Hack-BoldItalic.ttf)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded)
  while(fonts)
    list(POP_FRONT fonts symbol rel)
    find_file(LORV_FONT_${symbol} NAMES ${rel} PATHS /usr/share/fonts/truetype NO_DEFAULT_PATH)
    if(NOT LORV_FONT_${symbol})
      message(FATAL_ERROR "font file /usr/share/fonts/truetype/${rel} not found: "
        "install ttf-bitstream-vera and fonts-hack (scripts/setup)")
    endif()
    set(out ${outdir}/font_${symbol}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${LORV_FONT_${symbol}} -DOUT=${out} -DSYMBOL=font_${symbol}
              -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
      DEPENDS ${LORV_FONT_${symbol}} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
      COMMENT "Embedding ${rel}"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
  endwhile()
endfunction()

# Every file below `root` compiled into `target` as the table `symbol`
# (cmake/EmbedTree.cmake), rebuilt when a file changes or is added.
function(lorv_embed_tree target root symbol)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedTree.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/EmbedTree.cmake
    COMMENT "Embedding ${root}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
