#include "lorv_core/platform/launchable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/mime_types.hpp"

namespace lorv_core::platform {

namespace {

namespace fs = std::filesystem;

// Every program and script type derives from this one.
constexpr std::string_view kExecutableType = "application/x-executable";
// The icons the database draws programs and scripts with: it files some
// that run (Windows programs, web start files) under no program type.
constexpr std::array<std::string_view, 2> kRunningIcons = {"application-x-executable", "text-x-script"};
// Types the database files as documents or archives although the desktop's
// handler for them starts what they hold: a desktop entry runs its Exec
// line, Java runs an archive, Wine an installer.
constexpr std::array<std::string_view, 4> kLauncherTypes = {"application/x-desktop", "application/x-java-archive",
                                                            "application/x-msi", "application/x-ms-shortcut"};

template <class Array>
bool in(const Array& list, std::string_view v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

bool type_runs(const mime::Database& db, std::string_view type) {
    for (const auto& t : db.lineage(type))
        if (t == kExecutableType || in(kLauncherTypes, t) || in(kRunningIcons, db.generic_icon(t))) return true;
    return false;
}

bool runnable_name(const mime::Database& db, const fs::path& path) {
    const auto types = db.types_of_name(path.filename().string());
    return std::any_of(types.begin(), types.end(), [&](const std::string& t) { return type_runs(db, t); });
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

bool runs_when_opened(const fs::path& path) { return runs_when_opened(path, mime::data_dirs()); }

bool runs_when_opened(const fs::path& path, const std::vector<fs::path>& mime_dirs) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    if (starts_with_shebang(path)) return true;
    const mime::Database db(mime_dirs);
    if (runnable_name(db, path)) return true;
    std::error_code ec;
    if (fs::is_symlink(path, ec))
        if (auto target = fs::canonical(path, ec); !ec && runnable_name(db, target)) return true;
    return false;
}

}  // namespace lorv_core::platform
