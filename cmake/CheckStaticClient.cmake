# Fails the build when `lorv` or `lorv-server` would load a shared C++ runtime
# or one of the libraries it is meant to carry itself (a new fmt or toml++
# symbol that main_embedded_libs.cpp does not define yet pulls the shared
# library back in, and with it a second C++ runtime next to the static one).
set(FORBIDDEN "libstdc\\+\\+|libgcc_s|libfmt|libtomlplusplus|libcrypto|libz\\.|libutf8proc|libspdlog|libre2")
set(REASON "it should be linked statically (see src/CMakeLists.txt)")
include(${CMAKE_CURRENT_LIST_DIR}/CheckNeededLibraries.cmake)
