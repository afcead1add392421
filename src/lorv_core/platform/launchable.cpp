#include "lorv_core/platform/launchable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <string_view>
#include <system_error>

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::platform {

namespace {

namespace fs = std::filesystem;

// Extensions whose usual desktop handler starts what the file holds: a
// launcher, a shell script, programs for Wine, Java and AppImage.
constexpr std::array<std::string_view, 11> kRunnableExtensions = {
    ".desktop", ".sh", ".run", ".appimage", ".jar", ".exe", ".msi", ".bat", ".cmd", ".com", ".bin"};

bool runnable_name(const fs::path& path) {
    const std::string ext = base::text::ascii_lower(path.extension().string());
    return std::find(kRunnableExtensions.begin(), kRunnableExtensions.end(), ext) != kRunnableExtensions.end();
}

bool starts_with_shebang(const fs::path& path) {
    // O_NONBLOCK: the file was a regular one when examined, but it may have
    // been swapped for a FIFO since.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char head[2] = {};
    ssize_t n = 0;
    do {
        n = ::read(fd.get(), head, sizeof head);
    } while (n < 0 && errno == EINTR);
    return n == 2 && head[0] == '#' && head[1] == '!';
}

}  // namespace

bool runs_when_opened(const fs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    if (runnable_name(path)) return true;
    std::error_code ec;
    if (fs::is_symlink(path, ec))
        if (auto target = fs::canonical(path, ec); !ec && runnable_name(target)) return true;
    return starts_with_shebang(path);
}

}  // namespace lorv_core::platform
