#pragma once
// Handing freed heap memory back to the system.

namespace lorv_core::platform {

// Returns the free memory the allocator keeps to the system, so that a peak
// of large buffers does not stay resident after it has passed.
void release_free_memory() noexcept;

}  // namespace lorv_core::platform
