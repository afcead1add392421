#include "lorv_core/platform/limits.hpp"

#include <sys/resource.h>

#include <atomic>

namespace lorv_core::platform {

namespace {

// The soft limit before the raise; RLIM_INFINITY until then (nothing to
// put back). Read in forked children, so a lock-free atomic.
std::atomic<rlim_t> g_inherited_soft{RLIM_INFINITY};

// Where the kernel caps an unlimited hard limit (the default of
// fs.nr_open).
constexpr rlim_t kUnlimitedCap = 1 << 20;

}  // namespace

base::Result<void> raise_open_file_limit() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return std::unexpected(base::Error::last_os("getrlimit"));
    if (lim.rlim_cur == lim.rlim_max) return {};
    rlim_t before = lim.rlim_cur;
    lim.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) {
        if (lim.rlim_max != RLIM_INFINITY) return std::unexpected(base::Error::last_os("setrlimit"));
        lim.rlim_cur = kUnlimitedCap;
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return std::unexpected(base::Error::last_os("setrlimit"));
    }
    rlim_t expected = RLIM_INFINITY;
    g_inherited_soft.compare_exchange_strong(expected, before);
    return {};
}

void restore_open_file_limit() noexcept {
    rlim_t soft = g_inherited_soft.load(std::memory_order_relaxed);
    if (soft == RLIM_INFINITY) return;
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
    lim.rlim_cur = soft;
    (void)::setrlimit(RLIMIT_NOFILE, &lim);
}

}  // namespace lorv_core::platform
