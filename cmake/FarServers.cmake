# The servers copied to other machines, one per architecture they are made
# for, each a build of its own (cmake/FarServer.cmake) in far/<arch>/ of
# this build folder, configured and built with this one: each lands in
# libexec/lorv/lorv-server-linux-<arch>, where the install to another
# machine takes the one matching that machine's `uname -m`. The host's own
# architecture is built with the host compiler, aarch64 with Debian's cross
# toolchain (cmake/toolchains/). Both are release builds whatever this one
# is: the sanitizers cannot link into a static executable, and these are
# the programs a far machine runs.
include(ExternalProject)
# The arm64 archives scripts/setup unpacks (it says why there, not from an
# installed arm64 package), else an installed package's.
set(LORV_AARCH64_LIBRARY_DIRS "/usr/local/lib/lorv-cross/aarch64-linux-gnu;/usr/lib/aarch64-linux-gnu"
  CACHE STRING "Folders holding libz.a and libutf8proc.a for aarch64")
cmake_host_system_information(RESULT _lorv_cores QUERY NUMBER_OF_LOGICAL_CORES)
set(_lorv_far_jobs ${_lorv_compile_jobs})
if(_lorv_far_jobs GREATER _lorv_cores)
  set(_lorv_far_jobs ${_lorv_cores})
endif()
set(LORV_FAR_SERVER_DIR ${PROJECT_BINARY_DIR}/libexec/lorv)
set(lorv_far_servers)
foreach(arch x86_64 aarch64)
  set(args -DCMAKE_BUILD_TYPE=Release -DLORV_FAR_SERVER_ONLY=ON -DLORV_TESTS=OFF
    -DLORV_UNITY_BUILD=${LORV_UNITY_BUILD} -DLORV_PRECOMPILED_HEADERS=${LORV_PRECOMPILED_HEADERS})
  if(LORV_TESTS)
    list(APPEND args -DLORV_FAR_WERROR=ON)
  endif()
  if(NOT arch STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    string(TOUPPER ${arch} upper)
    list(JOIN LORV_${upper}_LIBRARY_DIRS "|" dirs)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/${arch}-linux-gnu.cmake
      "-DLORV_FAR_LIBRARY_DIRS=${dirs}")
  endif()
  set(out ${LORV_FAR_SERVER_DIR}/lorv-server-linux-${arch})
  ExternalProject_Add(lorv_far_server_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/far/${arch}
    LIST_SEPARATOR "|"
    CMAKE_ARGS ${args}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${_lorv_far_jobs}
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/bin/lorv-server ${out}
    COMMAND ${CMAKE_COMMAND} -DEXE=${out} -P ${PROJECT_SOURCE_DIR}/cmake/CheckFullyStatic.cmake
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${out}
    STEP_TARGETS build)
  list(APPEND lorv_far_servers ${out})
endforeach()
add_custom_target(lorv_far_servers ALL DEPENDS lorv_far_server_x86_64 lorv_far_server_aarch64)
