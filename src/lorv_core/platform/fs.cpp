/*
 * Syncs files and directories to disk, and judges whether a directory can hold a user's private
 * files. The judgement returns a reason as text, or nothing when the directory passes; when links
 * may be followed, the path is first walked one component at a time to check who owns each link,
 * and only then is the directory itself examined.
 */
#include "lorv_core/platform/fs.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "lorv_core/base/error.hpp"

namespace lorv_core::platform {

int full_sync(int fd) {
    for (;;) {
#if defined(__APPLE__)
        int r = ::fcntl(fd, F_FULLFSYNC);
#else
        int r = ::fsync(fd);
#endif
        if (r == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int sync_directory(const std::filesystem::path& dir) {
    // An empty path, which parent_path() gives for a bare file name, means the current directory.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int r = full_sync(fd);
    ::close(fd);
    return r;
}

namespace {

// The first symbolic link on the way to `path` that belongs to neither this
// user nor root, resolving links as the kernel does; a missing component
// ends the walk (there is nothing further to be led through).
std::optional<std::string> foreign_link_on(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path start = path.is_absolute() ? path : fs::current_path(ec) / path;
    // Components still to be walked; `at` is the part already resolved and never contains a link.
    std::deque<std::string> todo;
    for (const auto& part : start.relative_path()) todo.push_back(part.native());
    fs::path at = "/";
    int links = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.front());
        todo.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Dropping the last name is the true parent only because `at` is free of links.
            at = at.parent_path();
            continue;
        }
        fs::path next = at / part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) return std::nullopt;
        if (!S_ISLNK(st.st_mode)) {
            at = std::move(next);
            continue;
        }
        if (st.st_uid != ::geteuid() && st.st_uid != 0)
            return fmt::format("reached through {}, a symbolic link owned by uid {}", next.string(), st.st_uid);
        if (++links > 40) return fmt::format("too many symbolic links on the way to {}", path.string());
        fs::path target = fs::read_symlink(next, ec);
        if (ec) return fmt::format("{}: {}", next.string(), ec.message());
        std::vector<std::string> parts;
        for (const auto& p : target.relative_path()) parts.push_back(p.native());
        todo.insert(todo.begin(), parts.begin(), parts.end());
        if (target.is_absolute()) at = "/";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> unsafe_dir(const std::filesystem::path& dir, DirShare share, bool follow) {
    if (follow)
        if (auto why = foreign_link_on(dir)) return why;
    struct stat st {};
    // Without `follow`, lstat describes a link itself, which then fails the directory check below.
    if ((follow ? ::stat(dir.c_str(), &st) : ::lstat(dir.c_str(), &st)) != 0) return base::Error::last_os().to_string();
    if (!S_ISDIR(st.st_mode)) return std::string("not a directory");
    if (st.st_uid != ::geteuid()) return fmt::format("owned by uid {}, not {}", st.st_uid, ::geteuid());
    // Mode 0755 leaves 055 under the Private mask and is refused, but 0 under 022 and passes for
    // OwnerWrites.
    mode_t others = share == DirShare::Private ? 077 : 022;
    if ((st.st_mode & others) != 0)
        return fmt::format("mode {:o} lets other users {}", st.st_mode & 0777,
                           share == DirShare::Private ? "in" : "change what is in it");
    return std::nullopt;
}

}  // namespace lorv_core::platform
