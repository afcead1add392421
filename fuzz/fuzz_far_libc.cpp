// Another machine's answer to the C-library question, read as the
// connection reads it before it offers to install our server: any bytes
// parse, what is shown stays short, and only a glibc can suffice.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorv_core/host/far_libc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace libc = lorv_core::host::far_libc;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const libc::Libc got = libc::parse(answer);
    if (got.shown.size() > 200) std::abort();
    if (libc::suffices(got) && got.kind != libc::Libc::Kind::Glibc) std::abort();
    (void)got.version.text();
    return 0;
}
