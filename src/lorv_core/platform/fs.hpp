#pragma once
// File-system calls whose form differs between Linux and macOS.

#include <filesystem>

namespace lorv_core::platform {

// Flushes a file's data to stable storage (F_FULLFSYNC on macOS, fsync
// elsewhere), repeating while interrupted. Returns 0 or the errno.
int full_sync(int fd);

// Flushes a directory entry change (a rename into it) to stable storage.
// Returns 0 or the errno.
int sync_directory(const std::filesystem::path& dir);

}  // namespace lorv_core::platform
