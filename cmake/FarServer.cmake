# The server copied to other machines, built on its own: one fully static
# executable (no loader, no library of the far machine), so that it runs on
# any Linux of its architecture, whatever C library that machine has or
# lacks. The main build configures this once per architecture it ships
# (cmake/FarServers.cmake); a cross toolchain file makes the other ones.
#
# It is linked against a static glibc. What a static glibc cannot do
# soundly is kept out of it: nothing here asks the name service (accounts
# are read from /etc/passwd, platform/account.hpp), resolves a host name,
# converts charsets or loads a library. The units that exist to load the
# desktop's libraries (the Secret Service, libcrypto's digests) and to
# download over libcurl are left out, and main_far_stand_ins.cpp says
# "not here" in their place. The link fails on any warning, and glibc warns
# at link time about each of those functions a static program calls.

set(dir ${PROJECT_SOURCE_DIR}/src/lorv_core)
file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
list(FILTER sources EXCLUDE REGEX "^${dir}/main(_[a-z_]+)?\\.cpp$")
list(REMOVE_ITEM sources ${dir}/platform/secret_store.cpp ${dir}/platform/digest.cpp
  ${dir}/install/download.cpp ${dir}/install/proxy.cpp)
add_library(lorv_core STATIC ${sources})
target_include_directories(lorv_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
# The libraries' headers only: their compiled parts come from the static
# archives below and from main_embedded_libs.cpp.
target_compile_definitions(lorv_core PUBLIC TOML_HEADER_ONLY=0 LORV_FAR_SERVER)
target_link_libraries(lorv_core PUBLIC Threads::Threads)
lorv_precompile(lorv_core)
lorv_unity(lorv_core)
lorv_compile_alone(${dir}/wire/control_requests.cpp ${dir}/wire/control_requests_read.cpp
  ${dir}/wire/control_replies.cpp ${dir}/wire/control_replies_read.cpp ${dir}/wire/control_events.cpp
  ${dir}/wire/pane_client_msg.cpp ${dir}/wire/pane_daemon_msg.cpp)
# Every byte of a far pane's output passes these, as on this machine
# (src/CMakeLists.txt).
lorv_speed_critical(src/lorv_core/server/sniff src/lorv_core/server/reader_loop.cpp src/lorv_core/server/pane_reader.cpp
  src/lorv_core/server/replay_ring.cpp src/lorv_core/server/pane_delivery.cpp src/lorv_core/server/pane_channel.cpp)
set_source_files_properties(${dir}/base/version.cpp PROPERTIES
  COMPILE_DEFINITIONS LORV_VERSION="${PROJECT_VERSION}")

set(archives)
# Where the archives of the target architecture are, when not in the
# compiler's own places (a cross build).
set(LORV_FAR_LIBRARY_DIRS "" CACHE STRING "Folders holding libz.a and libutf8proc.a of the target architecture")
set(where)
if(LORV_FAR_LIBRARY_DIRS)
  set(where PATHS ${LORV_FAR_LIBRARY_DIRS} NO_DEFAULT_PATH)
endif()
foreach(lib z utf8proc)
  find_library(LORV_STATIC_${lib} NAMES lib${lib}.a ${where} REQUIRED)
  list(APPEND archives ${LORV_STATIC_${lib}})
endforeach()

add_executable(lorv-server ${dir}/main_server.cpp ${dir}/main_embedded_libs.cpp ${dir}/main_far_stand_ins.cpp)
set_target_properties(lorv-server PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
target_link_libraries(lorv-server PRIVATE lorv_core ${archives})
target_link_options(lorv-server PRIVATE -static LINKER:--fatal-warnings LINKER:--gc-sections)
target_compile_options(lorv_core PRIVATE -ffunction-sections -fdata-sections)
install(TARGETS lorv-server RUNTIME DESTINATION bin)
