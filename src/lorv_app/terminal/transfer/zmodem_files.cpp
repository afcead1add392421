/*
 * Handles the local files at both ends of a transfer. For a download, the name offered by the far
 * side is cut to a single path component and a new file is created under it or a numbered variant,
 * without replacing an existing one. For an upload, the chosen paths become a queue of open files
 * with the details to announce.
 */
#include "lorv_app/terminal/transfer/zmodem_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "lorv_core/base/text.hpp"

namespace lorv_app::terminal::transfer {

namespace fs = std::filesystem;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
namespace base_text = lorv_core::base::text;

namespace {

constexpr int kMaxCopy = 999;

Error path_error(const fs::path& p, int err) { return Error::os(err, p.string()); }

}  // namespace

// Only the part after the last slash counts: "../../etc/x" gives "x", while "dir/" and "a/.." give
// the fallback name. Trimming comes before the dot tests, so ".. " is caught as well.
std::string received_name(std::span<const std::uint8_t> offered) {
    std::string decoded = base_text::lossy(std::string_view(reinterpret_cast<const char*>(offered.data()), offered.size()));
    auto slash = decoded.find_last_of('/');
    std::string last = slash == std::string::npos ? decoded : decoded.substr(slash + 1);
    std::string name(base_text::trim(last));
    if (name.empty() || name == "." || name == "..") return "zmodem-file";
    std::ranges::replace_if(
        name, [](char c) { return c == '/' || c == '\\' || c == '\0'; }, '_');
    return name;
}

// Makes each missing level in turn, and 0700 applies only to levels made here. EEXIST is also the
// answer for a plain file, hence the directory test at the end.
Result<void> create_private_folder(const fs::path& folder) {
    fs::path sofar;
    for (const auto& part : folder) {
        sofar /= part;
        if (::mkdir(sofar.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return fail(path_error(sofar, errno));
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail(path_error(folder, ENOTDIR));
    return {};
}

Result<Download> create_download(const fs::path& folder, std::span<const std::uint8_t> offered) {
    std::string name = received_name(offered);
    (void)create_private_folder(folder);  // a failure shows at the create below
    fs::path candidate = folder / name;
    std::error_code ec;
    if (fs::exists(candidate, ec)) {
        fs::path as_path(name);
        std::string stem = as_path.stem().string();
        std::string ext = as_path.extension().string();
        bool found = false;
        // The number goes before the last extension: "a.tar.gz" becomes "a.tar (2).gz" and "notes"
        // becomes "notes (2)". Numbers run from 2 to 999. An error from exists reads as a free
        // name, and the open below reports it.
        for (int n = 2; n <= kMaxCopy && !found; ++n) {
            candidate = folder / (ext.empty() ? fmt::format("{} ({})", name, n)
                                              : fmt::format("{} ({}){}", stem, n, ext));
            found = !fs::exists(candidate, ec);
        }
        if (!found) return fail(ErrorKind::AlreadyExists, fmt::format("no free name in {} for {}", folder.string(), name));
    }
    // O_EXCL makes the kernel refuse a name taken since the check, or one held by a dangling link,
    // which exists reports as free.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(path_error(candidate, errno));
    return Download{candidate, UniqueFd(fd)};
}

Result<std::deque<SendFile>> open_uploads(const std::vector<fs::path>& paths) {
    std::deque<SendFile> files;
    for (const auto& p : paths) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return fail(path_error(p, errno));
        // Directories and devices are passed over without an error, so the queue can come back
        // empty and the caller has to check.
        if (!S_ISREG(st.st_mode)) continue;
        // The size is stored in 32 bits below: 4294967295 bytes still pass, one more is refused.
        if (static_cast<std::uint64_t>(st.st_size) > 0xffffffffu)
            return fail(ErrorKind::FileTooLarge, fmt::format("{} is larger than 4 GiB", p.string()));
        auto last = p.filename();
        std::string name = last.empty() || last == "." || last == ".." ? "file" : base_text::lossy(last.string());
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(path_error(p, errno));
        // Set-id and sticky bits stay on this machine.
        const auto mode = static_cast<std::uint32_t>(st.st_mode & (S_IFMT | 0777));
        // A time before 1970 is negative and would turn into a huge unsigned number, so it becomes
        // 0.
        const auto mtime = static_cast<std::uint64_t>(std::max<decltype(st.st_mtime)>(st.st_mtime, 0));
        files.push_back(SendFile{std::move(name), UniqueFd(fd), static_cast<std::uint32_t>(st.st_size), mtime, mode});
    }
    return files;
}

}  // namespace lorv_app::terminal::transfer
