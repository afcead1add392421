#pragma once
// Handing freed heap memory back to the system.

#include <cstddef>

namespace lorv_core::platform {

// Returns the free memory the allocator keeps to the system, so that a peak
// of large buffers does not stay resident after it has passed.
void release_free_memory() noexcept;

// Caps the allocator's arenas. By default every new thread may get an arena
// of its own, up to eight per CPU, and each keeps pages resident: a server
// with a thread per pane would pay that per pane.
void cap_allocator_arenas(int arenas) noexcept;

// Lets each arena hold at most `bytes` free at its top before handing the
// rest back. The allocator would otherwise raise that bound to twice the
// largest block it has freed from a mapping of its own (up to 64 MiB), and
// `release_free_memory` hands back the top of the main arena only: a
// worker thread that read a folder of 100 000 entries kept its arena's
// freed top resident after the listing was gone. Fixing the bound also
// fixes the size from which blocks get mappings of their own at its
// default (128 KiB).
void bound_free_arena_tops(std::size_t bytes) noexcept;

}  // namespace lorv_core::platform
