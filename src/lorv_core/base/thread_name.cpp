#include "lorv_core/base/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace lorv_core::base {

void set_kernel_thread_name(std::string_view name) {
    std::string cut(name.substr(0, kMaxThreadName));
#if defined(__APPLE__)
    pthread_setname_np(cut.c_str());
#else
    pthread_setname_np(pthread_self(), cut.c_str());
#endif
}

}  // namespace lorv_core::base
