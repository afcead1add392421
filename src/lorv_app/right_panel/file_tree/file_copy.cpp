/*
 * Carries out a drop in two passes. copy_into first names and checks the sources without writing,
 * building a plan of source and target pairs, and then works through that plan. A free target goes
 * to copy_tree, a taken one to replace_entry, which runs copy_tree onto a temporary sibling and
 * swaps by renaming. copy_tree looks at the item and hands the result to copy_entry, which picks
 * link, folder or file; copy_folder calls copy_entry again one level deeper. Errors travel up as
 * Result and end as entries of the DropReport.
 */
#include "lorv_app/right_panel/file_tree/file_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/right_panel/file_tree/tree_state.hpp"
#include "lorv_app/right_panel/msg_ids.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_app::right_panel::file_tree {

namespace fs = std::filesystem;
namespace log = lorv_core::base::log;
namespace msg = lorv_app::i18n::msg;
using lorv_app::i18n::t;
using lorv_app::i18n::t_fmt;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::Result;
using lorv_core::host::Host;
using lorv_core::platform::UniqueFd;

namespace {

constexpr std::string_view kFileCopyLog = "lorv_app::right_panel::file_tree";

// Wraps a translated text as an error of kind Other, for refusals decided here and not by the
// operating system.
Error reason(std::string text) { return Error(ErrorKind::Other, std::move(text)); }

std::string context_of(std::string_view what, const std::string& path) { return fmt::format("{} {}", what, path); }

// The kernel's own copy where it can (no pass through user memory),
// else a plain read and write loop.
Result<void> copy_bytes(int in, int out, std::uint64_t size) {
    // The size is only a starting figure: a file that reports 0 bytes skips this loop and is still
    // copied by the read loop below.
    std::uint64_t left = size;
    while (left > 0) {
        // With null offsets the call uses and advances the descriptors' own positions, so the read
        // loop below carries on where this one stopped. If 10 MiB are asked for and 4 MiB copied,
        // left drops to 6 MiB and the next call starts at 4 MiB.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, left, 0);
        if (n > 0) {
            left -= static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0) break;  // the file shrank meanwhile
        if (errno == EINTR) continue;
        // These codes mean the kernel cannot copy between this pair of files, so the slower loop
        // takes over. Other errors, such as a full disk, are returned.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return std::unexpected(Error::last_os());
    }
    // What is left (a file that grew, or a file system without the call).
    static thread_local std::unique_ptr<char[]> buffer(new char[1 << 20]);
    // Also entered after a complete kernel copy, where the first read returns 0 and ends it. The 1
    // MiB buffer is made once per thread and kept for later files.
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), 1 << 20);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Error::last_os());
        if (n == 0) return {};
        LORV_TRY_VOID(lorv_core::platform::write_all(out, std::string_view(buffer.get(), static_cast<std::size_t>(n))));
    }
}

// follow is true for the dropped item alone. For entries met inside a folder, O_NOFOLLOW makes the
// open fail if a link has taken the file's place since it was looked at.
Result<void> copy_local_file(const std::string& source, const std::string& target, bool follow) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (!in) return std::unexpected(Error::last_os(context_of("open", source)));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return std::unexpected(Error::last_os(context_of("stat", source)));
    // O_EXCL turns an existing target into an error instead of writing over it, which is why
    // replace_entry copies to an unused name. The source's permission bits are given at creation,
    // so the umask still applies: 0666 under umask 022 becomes 0644.
    UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777));
    if (!out) return std::unexpected(Error::last_os(context_of("create", target)));
    if (auto done = copy_bytes(in.get(), out.get(), static_cast<std::uint64_t>(st.st_size)); !done)
        return std::unexpected(std::move(done.error()).context(context_of("copy", source)));
    // A write the disk refused late shows at close.
    if (::close(out.release()) != 0) return std::unexpected(Error::last_os(context_of("write", target)));
    return {};
}

Result<void> copy_remote_file(const Host& host, const std::string& source, const std::string& target,
                              std::uint64_t size) {
    // The limit is 0x3F00000 = 66060288 bytes, which the shift by 20 turns into 63 (MiB) for the
    // message. A file of exactly that size passes this check.
    if (size > kRemoteCopyLimit)
        return std::unexpected(reason(t_fmt(msg::CopyTooLarge, {{"limit", std::to_string(kRemoteCopyLimit >> 20)}})));
    // A file that grew past the limit since it was looked at is refused too.
    auto bytes = lorv_core::platform::read_file(source.c_str(), kRemoteCopyLimit);
    if (!bytes) return std::unexpected(std::move(bytes.error()).context(context_of("read", source)));
    auto written = host.write_file(target, *bytes);
    if (!written) return std::unexpected(std::move(written.error()));
    return {};
}

// A link met inside a dropped folder: made again as a link, never followed.
Result<void> copy_link(const Host& host, const std::string& source, const std::string& target) {
    if (host.id().is_local()) {
        std::string to(4096, '\0');
        const ssize_t n = ::readlink(source.c_str(), to.data(), to.size());
        if (n < 0) return std::unexpected(Error::last_os(context_of("read link", source)));
        // readlink writes no terminating zero, so the string is cut to the returned count. The
        // link text is kept as it stands, so a relative link now resolves from its new folder.
        to.resize(static_cast<std::size_t>(n));
        if (::symlink(to.c_str(), target.c_str()) != 0) return std::unexpected(Error::last_os(context_of("link", target)));
        return {};
    }
    // Another machine has no links to make: a link to a file sends the
    // file's bytes, a link to a folder is refused rather than walked.
    struct stat st {};
    // stat follows the link, so one whose target is missing is an error here, while on this
    // computer it is copied like any other link.
    if (::stat(source.c_str(), &st) != 0) return std::unexpected(Error::last_os(context_of("stat", source)));
    if (S_ISDIR(st.st_mode)) return std::unexpected(reason(std::string(t(msg::CopyFolderLinkElsewhere))));
    return copy_remote_file(host, source, target, static_cast<std::uint64_t>(st.st_size));
}

// Declared ahead because copy_folder and copy_entry call each other.
Result<void> copy_entry(const Host& host, const std::string& source, const std::string& target, unsigned depth,
                        const struct stat& st);

// Makes the target folder, then copies the entries one by one; the first failure ends the walk and
// goes up through all levels. Each level keeps its directory stream open while its children are
// copied, so open descriptors grow with the depth, which kMaxCopyDepth bounds.
Result<void> copy_folder(const Host& host, const std::string& source, const std::string& target, unsigned depth) {
    if (auto made = host.create_dir(target, true); !made)
        return std::unexpected(std::move(made.error()).context(context_of("create", target)));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(source.c_str()), ::closedir);
    if (!dir) return std::unexpected(Error::last_os(context_of("list", source)));
    const bool local = host.id().is_local();
    // Borrowed from dir, which closes it; it must not be closed separately.
    const int dfd = ::dirfd(dir.get());
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells the two apart.
        // Copying the previous child may have left a value there, so it is cleared on each round.
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno != 0) return std::unexpected(Error::last_os(context_of("list", source)));
            return {};
        }
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        // For another machine, a name that is not valid UTF-8 fails the whole folder; within this
        // computer its bytes are kept as they are.
        if (!local && !lorv_core::base::text::is_valid_utf8(name))
            return std::unexpected(reason(std::string(t(msg::CopyNameNotUtf8))));
        struct stat st {};
        // Looked up relative to the open folder and without following links, so copy_entry sees a
        // link as a link.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::unexpected(Error::last_os(context_of("stat", source + "/" + std::string(name))));
        const std::string child = (fs::path(source) / name).string();
        const std::string child_target = local ? (fs::path(target) / name).string() : host.join(target, name);
        LORV_TRY_VOID(copy_entry(host, child, child_target, depth + 1, st));
    }
}

Result<void> copy_entry(const Host& host, const std::string& source, const std::string& target, unsigned depth,
                        const struct stat& st) {
    // Depth 64 is still copied; an entry at 65 is refused and ends the copy of the whole dropped
    // item.
    if (depth > kMaxCopyDepth)
        return std::unexpected(reason(t_fmt(msg::CopyTooDeep, {{"n", std::to_string(kMaxCopyDepth)}})));
    // Not reached for the dropped item itself, whose st comes from stat and so describes the
    // link's target.
    if (S_ISLNK(st.st_mode)) return copy_link(host, source, target);
    if (S_ISDIR(st.st_mode)) return copy_folder(host, source, target, depth);
    if (host.id().is_local()) return copy_local_file(source, target, depth == 0);
    return copy_remote_file(host, source, target, static_cast<std::uint64_t>(st.st_size));
}

// Cleans up after a failure. Its own result is dropped so that the error that led here is the one
// reported.
void remove_quietly(const Host& host, const std::string& path) { (void)host.remove(path, true); }

// Copies onto a name beside the target, then swaps it in; whatever was
// there is kept until the swap has worked and put back when it did not.
Result<void> replace_entry(const Host& host, const std::string& source, const std::string& dest,
                           const std::string& target) {
    const std::string name = leaf_name(target);
    // Both temporary names lie in dest, so the renames below stay within one folder.
    auto partial = LORV_TRY(free_name_beside(host, dest, "partial", name));
    // The old item keeps its own name during the long part, so a failure here costs only the
    // partial copy.
    if (auto copied = copy_tree(host, source, partial.first, 0); !copied) {
        remove_quietly(host, partial.first);
        return copied;
    }
    auto aside = free_name_beside(host, dest, "replaced", name);
    if (!aside) {
        remove_quietly(host, partial.first);
        return std::unexpected(std::move(aside.error()));
    }
    // From this rename until the next one succeeds, nothing stands at target. For report.txt the
    // old item is then at .lorv-replaced-report.txt and the new one at .lorv-partial-report.txt,
    // if those names were free.
    if (auto moved = host.rename(target, aside->first); !moved) {
        remove_quietly(host, partial.first);
        return moved;
    }
    if (auto swapped = host.rename(partial.first, target); !swapped) {
        remove_quietly(host, partial.first);
        // If this fails too, the old item stays under its temporary name, and the message carries
        // that name so that it can be found.
        if (auto back = host.rename(aside->first, target); !back) {
            log::warn(kFileCopyLog, "{} could not be put back after a failed replacement and is at {}: {}", target, aside->first,
                      back.error().to_string());
            return std::unexpected(reason(t_fmt(msg::CopyNotPutBack, {{"name", aside->second}})));
        }
        return swapped;
    }
    // The new item is already in place, so an old one that cannot be removed is only logged and
    // the replacement counts as done.
    if (auto gone = host.remove(aside->first, true); !gone)
        log::warn(kFileCopyLog, "{} outlived the copy that replaced it: {}", aside->first, gone.error().to_string());
    return {};
}

// One checked item of a drop: target is the full path inside dest, name the last part used in the
// report.
struct PlanEntry {
    std::string source;
    std::string target;
    std::string name;
};

}  // namespace

void DropReport::fail(std::string name, std::string text) { failures.emplace_back(std::move(name), reason(std::move(text))); }

// Depth 0 marks source as the dropped item, so a dropped link to a folder copies that folder's
// contents. Any other depth takes a link as a link and counts towards kMaxCopyDepth.
Result<void> copy_tree(const Host& host, const std::string& source, const std::string& target, unsigned depth) {
    struct stat st {};
    // The dropped item itself is taken for what it points at.
    const int rc = depth == 0 ? ::stat(source.c_str(), &st) : ::lstat(source.c_str(), &st);
    if (rc != 0) return std::unexpected(Error::last_os(context_of("stat", source)));
    return copy_entry(host, source, target, depth, st);
}

Result<std::pair<std::string, std::string>> free_name_beside(const Host& host, const std::string& folder,
                                                             std::string_view tag, const std::string& name) {
    // The bound is inclusive: the plain name, then the numbers 1 to 15, make 16 candidates.
    for (int i = 0; i <= kFreeNameTries; ++i) {
        std::string candidate =
            i == 0 ? fmt::format(".lorv-{}-{}", tag, name) : fmt::format(".lorv-{}-{}-{}", tag, i, name);
        std::string path = host.join(folder, candidate);
        if (!host.exists(path)) return std::pair{std::move(path), std::move(candidate)};
    }
    return std::unexpected(reason(std::string(t(msg::CopyNoFreeName))));
}

DropReport copy_into(const std::vector<std::string>& sources, const std::string& dest, bool replace, const Host& host) {
    DropReport report;
    std::vector<PlanEntry> plan;
    // Where the source and the folder are on one machine, a drop onto the
    // item's own folder does nothing and a folder cannot go into itself.
    const bool same_machine = host.id().is_local();
    for (const auto& source : sources) {
        const fs::path p(source);
        std::string name = lorv_core::base::text::lossy(fs::path(p).lexically_normal().filename().string());
        // A trailing slash leaves no filename: "/a/b/" still ends in a slash when normalized, so
        // the name "b" comes from the parent path "/a/b". The root "/" gives no name either way
        // and is passed over without a report entry.
        if (name.empty()) name = lorv_core::base::text::lossy(p.parent_path().filename().string());
        if (name.empty() || name == "." || name == "..") continue;
        if (same_machine) {
            const auto parent = parent_of(source);
            // Lying under each other in both directions means the two paths are the same. This has
            // to come before the CopyIntoItself test, which would match as well: for source /a/b,
            // a dest of /a/b or /a is passed over quietly, while /a/b/c is a failure.
            if (is_under(dest, source) && is_under(source, dest)) continue;  // the folder itself
            if (parent && is_under(*parent, dest) && is_under(dest, *parent)) continue;
            if (is_under(dest, source)) {
                report.fail(name, std::string(t(msg::CopyIntoItself)));
                continue;
            }
        }
        struct stat st {};
        // stat follows links, so a dropped link whose target is gone is reported here as well.
        if (::stat(source.c_str(), &st) != 0) {
            report.fail(name, std::string(t(msg::CopyNotOnThisMachine)));
            continue;
        }
        std::string target = host.join(dest, name);
        // /x/a.txt and /y/a.txt dropped together both aim at a.txt in dest: the first keeps the
        // name, the second fails. Looking at the host would not show this, since neither has been
        // written yet.
        if (std::any_of(plan.begin(), plan.end(), [&](const PlanEntry& e) { return e.target == target; })) {
            report.fail(name, std::string(t(msg::CopyDuplicateName)));
            continue;
        }
        if (!replace && host.exists(target)) report.conflicts.push_back(name);
        // name is moved from only here, after the conflict list has taken its copy.
        plan.push_back({source, std::move(target), std::move(name)});
    }
    // Conflicts are gathered over the whole drop before returning, so the caller gets the full
    // list at once, together with any failures found so far; copied is still empty.
    if (!replace && !report.conflicts.empty()) return report;
    // A failing item does not stop the ones after it; each plan entry ends up in either copied or
    // failures.
    for (const auto& entry : plan) {
        Result<void> done = host.exists(entry.target) ? replace_entry(host, entry.source, dest, entry.target)
                                                      : copy_tree(host, entry.source, entry.target, 0);
        if (done)
            report.copied.push_back(entry.name);
        else
            report.failures.emplace_back(entry.name, std::move(done.error()));
    }
    return report;
}

}  // namespace lorv_app::right_panel::file_tree
