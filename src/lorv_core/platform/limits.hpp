#pragma once
// The process's limit on open files: the server raises it for itself, and
// the shells it starts get back the limit it was started with.

#include "lorv_core/base/error.hpp"

namespace lorv_core::platform {

// Raises the soft limit on open files to the hard limit, remembering the
// soft limit the process had before.
base::Result<void> raise_open_file_limit();

// Puts back the remembered soft limit (nothing when it was never raised).
// Only system calls: safe between fork and exec.
void restore_open_file_limit() noexcept;

}  // namespace lorv_core::platform
