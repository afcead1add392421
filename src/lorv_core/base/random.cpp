/*
 * Fills a buffer from arc4random_buf on macOS and from a getrandom loop elsewhere.
 */
#include "lorv_core/base/random.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#if defined(__APPLE__)
#include <stdlib.h>
#else
#include <sys/random.h>
#endif

namespace lorv_core::base {

void secure_random(void* out, std::size_t len) {
#if defined(__APPLE__)
    arc4random_buf(out, len);
#else
    auto* p = static_cast<unsigned char*>(out);
    while (len > 0) {
        ssize_t n = getrandom(p, len, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::perror("getrandom");
            std::abort();
        }
        // getrandom may deliver less than asked: if 256 of 300 bytes come, the next round asks for
        // the other 44.
        p += n;
        len -= static_cast<std::size_t>(n);
    }
#endif
}

}  // namespace lorv_core::base
