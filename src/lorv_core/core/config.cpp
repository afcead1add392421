#include "lorv_core/core/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "lorv_core/core/log.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/fs.hpp"

namespace lorv_core::core::config {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "lorv_core::core::config";

std::atomic<const fs::path*> g_override{nullptr};

std::optional<std::string> env_nonempty(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// One mutex per target path: the temporary name is per process, so two
// threads saving the same file must not interleave.
std::mutex& path_lock(const fs::path& path) {
    static std::mutex registry_mutex;
    static std::map<fs::path, std::unique_ptr<std::mutex>> locks;
    std::lock_guard guard(registry_mutex);
    auto& slot = locks[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

std::optional<std::string> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

fs::path aside_name(const fs::path& path, int n) {
    fs::path p = path;
    std::string ext = n == 0 ? "json.corrupt" : "json.corrupt." + std::to_string(n);
    if (p.has_extension()) p.replace_extension(ext);
    else p += "." + ext;
    return p;
}

}  // namespace

std::optional<fs::path> default_config_dir() {
    auto home = env_nonempty("HOME");
    if (!home) return std::nullopt;
    return fs::path(*home) / ".config/lorv";
}

std::optional<fs::path> config_dir() {
    if (const fs::path* o = g_override.load(std::memory_order_acquire)) return *o;
    if (auto d = env_nonempty("LORV_CONFIG_DIR")) return fs::path(*d);
    return default_config_dir();
}

std::optional<fs::path> config_path(std::string_view file_name) {
    auto d = config_dir();
    if (!d) return std::nullopt;
    return *d / fs::path(file_name);
}

void set_config_dir_override(fs::path dir) {
    auto* fresh = new fs::path(std::move(dir));
    const fs::path* expected = nullptr;
    if (!g_override.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete fresh;
}

std::optional<fs::path> config_dir_from_args(int argc, const char* const* argv) {
    constexpr std::string_view kFlag = "--config-dir";
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with(kFlag) && a.size() > kFlag.size() && a[kFlag.size()] == '=')
            return fs::path(std::string(a.substr(kFlag.size() + 1)));
        if (a == kFlag) {
            if (i + 1 < argc) return fs::path(argv[i + 1]);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Result<void> write_atomic_mode(const fs::path& path, std::string_view bytes, bool private_file) {
    if (path.native().find('\0') != std::string::npos)
        return fail(ErrorKind::InvalidInput, "file name contained an unexpected NUL byte");
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == ".." || !valid_utf8(name)) name = "out";
    fs::path tmp = dir / ("." + name + ".tmp." + std::to_string(::getpid()));

    std::lock_guard guard(path_lock(path.lexically_normal()));

    platform::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, private_file ? 0600 : 0666));
    if (!fd) return fail(Error::last_os());
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::last_os());
        }
        if (n == 0) return fail(ErrorKind::WriteZero, "failed to write whole buffer");
        done += static_cast<std::size_t>(n);
    }
    // A failed sync (a file system without it) does not fail the write.
    (void)platform::full_sync(fd.get());
    fd.reset();

    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        Error e = Error::last_os();
        ::unlink(tmp.c_str());
        return fail(std::move(e));
    }
    // Private files are the layout tree and its kin: make the rename itself
    // durable so a crash cannot bring back the previous tree.
    if (private_file) (void)platform::sync_directory(dir);
    return {};
}

fs::path quarantine_path(const fs::path& path) {
    for (int n = 0; n <= 7; ++n) {
        fs::path candidate = aside_name(path, n);
        struct stat st;
        if (::lstat(candidate.c_str(), &st) != 0) return candidate;
    }
    return aside_name(path, 0);
}

bool already_kept(const fs::path& path, std::string_view bytes) {
    for (int n = 0; n <= 7; ++n) {
        auto kept = read_all(aside_name(path, n));
        if (kept && *kept == bytes) return true;
    }
    return false;
}

void quarantine(const fs::path& path) {
    if (auto contents = read_all(path); contents && already_kept(path, *contents)) return;
    fs::path dest = quarantine_path(path);
    std::error_code ec;
    fs::copy_file(path, dest, fs::copy_options::overwrite_existing, ec);
    if (ec) log::warn(kTarget, "could not keep a copy at {}: {}", dest.string(), Error::os(ec.value()).to_string());
    else log::warn(kTarget, "the previous contents were kept at {}", dest.string());
}

std::string_view strip_bom(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return bytes;
}

std::uint64_t unix_now() {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return secs.count() < 0 ? 0 : static_cast<std::uint64_t>(secs.count());
}

}  // namespace lorv_core::core::config
