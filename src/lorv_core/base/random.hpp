#pragma once
// Bytes from the operating system's secure random source.

#include <cstddef>

namespace lorv_core::base {

// Fills `out` completely; aborts the process if the system source fails,
// since no caller can go on safely without unpredictable identifiers.
void secure_random(void* out, std::size_t len);

}  // namespace lorv_core::base
