#pragma once
// Which machine a thing lives on: this computer, or another machine named by
// the connection key of its remote target.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lorv_core::config {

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

}  // namespace lorv_core::config

template <>
struct std::hash<lorv_core::config::HostId> {
    std::size_t operator()(lorv_core::config::HostId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
