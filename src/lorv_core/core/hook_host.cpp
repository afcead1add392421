#include "lorv_core/core/hook_host.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "lorv_core/platform/fd.hpp"

namespace lorv_core::core::hook_host {

namespace fs = std::filesystem;

namespace {

Error from_ec(const std::error_code& ec) { return Error::os(ec.value()); }

}  // namespace

fs::path LocalHookHost::join(const fs::path& base, std::string_view component) const { return base / component; }

Result<std::string> LocalHookHost::read_file(const fs::path& path, std::uint64_t max_bytes) const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail(Error::last_os());
    if (S_ISDIR(st.st_mode)) return fail(ErrorKind::IsADirectory, "is a directory");
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes)
        return fail(ErrorKind::FileTooLarge,
                    "file is " + std::to_string(st.st_size) + " bytes, limit " + std::to_string(max_bytes));
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(Error::last_os());
    std::string out;
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::last_os());
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > max_bytes)
            return fail(ErrorKind::FileTooLarge, "file grew past the limit of " + std::to_string(max_bytes) + " bytes");
    }
    return out;
}

Result<void> LocalHookHost::write_file(const fs::path& path, std::string_view bytes) const {
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return fail(Error::last_os());
    return platform::write_all(fd.get(), bytes);
}

Result<void> LocalHookHost::create_dir(const fs::path& path, bool recursive) const {
    std::error_code ec;
    if (recursive) {
        fs::create_directories(path, ec);
        if (ec) return fail(from_ec(ec));
        return {};
    }
    if (::mkdir(path.c_str(), 0777) != 0) return fail(Error::last_os());
    return {};
}

Result<void> LocalHookHost::remove(const fs::path& path, bool recursive) const {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return fail(Error::last_os());
    if (S_ISDIR(st.st_mode)) {
        if (recursive) {
            std::error_code ec;
            fs::remove_all(path, ec);
            if (ec) return fail(from_ec(ec));
            return {};
        }
        if (::rmdir(path.c_str()) != 0) return fail(Error::last_os());
        return {};
    }
    if (::unlink(path.c_str()) != 0) return fail(Error::last_os());
    return {};
}

}  // namespace lorv_core::core::hook_host
