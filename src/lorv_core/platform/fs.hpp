#pragma once
// File-system calls whose form differs between Linux and macOS.

#include <filesystem>
#include <optional>
#include <string>

namespace lorv_core::platform {

// Flushes a file's data to stable storage (F_FULLFSYNC on macOS, fsync
// elsewhere), repeating while interrupted. Returns 0 or the errno.
int full_sync(int fd);

// Flushes a directory entry change (a rename into it) to stable storage.
// Returns 0 or the errno.
int sync_directory(const std::filesystem::path& dir);

// Who besides its owner may use a directory that holds this user's files.
enum class DirShare {
    // Nobody: sockets and other run-time files.
    Private,
    // Others may look, but only the owner may change what is in it: the
    // configuration directory.
    OwnerWrites,
};

// Why `dir` is not safe for this user's files, or nothing when it is: it
// must be a directory of this process's effective user that nobody else
// may change (or, for Private, enter). With `follow` the path may pass
// through symbolic links, but only through links of this user or of root,
// since whoever owns a link can point it elsewhere later; without it `dir`
// itself must not be a link.
std::optional<std::string> unsafe_dir(const std::filesystem::path& dir, DirShare share, bool follow);

}  // namespace lorv_core::platform
