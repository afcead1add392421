#include "lorv_core/config/host_id.hpp"

#include "lorv_core/base/hash.hpp"

namespace lorv_core::config {

HostId HostId::from_connection_key(std::string_view key) {
    const std::uint64_t h = base::fnv1a64(key);
    return HostId{h == 0 ? 1 : h};
}

}  // namespace lorv_core::config
