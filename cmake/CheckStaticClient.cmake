# Fails the build when the `lorv` executable would load a shared C++ runtime
# or one of the libraries it is meant to carry itself (a new fmt or toml++
# symbol that main_embedded_libs.cpp does not define yet pulls the shared
# library back in, and with it a second C++ runtime next to the static one).
execute_process(COMMAND readelf -d "${EXE}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf -d ${EXE} failed")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
foreach(lib IN LISTS needed)
  if(lib MATCHES "libstdc\\+\\+|libgcc_s|libfmt|libtomlplusplus|libcrypto|libz\\.|libutf8proc|libspdlog|libre2")
    message(FATAL_ERROR "${EXE} needs ${lib}; it should be linked statically (see src/CMakeLists.txt)")
  endif()
endforeach()
