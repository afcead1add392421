#pragma once
// Handing freed heap memory back to the system.

namespace lorv_core::platform {

// Returns the free memory the allocator keeps to the system, so that a peak
// of large buffers does not stay resident after it has passed.
void release_free_memory() noexcept;

// Caps the allocator's arenas. By default every new thread may get an arena
// of its own, up to eight per CPU, and each keeps pages resident: a server
// with a thread per pane would pay that per pane.
void cap_allocator_arenas(int arenas) noexcept;

}  // namespace lorv_core::platform
