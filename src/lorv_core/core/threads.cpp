#include "lorv_core/core/threads.hpp"

#include "lorv_core/platform/thread_name.hpp"

namespace lorv_core::core::threads {

namespace {
thread_local std::string t_name = "<unnamed>";
}

const std::string& current_name() { return t_name; }

void set_current_name(std::string_view name) {
    t_name = std::string(name);
    platform::set_kernel_thread_name(name);
}

void mark_main_thread() { t_name = "main"; }

}  // namespace lorv_core::core::threads
