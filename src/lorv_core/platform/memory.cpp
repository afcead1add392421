#include "lorv_core/platform/memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lorv_core::platform {

void release_free_memory() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace lorv_core::platform
