#include "lorv_core/base/threads.hpp"

#include <cstdlib>
#include <cstring>

#include "lorv_core/base/qos.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/thread_name.hpp"

namespace lorv_core::base::threads {

namespace {
thread_local std::string t_name = "<unnamed>";
}

const std::string& current_name() { return t_name; }

void set_current_name(std::string_view name) {
    t_name = std::string(name);
    base::set_kernel_thread_name(name);
}

void mark_main_thread() { t_name = "main"; }

bool qos_allowed() {
    const char* v = std::getenv("LORV_NO_QOS");
    if (!v || !*v || !text::is_valid_utf8(v)) return true;
    return std::strcmp(v, "0") == 0;
}

void promote_to_user_interactive() {
    if (qos_allowed()) base::set_user_interactive_qos();
}

}  // namespace lorv_core::base::threads
