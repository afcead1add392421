#pragma once
// Generated adjective-animal names ("quiet-otter") for workspaces the user
// did not name.

#include <cstdint>
#include <span>
#include <string>

namespace lorv_core::layout::codename {

class Names {
public:
    // `state` must not be zero.
    explicit Names(std::uint64_t state) : state_(state) {}
    // Seeded from the wall clock and the process id.
    static Names seeded();

    // The next "{adjective}-{animal}".
    std::string candidate();
    // A candidate none of `taken` holds; numbered ("gold-raven-457") after
    // 32 misses, and taken anyway after 64.
    std::string unused(std::span<const std::string> taken);

    std::uint64_t state() const { return state_; }

private:
    std::uint64_t step();
    std::uint64_t state_;
};

// A fresh name for a new workspace, avoiding `taken` where it can.
std::string fresh_name(std::span<const std::string> taken);

}  // namespace lorv_core::layout::codename
