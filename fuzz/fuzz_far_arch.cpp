// Another machine's `uname -sm`, read as the connection reads it before it
// offers to install our server: any bytes parse, what is shown stays one
// short line, and only the two architectures the server is built for are
// ever named.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorv_core/host/far_arch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace far_arch = lorv_core::host::far_arch;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const auto arch = far_arch::server_arch(answer);
    if (arch && *arch != "x86_64" && *arch != "aarch64") std::abort();
    const std::string shown = far_arch::shown(answer);
    if (shown.size() > 60 || shown.find('\n') != std::string::npos) std::abort();
    return 0;
}
