// A saved screen of a pane ("LORVSB" file) as a later build or a damaged
// disk may leave it: reading never crashes, whatever reads writes back to
// bytes that read as the same screen, and it seeds a replay ring.

#include <cstdint>
#include <cstdlib>

#include "lorv_core/server/replay_ring.hpp"
#include "lorv_core/server/scrollback.hpp"

namespace scrollback = lorv_core::server::scrollback;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lorv_core::wire::protocol::Bytes bytes(data, data + size);
    auto stored = scrollback::decode(bytes);
    if (!stored) return 0;
    auto again = scrollback::decode(scrollback::encode(stored->segments, stored->tail));
    if (!again || *again != *stored) std::abort();
    auto ring = lorv_core::server::pane::ReplayRing::seeded(stored->segments, {80, 24, 0, 0});
    std::size_t held = 0;
    ring.for_each_newest(ring.total(), [&](auto run) { held += run.size(); });
    if (held != ring.total()) std::abort();
    return 0;
}
