/*
 * Answers file, search and git requests through direct system calls and child processes. Listing
 * is the centre: `list` reads a folder, marks ignored entries and sorts them, `read_dir` drops the
 * paths from its rows, and `search` calls it folder by folder. The ignore cache is the state these
 * calls share, locked only while rows are being marked. Git runs with the variables from
 * `git_env`, and line output is built on chunk output. Failed system calls come back as error
 * results.
 */
#include "lorv_core/host/local_host.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

#include "lorv_core/base/text.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/host/git_runner.hpp"
#include "lorv_core/platform/fd.hpp"

extern char** environ;

namespace lorv_core::host::local {

using base::Error;
using base::ErrorKind;
using base::fail;
using base::Result;

namespace {

// Describes a link itself, so it succeeds even for a link whose target is gone.
Result<struct stat> lstat_of(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return fail(Error::last_os());
    return st;
}

// Follows links, so a dangling link is an error here.
Result<struct stat> stat_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail(Error::last_os());
    return st;
}

std::optional<MTime> mtime_of(const struct stat& st) {
    // Nanoseconds outside one second give no time at all; the check also makes the narrowing cast
    // below lossless.
    if (st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec > 999'999'999) return std::nullopt;
    return MTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

// "/a/b" gives "/a" and "/a" gives "/", while "/" and "a" give an empty string, which ends the
// upward walk in `repo_root`.
std::string parent_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return path.size() > 1 ? "/" : std::string();
    return path.substr(0, slash);
}

// A variable set to an empty value still counts as present.
bool env_present(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

LocalHost::LocalHost() : ignores_(std::make_shared<IgnoreCache>()) {}

std::shared_ptr<LocalHost> LocalHost::make() { return std::make_shared<LocalHost>(); }

std::shared_ptr<LocalHost> LocalHost::shared() {
    // A function-local static is initialised once, however many threads
    // arrive first; it is never destroyed.
    static auto* host = new std::shared_ptr<LocalHost>(make());
    return *host;
}

std::string LocalHost::join(std::string_view base, std::string_view name) const {
    // An absolute name replaces the base: "/a" and "/b" give "/b", where `default_join` would give
    // "/a//b".
    if (!name.empty() && name.front() == '/') return std::string(name);
    // The base is copied byte for byte, so a path that is not UTF-8 still names the same file.
    std::string out(base);
    if (!out.empty() && out.back() != '/') out += '/';
    out.append(name);
    return out;
}

Result<std::vector<Row>> LocalHost::list(const std::string& dir, const std::optional<std::string>& root) const {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return fail(Error::last_os());
    std::vector<Row> rows;
    while (true) {
        errno = 0;
        dirent* de = ::readdir(d);
        if (!de) break;
        std::string_view name = de->d_name;
        if (name == "." || name == "..") continue;
        Row row;
        // The path keeps the name's raw bytes so that it can be opened again; the entry's name is
        // for text and may differ from them.
        row.path = join(dir, name);
        row.entry.name = base::text::lossy(name);
        // The listing's own type where the file system gives it; a look at
        // the entry (relative to the open folder) only where it does not.
        unsigned char type = de->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            // Whatever is neither folder nor link becomes DT_REG, since only those two are told
            // apart below. If this look fails, the type stays unknown and the row is listed as a
            // plain entry.
            if (::fstatat(::dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK
                                                                          : DT_REG;
        }
        if (type == DT_DIR) {
            row.entry.is_dir = true;
        } else if (type == DT_LNK) {
            row.entry.is_symlink = true;
            struct stat target;
            // Flag 0 follows the link, so a link to a folder is both a link and a folder, and a
            // dangling one is not a folder.
            row.entry.is_dir = ::fstatat(::dirfd(d), de->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        rows.push_back(std::move(row));
    }
    ::closedir(d);
    {
        // Held through the matching too, not just the lookup: the rules hold bare pointers into
        // the cache, and clearing it in between would leave them dangling.
        std::lock_guard lock(ignores_->mu);
        // One walk up to the root for the whole folder, not one per entry.
        // The folder as an entry's parent, as a path of one of its entries gives it.
        const auto rules = root ? ignores_->chain.rules_for(std::filesystem::path(join(dir, "x")).parent_path(), *root)
                                : gitignore::GitignoreChain::FolderRules{};
        for (auto& row : rows) {
            const std::string_view raw = std::string_view(row.path).substr(row.path.rfind('/') + 1);
            // ".git" is marked even when no root was given, without asking the rules.
            if (row.entry.name == ".git")
                row.entry.ignored = true;
            else if (root)
                row.entry.ignored = gitignore::GitignoreChain::is_ignored(rules, raw, row.entry.is_dir);
        }
    }
    // Names are lower-cased once here rather than in each comparison. The sort moves only indices,
    // so keys and rows stay in step.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(base::text::to_lower(rows[i].entry.name), i);
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Files "b" and "A" with folder "z" come out as "z", "A", "b". Names equal but for case keep
    // the order the system listed them in.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (rows[a].entry.is_dir != rows[b].entry.is_dir) return rows[a].entry.is_dir;
        return keys[a].first < keys[b].first;
    });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once in the order, so no row is moved from twice.
    for (auto i : order) sorted.push_back(std::move(rows[i]));
    return sorted;
}

Result<std::vector<Entry>> LocalHost::read_dir(const std::string& dir, const std::optional<std::string>& root) const {
    auto rows = LORV_TRY(list(dir, root));
    std::vector<Entry> out;
    out.reserve(rows.size());
    for (auto& r : rows) out.push_back(std::move(r.entry));
    return out;
}

// For a link, `is_symlink` speaks of the path and the other fields of its target. A dangling link
// therefore fails, and `exists` is false for it.
Result<Meta> LocalHost::stat(const std::string& path) const {
    struct stat st = LORV_TRY(lstat_of(path));
    Meta m;
    m.is_symlink = S_ISLNK(st.st_mode);
    if (m.is_symlink) st = LORV_TRY(stat_of(path));
    m.is_dir = S_ISDIR(st.st_mode);
    m.len = static_cast<std::uint64_t>(st.st_size);
    // Read-only means that no write bit is set for anyone: mode 0444 is, 0644 is not. It does not
    // ask whether this user may write.
    m.readonly = (st.st_mode & 0222) == 0;
    m.mtime = mtime_of(st);
    return m;
}

Result<std::string> LocalHost::read_file(const std::string& path, std::uint64_t max_bytes) const {
    struct stat st = LORV_TRY(stat_of(path));
    if (S_ISDIR(st.st_mode)) return fail(ErrorKind::IsADirectory, path + " is a directory");
    auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of exactly `max_bytes` passes. Checking the size first refuses a large file before it
    // is opened.
    if (size > max_bytes)
        return fail(ErrorKind::FileTooLarge,
                    path + " is " + std::to_string(size) + " bytes, over the " + std::to_string(max_bytes) + " limit");
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(Error::last_os());
    auto out = platform::read_all(fd.get(), max_bytes, static_cast<std::size_t>(size));
    // A file that grows while it is read must not take unbounded memory.
    if (!out && out.error().kind() == ErrorKind::FileTooLarge)
        return fail(ErrorKind::FileTooLarge, path + " exceeded " + std::to_string(max_bytes) + " bytes");
    return out;
}

Result<std::string> LocalHost::canonicalize(const std::string& path) const {
    // Given a null buffer, realpath allocates the result itself, so it must be released with
    // `free` once copied.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return fail(Error::last_os());
    std::string out(real);
    std::free(real);
    return out;
}

// Walks each root breadth-first, with `limit` and `max_dirs` counted across all roots together.
// Links to folders are walked as well, because `list` marks them as folders, so `max_dirs` also
// bounds a walk through a link that points back up.
Result<std::vector<SearchHit>> LocalHost::search(const std::vector<std::string>& roots, std::string_view query,
                                                 std::size_t limit, std::size_t max_dirs, bool show_hidden) const {
    std::string q = base::text::to_lower(query);
    std::vector<SearchHit> hits;
    std::size_t listed = 0;
    for (const auto& root : roots) {
        std::deque<std::string> queue{root};
        while (!queue.empty()) {
            std::string dir = std::move(queue.front());
            queue.pop_front();
            // This leaves only the current root's loop, but the counts never fall, so each later
            // root stops here too before listing anything.
            if (hits.size() >= limit || listed >= max_dirs) break;
            // The search root doubles as the root for the ignore rules.
            auto rows = list(dir, root);
            ++listed;
            // A folder that cannot be listed is passed over without failing the search, though it
            // has already counted towards `max_dirs`.
            if (!rows) continue;
            for (auto& row : *rows) {
                const Entry& e = row.entry;
                // Skipping comes before queueing, so nothing beneath a hidden or ignored folder is
                // visited either.
                if (!show_hidden && (e.ignored || (!e.name.empty() && e.name.front() == '.'))) continue;
                if (e.is_dir) queue.push_back(row.path);
                // An empty query is found in every name. A folder that matches was queued above,
                // so its contents are searched as well.
                if (base::text::to_lower(e.name).find(q) != std::string::npos) {
                    hits.push_back(SearchHit{e.name, row.path, e.is_dir, e.ignored});
                    if (hits.size() >= limit) break;
                }
            }
        }
    }
    return hits;
}

Result<Meta> LocalHost::write_file(const std::string& path, std::string_view bytes) const {
    {
        // The umask narrows mode 0666 for a new file; an existing file keeps its mode.
        platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!fd) return fail(Error::last_os());
        LORV_TRY_VOID(platform::write_all(fd.get(), bytes));
        // Closed by hand because close can report a late write error, which a destructor could not
        // return. `release` gives up ownership first, so the descriptor is not closed twice.
        if (::close(fd.release()) != 0) return fail(Error::last_os());
    }
    return stat(path);
}

Result<void> LocalHost::create_file_new(const std::string& path) const {
    // O_EXCL also refuses a dangling link at the path.
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) return fail(Error::last_os());
    return {};
}

// Without `recursive`, an existing path or a missing parent is an error. With it, missing parents
// are made and an existing folder is a success.
Result<void> LocalHost::create_dir(const std::string& path, bool recursive) const {
    if (!recursive) {
        if (::mkdir(path.c_str(), 0777) != 0) return fail(Error::last_os());
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return fail(Error::os(ec.value()));
    return {};
}

Result<void> LocalHost::rename(const std::string& from, const std::string& to) const {
    // The system call would silently replace an existing file, so a taken name is refused first.
    // Looking with lstat makes a dangling link count as taken.
    if (lstat_of(to)) return fail(ErrorKind::AlreadyExists, to + " already exists");
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(Error::last_os());
    return {};
}

Result<void> LocalHost::remove(const std::string& path, bool recursive) const {
    // The type is the path's own, so a link to a folder skips the folder branch and is unlinked.
    struct stat st = LORV_TRY(lstat_of(path));
    if (S_ISDIR(st.st_mode)) {
        if (recursive) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
            if (ec) return fail(Error::os(ec.value()));
            return {};
        }
        // rmdir refuses a folder that still has entries, which is what protects its contents when
        // `recursive` is false.
        if (::rmdir(path.c_str()) != 0) return fail(Error::last_os());
        return {};
    }
    if (::unlink(path.c_str()) != 0) return fail(Error::last_os());
    return {};
}

// Tries the path itself, then each parent: "/r/src" looks for "/r/src/.git", then "/r/.git", then
// "/.git". Finding none is a success with an empty value, not an error.
Result<std::optional<std::string>> LocalHost::repo_root(const std::string& path) const {
    for (std::string candidate = path; !candidate.empty(); candidate = parent_of(candidate)) {
        struct stat st;
        // Any kind of ".git" counts, since linked worktrees and submodules have a file there
        // instead of a folder.
        if (::stat(join(candidate, ".git").c_str(), &st) == 0) return std::optional<std::string>(candidate);
        if (candidate == "/") break;
    }
    return std::optional<std::string>();
}

// Keeps git and ssh from stopping to ask for a password, which would leave the caller waiting. An
// empty optional stands for a variable to remove.
std::vector<std::pair<std::string, std::optional<std::string>>> LocalHost::git_env() {
    std::vector<std::pair<std::string, std::optional<std::string>>> env{
        {"GIT_TERMINAL_PROMPT", "0"},
        {"GIT_ASKPASS", std::nullopt},
        {"SSH_ASKPASS", std::nullopt},
        {"SSH_ASKPASS_REQUIRE", "never"},
    };
    // Git prefers GIT_SSH_COMMAND over GIT_SSH, so adding it while either is set would override
    // the user's own ssh choice. BatchMode makes ssh fail rather than prompt.
    if (!env_present("GIT_SSH_COMMAND") && !env_present("GIT_SSH"))
        env.emplace_back("GIT_SSH_COMMAND", "ssh -o BatchMode=yes");
    return env;
}

Result<Output> LocalHost::git(const std::string& dir, const std::vector<std::string>& args) const {
    return git_output_with_env(dir, args, git_env());
}

Result<std::optional<std::int32_t>> LocalHost::git_lines(const std::string& dir, const std::vector<std::string>& args,
                                                         const LineCallback& on_line) const {
    // One splitter lasts for the whole run, because a chunk may end in the middle of a line.
    LineSplitter splitter;
    // Not through the override: a host that wraps this one sees one call.
    auto code = LORV_TRY(LocalHost::git_chunks(dir, args, [&](std::string_view c) { splitter.push(c, on_line); }));
    // Not reached when the run fails, as the error returns above; a nonzero exit code does get
    // here.
    splitter.finish(on_line);
    return code;
}

Result<std::optional<std::int32_t>> LocalHost::git_chunks(const std::string& dir, const std::vector<std::string>& args,
                                                          const ChunkCallback& on_chunk) const {
    auto cmd = git_command(dir, args, git_env());
    cmd.on_stdout = on_chunk;
    cmd.max_output = 1u << 16;
    auto out = LORV_TRY(run_git(std::move(cmd)));
    return out.code ? std::optional<std::int32_t>(*out.code) : std::nullopt;
}

Result<config::shells::ShellInventory> LocalHost::shells() const { return config::shells::inventory(); }

}  // namespace lorv_core::host::local
