/*
 * Asks pthreads for the class on macOS, ignoring a refusal; elsewhere the body is empty.
 */
#include "lorv_core/base/qos.hpp"

#if defined(__APPLE__)
#include <pthread/qos.h>
#endif

namespace lorv_core::base {

void set_user_interactive_qos() {
#if defined(__APPLE__)
    (void)pthread_set_qos_class_self_np(QOS_CLASS_USER_INTERACTIVE, 0);
#endif
}

}  // namespace lorv_core::base
