#include "lorv_core/host/host.hpp"

namespace lorv_core::host {

HostId HostId::from_connection_key(std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return HostId{h == 0 ? 1 : h};
}

}  // namespace lorv_core::host
