// Freed memory handed back: a worker thread's arena does not keep the top
// it freed once its bound is fixed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "lorv_core/platform/memory.hpp"

namespace {

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// What a folder read on a worker leaves behind: a large block of a mapping
// of its own freed first (which, unbounded, raises what the arena may keep),
// then 24 MiB of small blocks freed newest first, so that they join the
// arena's top.
void read_and_drop() {
    // Through a pointer the compiler cannot see through, or it drops the pair.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* big = allocate(16 << 20);
    std::memset(big, 1, 16 << 20);
    std::free(big);
    std::vector<void*> blocks(24 * 4096);
    for (auto& b : blocks) {
        b = std::malloc(256);
        std::memset(b, 1, 256);
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

TEST(MemoryTest, AWorkersFreedTopGoesBackOnceBounded) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory in its quarantine, not glibc's arenas";
#endif
    lorv_core::platform::bound_free_arena_tops(1 << 20);
    const long before = resident_kib();
    std::thread(read_and_drop).join();
    lorv_core::platform::release_free_memory();
    EXPECT_LT(resident_kib() - before, 6 * 1024);
}

}  // namespace
