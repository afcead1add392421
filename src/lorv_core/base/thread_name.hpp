#pragma once

#include <string_view>

namespace lorv_core::base {

// Longest kernel thread name, without the terminating NUL.
#if defined(__APPLE__)
inline constexpr std::size_t kMaxThreadName = 63;
#else
inline constexpr std::size_t kMaxThreadName = 15;
#endif

// Sets the calling thread's kernel name, cut to kMaxThreadName bytes.
void set_kernel_thread_name(std::string_view name);

}  // namespace lorv_core::base
