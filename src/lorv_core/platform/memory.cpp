#include "lorv_core/platform/memory.hpp"

// Any C library header defines __GLIBC__; without one the checks below
// would compile to nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lorv_core::platform {

void release_free_memory() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void cap_allocator_arenas(int arenas) noexcept {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, arenas);
#else
    (void)arenas;
#endif
}

void bound_free_arena_tops(std::size_t bytes) noexcept {
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes));
#else
    (void)bytes;
#endif
}

}  // namespace lorv_core::platform
