#pragma once
// Access to one machine: this computer, a remote server, or plain SSH.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lorv_core::host {

// Identity of a machine in the host registry: 0 is always this computer;
// every other id is the FNV-1a 64 hash of its connection key, never 0.
struct HostId {
    std::uint64_t value = 0;

    static constexpr HostId local() { return HostId{0}; }
    static HostId from_connection_key(std::string_view key);
    bool is_local() const { return value == 0; }
    // "HostId(7)", as logs show it.
    std::string debug() const { return "HostId(" + std::to_string(value) + ")"; }

    auto operator<=>(const HostId&) const = default;
};

}  // namespace lorv_core::host

template <>
struct std::hash<lorv_core::host::HostId> {
    std::size_t operator()(lorv_core::host::HostId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
