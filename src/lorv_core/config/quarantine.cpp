// Setting a file that failed to load aside: up to eight copies beside it,
// the oldest given up first, never an empty one.

#include <sys/stat.h>


#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::config {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "lorv_core::config";
constexpr int kAsideNames = 8;

std::optional<std::string> read_all(const fs::path& p) {
    auto bytes = platform::read_regular_file(p.c_str());
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

fs::path aside_name(const fs::path& path, int n) {
    fs::path p = path;
    std::string ext = n == 0 ? "json.corrupt" : "json.corrupt." + std::to_string(n);
    if (p.has_extension())
        p.replace_extension(ext);
    else
        p += "." + ext;
    return p;
}

bool older(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

}  // namespace

fs::path quarantine_path(const fs::path& path) {
    int oldest = 0;
    timespec oldest_time{};
    for (int n = 0; n < kAsideNames; ++n) {
        struct stat st;
        if (::lstat(aside_name(path, n).c_str(), &st) != 0) return aside_name(path, n);
        if (n == 0 || older(st.st_mtim, oldest_time)) {
            oldest = n;
            oldest_time = st.st_mtim;
        }
    }
    return aside_name(path, oldest);
}

std::optional<fs::path> already_kept(const fs::path& path, std::string_view bytes) {
    for (int n = 0; n < kAsideNames; ++n) {
        auto kept = read_all(aside_name(path, n));
        if (kept && *kept == bytes) return aside_name(path, n);
    }
    return std::nullopt;
}

std::optional<fs::path> quarantine(const fs::path& path) {
    auto contents = read_all(path);
    // An empty file holds nothing to lose, and copying it could only push
    // an older copy that does hold something out.
    if (contents && contents->empty()) {
        base::log::warn(kTarget, "{} is empty; there is nothing to keep aside", path.string());
        return std::nullopt;
    }
    if (contents)
        if (auto kept = already_kept(path, *contents)) return kept;
    fs::path dest = quarantine_path(path);
    std::error_code ec;
    fs::copy_file(path, dest, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        base::log::warn(kTarget, "could not keep a copy at {}: {}", dest.string(), base::Error::os(ec.value()).to_string());
        return std::nullopt;
    }
    base::log::warn(kTarget, "the previous contents were kept at {}", dest.string());
    return dest;
}

}  // namespace lorv_core::config
