// The file a server hands its panes over in, read by the new image: a
// manifest and the panes' replay blobs. Reading never crashes, and what it
// reads packs again into the same file.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorv_core/server/handoff.hpp"

namespace handoff = lorv_core::server::handoff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto adopted = handoff::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!adopted) return 0;
    auto packed = handoff::encode(adopted->panes, adopted->next_pane_id);
    if (!packed) return 0;
    auto again = handoff::decode(*packed);
    if (!again || again->panes.size() != adopted->panes.size()) std::abort();
    auto repacked = handoff::encode(again->panes, again->next_pane_id);
    if (!repacked || *repacked != *packed) std::abort();
    return 0;
}
