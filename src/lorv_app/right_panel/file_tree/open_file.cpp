/*
 * Opens a file of the tree, directly when it is on this computer and otherwise through a local
 * copy. For another machine, open_file runs copy_for_opening as a detached host operation, and a
 * second callback opens the copy and picks the notice from the Result. copy_for_opening does its
 * checks and the read before it creates anything, then writes into a fresh folder below
 * open_copies_dir.
 */
#include "lorv_app/right_panel/file_tree/open_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "lorv_app/right_panel/file_tree/tree_state.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/hosts/open_local.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_core/wire/transport.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::right_panel::file_tree {

namespace fs = std::filesystem;
namespace log = lorv_core::base::log;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::Result;

namespace {

namespace msg = lorv_app::i18n::msg;
using lorv_app::i18n::t_fmt;
constexpr std::string_view kOpenFileLog = "lorv_app::right_panel::file_tree";

// Reads errno, so it has to be called before any cleanup, which could change it.
Error sys_error(std::string_view what, const fs::path& p) {
    return Error(lorv_core::base::error_kind_from_errno(errno), fmt::format("{} {}: {}", what, p.string(), std::strerror(errno)));
}

// A name safe to create in the copy's folder.
std::string safe_name(const std::string& path) {
    std::string name = leaf_name(path);
    // The path comes from another machine, so its last part may be unusable as a local name: "..",
    // for one, would point outside the copy's folder and becomes "file".
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return "file";
    return name;
}

// Makes the folder or accepts one that is already there, provided it is a real directory owned by
// this user. Only the last level is created, so the parent must exist.
Result<void> private_dir(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(sys_error("mkdir", dir));
    struct stat st {};
    // lstat does not follow links, so a link placed under this name fails the directory test
    // below.
    if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(sys_error("stat", dir));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return std::unexpected(Error(ErrorKind::PermissionDenied, fmt::format("{} is not a private folder", dir.string())));
    // An older folder may have wider permissions: 0755 & 077 leaves 055, so it is narrowed to
    // 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::unexpected(sys_error("chmod", dir));
    return {};
}

}  // namespace

// Only works out the path, falling back to the temporary folder when there is no runtime one. The
// folder itself is made by private_dir during the copy.
fs::path open_copies_dir() {
    auto base = lorv_core::wire::transport::private_runtime_dir();
    return (base ? *base : lorv_core::wire::transport::private_temp_dir()) / "lorv-opened";
}

Result<fs::path> copy_for_opening(const lorv_core::host::Host& host, const std::string& path, const fs::path& under,
                                  std::uint64_t limit) {
    auto meta = host.stat(path);
    if (!meta) return std::unexpected(std::move(meta.error()));
    if (meta->is_dir) return std::unexpected(Error(ErrorKind::IsADirectory, fmt::format("{} is a folder", path)));
    // Refuses on the reported length before any bytes are fetched; a file of exactly limit bytes
    // passes. The limit is given to the read again because the file may have grown since.
    if (meta->len > limit) return std::unexpected(Error(ErrorKind::FileTooLarge, fmt::format("{} is larger than {} bytes", path, limit)));
    auto bytes = host.read_file(path, limit);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (auto made = private_dir(under); !made) return std::unexpected(std::move(made.error()));
    // A folder of its own for each copy lets the file keep its name even when the same one is
    // opened twice. Unlike in private_dir, a folder that already exists is an error here.
    const fs::path folder = under / lorv_core::base::Uuid::new_v4().to_string();
    if (::mkdir(folder.c_str(), 0700) != 0) return std::unexpected(sys_error("mkdir", folder));
    const fs::path copy = folder / safe_name(path);
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        auto e = sys_error("create", copy);
        ::rmdir(folder.c_str());
        return std::unexpected(std::move(e));
    }
    std::string_view left = *bytes;
    while (!left.empty()) {
        // write may take only part of the data, so left shrinks by what was accepted and the loop
        // goes on from there.
        const auto n = ::write(fd, left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The error is built first because the cleanup calls can change errno. The file goes
            // before the folder, as rmdir removes only empty folders.
            auto e = sys_error("write", copy);
            ::close(fd);
            ::unlink(copy.c_str());
            ::rmdir(folder.c_str());
            return std::unexpected(std::move(e));
        }
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    // Read-only: an edit made in the opened copy must not pass for a save
    // onto the other machine.
    ::fchmod(fd, 0400);
    ::close(fd);
    return copy;
}

void open_file(lorv::ui::App& app, lorv::ui::WindowId window, std::shared_ptr<lorv_core::host::Host> host, std::string path) {
    if (!host || host->id().is_local()) {
        lorv_app::hosts::open_or_reveal(app, path);
        return;
    }
    // The dispatcher is held as a bare pointer, so the token is asked first; once it has expired,
    // the result is dropped.
    lorv_app::hosts::Post post = [dispatcher = &app.dispatcher(), token = app.token()](std::function<void()> f) {
        if (!token.expired()) dispatcher->post_main(std::move(f));
    };
    const std::string name = leaf_name(path);
    // The work captures the shared host pointer by value, which keeps the host alive until the
    // copy is finished.
    lorv_app::hosts::HostOps::run_detached(
        post, [host, path] { return copy_for_opening(*host, path, open_copies_dir()); },
        [token = app.token(), window, name, path](Result<fs::path> copy) {
            auto alive = token.lock();
            // The app may have gone away while the copy was being made; then nothing is opened or
            // shown.
            if (!alive || !*alive) return;
            lorv::ui::App& a = **alive;
            auto* w = a.window(window);
            lorv::kit::Notification note;
            if (copy) {
                lorv_app::hosts::open_or_reveal(a, *copy);
                note = lorv::kit::Notification::info(t_fmt(msg::OpenedReadOnlyCopy, {{"name", name}}));
            } else if (copy.error().kind() == ErrorKind::FileTooLarge) {
                // Depends on copy_for_opening using the kind FileTooLarge for its size check. The
                // shift by 20 turns 67108864 bytes into 64 for the message.
                note = lorv::kit::Notification::warning(
                    t_fmt(msg::FileTooLargeToOpen, {{"name", name}, {"limit", std::to_string(kOpenCopyLimit >> 20)}}));
            } else {
                log::warn(kOpenFileLog, "open {}: {}", path, copy.error().to_string());
                note = lorv::kit::Notification::error(
                    lorv_app::hosts::notification_text(t_fmt(msg::CouldNotOpenCopy, {{"name", name}}), copy.error()));
            }
            // The window is looked up again by its id because it may have closed meanwhile. The
            // copy is opened all the same, and only the notice is left out.
            if (w) lorv::kit::push_notification(*w, a, std::move(note));
        });
}

}  // namespace lorv_app::right_panel::file_tree
