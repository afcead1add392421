// Where the layout tree lives on disk, how it is loaded (with recovery from
// bad files and backups), written (with rotated backups), adopted from the
// legacy data directory; and the appearance hint beside it. The deferred
// writes are in machine_flush.cpp.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/layout/machine_recovery.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/fs.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_core::layout::machine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPersistLog = "lorv_core::layout";
constexpr std::string_view kConfigTarget = "lorv_core::layout";
// The least age, in seconds, that the newest backup must have before `write_text_once` keeps
// another generation.
constexpr std::uint64_t kBackupEverySeconds = 300;
constexpr std::string_view kLegacyReason = "the machine tree now lives beside the rest of the config directory";

// A variable set to the empty string counts as unset. The value is copied, since the pointer from
// `getenv` may not outlive a later change to the environment.
std::optional<std::string> env_nonempty(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// True for anything `stat` can reach, directories included. Any failure reads as absent, so a
// dangling symlink or an unsearchable directory gives false.
bool has_file(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

base::Result<void> create_parent(const fs::path& path) {
    // A bare file name has no parent to create. Directories that already exist are not an error.
    if (!path.has_parent_path()) return {};
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return base::fail(base::Error::os(ec.value()));
    return {};
}

// Renames `from` over `to`; a missing `from` is nothing to do.
base::Result<void> shift(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0 || errno == ENOENT) return {};
    return base::fail(base::Error::last_os());
}

struct Loaded {
    Machine tree;
    // Set when the file was read but did not parse. The store keeps it and holds back backup
    // rotation until a write has succeeded.
    bool file_unparsable = false;
};

// The first of the backups that reads, with its path.
std::optional<std::pair<Machine, fs::path>> first_good_backup(const fs::path& path) {
    // Newest first: `.bak`, then `.bak.1`, then `.bak.2`. One that is missing, unreadable or does
    // not parse is passed over without a message.
    for (unsigned n = 0; n <= 2; ++n) {
        fs::path bak = backup_path(path, n);
        auto text = platform::read_utf8_file(bak);
        if (!text) continue;
        auto parsed = parse_machine(*text);
        if (!parsed) continue;
        base::log::warn(kPersistLog, "recovered the machine tree from {}", bak.string());
        return std::pair{std::move(*parsed), bak};
    }
    return std::nullopt;
}

// The tree that takes the place of a file that could not be read, which
// was set aside at `aside` (when it could be); the recovery is noted for
// `lorv doctor`.
Machine recover(const fs::path& path, const std::optional<fs::path>& aside) {
    // The backups are tried even if the bad file could not be moved; only the recovery note
    // depends on `aside`, because it has to name where the file went.
    auto backup = first_good_backup(path);
    if (aside)
        note_recovery(path, Recovery{aside->string(), config::unix_now(),
                                     backup ? std::optional(backup->second.string()) : std::nullopt});
    // With no usable backup the store starts from an empty tree.
    return backup ? std::move(backup->first) : Machine{};
}

Loaded load_tree(const fs::path& path) {
    auto text = platform::read_utf8_file(path);
    if (!text) {
        // A missing file is the normal first start: an empty tree, with no look at the backups and
        // nothing noted.
        if (text.error().os_errno() == ENOENT) return {};
        base::log::warn(kPersistLog, "could not read {}; quarantining it: {}", path.string(), text.error().to_string());
        // The file could not be read, so it is moved by a plain rename, which needs no access to
        // its contents.
        fs::path aside = config::quarantine_path(path);
        // Stays empty when the rename fails, and `recover` then leaves no note.
        std::optional<fs::path> moved;
        if (::rename(path.c_str(), aside.c_str()) != 0) {
            base::log::warn(kConfigTarget, "could not move the file to {}: {}", aside.string(), base::Error::last_os().to_string());
        } else {
            base::log::warn(kConfigTarget, "the previous contents were moved to {}", aside.string());
            moved = aside;
        }
        return {recover(path, moved), false};
    }
    auto parsed = parse_machine(*text);
    if (parsed) return {std::move(*parsed), false};
    base::log::warn(kPersistLog, "{} does not parse ({}); quarantining it", path.string(), parsed.error().to_string());
    // Unlike the branch above, the contents were readable here, and the `true` below tells the
    // store that the file was bad.
    auto kept = config::quarantine(path);
    return {recover(path, kept), true};
}

}  // namespace

// --- files -------------------------------------------------------------------------

base::Result<fs::path> data_dir() {
    // The environment variable wins over the config directory. `adopt_legacy_data_dir` reads the
    // same variable, so when it is set, source and target are the same directory and nothing is
    // moved.
    if (auto d = env_nonempty("LORV_DATA_DIR")) return fs::path(*d);
    if (auto d = config::config_dir()) return *d;
    return base::fail(base::ErrorKind::Other, "no config directory to place machine.json in; set LORV_DATA_DIR");
}

// For `machine.json`, 0 gives `machine.json.bak`, 1 gives `machine.json.bak.1` and 2 gives
// `machine.json.bak.2`, with 0 the newest. A path without a usable UTF-8 file name falls back to
// `machine.json`.
fs::path backup_path(const fs::path& path, unsigned n) {
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == ".." || !base::text::is_valid_utf8(name)) name = "machine.json";
    name += n == 0 ? std::string(".bak") : ".bak." + std::to_string(n);
    return path.parent_path() / name;
}

Machine load_machine(const fs::path& path) { return load_tree(path).tree; }

// Reads the backups only: the main file is neither opened nor moved, and no recovery is noted.
std::optional<Machine> load_a_backup(const fs::path& path) {
    auto backup = first_good_backup(path);
    if (!backup) return std::nullopt;
    return std::move(backup->first);
}

base::Result<std::shared_ptr<MachineStore>> MachineStore::shared() {
    // Fails only when there is no directory to use. A missing or bad file still yields a store,
    // through the recovery in `load_tree`.
    fs::path dir = LORV_TRY(data_dir());
    return open(dir / "machine.json");
}

std::shared_ptr<MachineStore> MachineStore::open(fs::path file_path) {
    Loaded loaded = load_tree(file_path);
    // The store must be owned by a `shared_ptr`, because its flusher takes a `weak_from_this`
    // handle.
    return std::make_shared<MachineStore>(Passkey{}, std::move(file_path), std::move(loaded.tree),
                                          loaded.file_unparsable);
}

base::Result<void> MachineStore::persist(const Machine& machine) {
    // The text is built before the lock is taken, so the file lock covers only the disk work.
    std::string text = machine_file_text(machine);
    std::lock_guard file(file_mu_);
    return write_text(text);
}

// Call with `file_mu_` held, as `persist` and `flush` do: rotation, the write and
// `file_unparsable_` all depend on one write at a time.
base::Result<void> MachineStore::write_text(const std::string& text) {
    auto written = write_text_once(text);
    // A lock of its own, taken after the disk work, so `write_failure` can answer while a slow
    // write still holds the file lock. A success clears an earlier failure.
    std::lock_guard failure(failure_mu_);
    if (written)
        write_failure_.reset();
    else
        write_failure_ = written.error().to_string();
    return written;
}

std::optional<std::string> MachineStore::write_failure() const {
    std::lock_guard failure(failure_mu_);
    return write_failure_;
}

base::Result<void> MachineStore::write_text_once(const std::string& text) {
    LORV_TRY_VOID(create_parent(file_path_));
    // Keep a generation at most once per window. A file that loading found
    // unparsable is already set aside and must not push a good backup out.
    struct stat st;
    fs::path bak = backup_path(file_path_, 0);
    std::uint64_t now = config::unix_now();
    // Due when there is no `.bak` or when it is old enough: with an mtime of 1000, 1299 is too
    // early and 1300 is due. An mtime in the future is tested first, because the unsigned
    // subtraction would wrap to a huge age; such a backup is not due.
    bool due = ::stat(bak.c_str(), &st) != 0 ||
               (static_cast<std::uint64_t>(st.st_mtime) <= now &&
                now - static_cast<std::uint64_t>(st.st_mtime) >= kBackupEverySeconds);
    // Must precede the write, which replaces the very contents that rotation keeps. A failed
    // rotation is logged and does not stop the write.
    if (due && !file_unparsable_) rotate_backups();
    LORV_TRY_VOID(config::write_atomic_mode(file_path_, text, true));
    // Reached only after a successful write, when the file holds a tree this store produced and
    // may be kept as a backup again.
    file_unparsable_ = false;
    return {};
}

void MachineStore::rotate_backups() {
    // Raw bytes, neither checked nor parsed, so the backup is an exact copy.
    auto current = platform::read_regular_file(file_path_.c_str());
    if (!current && current.error().os_errno() == ENOENT) return;  // nothing to keep yet
    auto rotated = [&]() -> base::Result<void> {
        // Gives up before the first rename, so an unreadable current file does not disturb the
        // existing backups.
        if (!current) return base::fail(current.error());
        // Oldest first: 1 goes over 2, then 0 over 1. In the reverse order, generation 0 would
        // overwrite 1 before it had been moved on.
        LORV_TRY_VOID(shift(backup_path(file_path_, 1), backup_path(file_path_, 2)));
        LORV_TRY_VOID(shift(backup_path(file_path_, 0), backup_path(file_path_, 1)));
        // Written as a copy, not renamed, so the main file stays in place throughout. The new
        // file's mtime also starts the next backup window.
        return config::write_atomic_mode(backup_path(file_path_, 0), *current, true);
    }();
    if (!rotated)
        base::log::warn(kPersistLog, "could not keep an earlier generation of {}: {}", file_path_.string(),
                        rotated.error().to_string());
}

// --- legacy data directory ---------------------------------------------------------------

namespace {

bool on_standard_config_dir() {
    std::optional<fs::path> standard;
    if (auto d = env_nonempty("LORV_CONFIG_DIR"))
        standard = fs::path(*d);
    else
        standard = config::default_config_dir();
    auto actual = config::config_dir();
    // The paths are compared as written, without resolving symlinks. If either directory is
    // unknown the answer is false, and adoption then moves nothing.
    return standard && actual && *standard == *actual;
}

// Writes a copy that never replaces an existing file.
base::Result<void> copy_exclusive(const fs::path& from, const fs::path& to) {
    // Read in full before the target is created, so a failed read leaves nothing behind.
    std::string bytes = LORV_TRY(platform::read_regular_file(from.c_str()));
    // `O_EXCL` makes the open fail with `EEXIST` if the target has appeared meanwhile, which
    // `adopt_file` treats as already done. The mode gives access to the owner alone.
    platform::UniqueFd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return base::fail(base::Error::last_os());
    auto written = [&]() -> base::Result<void> {
        std::size_t done = 0;
        // `write` may take only part of the buffer, so the loop continues from `done`, and a call
        // interrupted by a signal is repeated.
        while (done < bytes.size()) {
            ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return base::fail(base::Error::last_os());
            if (n == 0) return base::fail(base::ErrorKind::WriteZero, "failed to write whole buffer");
            done += static_cast<std::size_t>(n);
        }
        // Synced before success is reported, so an error that shows up only at this point still
        // counts as a failed copy.
        if (int err = platform::full_sync(fd.get())) return base::fail(base::Error::os(err));
        return {};
    }();
    fd.reset();
    // A partial file must not stay: the next start would find the target present, skip the
    // adoption and load the truncated contents.
    if (!written) ::unlink(to.c_str());
    return written;
}

void adopt_file(const fs::path& legacy, const fs::path& target, std::string_view name) {
    fs::path from = legacy / name;
    fs::path to = target / name;
    // A file already at the target wins, and this also makes repeated calls harmless.
    if (has_file(to) || !has_file(from)) return;
    if (auto made = create_parent(to); !made) {
        base::log::warn(kPersistLog, "could not create {} to receive {}: {}", to.parent_path().string(), from.string(),
                        made.error().to_string());
        return;
    }
    // The cheap way, which fails when the two directories are on different file systems; the copy
    // below covers that case.
    if (::rename(from.c_str(), to.c_str()) == 0) {
        base::log::info(kPersistLog, "moved {} to {} ({})", from.string(), to.string(), kLegacyReason);
        return;
    }
    // Taken at once, because the `stat` in `has_file` may overwrite `errno`.
    base::Error rename_error = base::Error::last_os();
    if (!has_file(from)) {
        base::log::debug(kPersistLog, "{} was carried over by another process ({})", from.string(), rename_error.to_string());
        return;
    }
    auto copied = copy_exclusive(from, to);
    if (copied)
        base::log::info(kPersistLog, "copied {} to {} ({}); the original was left in place", from.string(), to.string(),
                        kLegacyReason);
    else if (copied.error().os_errno() == EEXIST)
        base::log::debug(kPersistLog, "{} already has one; leaving {} where it is", to.string(), from.string());
    else
        base::log::warn(kPersistLog, "could not move {} to {} ({}), nor copy it: {}", from.string(), to.string(),
                        rename_error.to_string(), copied.error().to_string());
}

}  // namespace

// Has to run before the store is opened. Otherwise the store starts empty and writes a new
// `machine.json`, and `adopt_file` then leaves the old one behind.
void adopt_legacy_data_dir() {
    auto target = data_dir();
    if (!target) return;
    fs::path legacy;
    if (auto d = env_nonempty("LORV_DATA_DIR"))
        legacy = *d;
    else if (auto x = env_nonempty("XDG_DATA_HOME"))
        legacy = fs::path(*x) / "lorv";
    else if (auto h = env_nonempty("HOME"))
        legacy = fs::path(*h) / ".local/share/lorv";
    else
        return;
    if (legacy == *target) return;
    // A config directory other than the standard one does not take over the shared legacy files;
    // it only logs where they are.
    if (!on_standard_config_dir()) {
        fs::path kept = legacy / "machine.json";
        if (has_file(kept))
            base::log::info(kPersistLog,
                            "leaving {} where it is: this instance runs on a config directory of its own, and {}. Move it "
                            "in by hand if this is the instance that should have it.",
                            kept.string(), kLegacyReason);
        return;
    }
    // The two files are adopted independently, so trouble with the first does not hold up the
    // second.
    adopt_file(legacy, *target, "machine.json");
    adopt_file(legacy, *target, "appearance.json");
}

// --- appearance hint ----------------------------------------------------------------------

bool read_appearance(const fs::path& path) {
    auto text = platform::read_utf8_file(path);
    // A missing or unreadable hint quietly means not dark; only one that does not parse is logged.
    if (!text) return false;
    auto parsed = base::json::from_str<Appearance>(*text, {.skip_bom = true});
    if (!parsed) {
        base::log::warn(kPersistLog, "{} does not parse ({}); assuming the default preset", path.string(),
                        parsed.error().to_string());
        return false;
    }
    return parsed->dark;
}

bool appearance() {
    auto dir = data_dir();
    if (!dir) {
        base::log::debug(kPersistLog, "no appearance hint ({}); assuming the default preset", dir.error().to_string());
        return false;
    }
    return read_appearance(*dir / "appearance.json");
}

void note_appearance(bool dark) {
    auto dir = data_dir();
    if (!dir) return;
    fs::path path = *dir / "appearance.json";
    // Skips the write when the hint already says the same. `has_file` is needed because a missing
    // file also reads as false, and a first `false` would otherwise never be written.
    if (read_appearance(path) == dark && has_file(path)) return;
    auto written = [&]() -> base::Result<void> {
        LORV_TRY_VOID(create_parent(path));
        return config::write_atomic_mode(path, base::json::to_string(Appearance{dark}, true), true);
    }();
    // The hint is a convenience, so a failed write is logged and not reported to the caller.
    if (!written) base::log::warn(kPersistLog, "could not write {}: {}", path.string(), written.error().to_string());
}

}  // namespace lorv_core::layout::machine
