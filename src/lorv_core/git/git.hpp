#pragma once
// Running the `git` executable and the quick repository probe of a pane's
// directory, plus the small text helpers the git layer shares.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::git {

// Variables to set (value) or remove (nullopt) for the child, in order.
using EnvList = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs `git -C dir args...` on this computer with optional locks off and
// GIT_DIR / GIT_WORK_TREE removed (then `env` applied), standard input from
// the null device, both outputs captured whole.
base::Result<host::Output> git_output_with_env(const std::string& dir, const std::vector<std::string>& args,
                                         const EnvList& env);

// Longest line handed on from a stream; the rest of a longer line is
// counted and noted.
inline constexpr std::size_t kLineCap = 1'048'576;

// Cuts a stream of git output into lines of at most kLineCap bytes.
class LineSplitter {
public:
    void push(std::string_view chunk, const host::LineCallback& on_line);
    // Hands on the unterminated last line, if any; call once after the
    // last chunk.
    void finish(const host::LineCallback& on_line);

    const std::string& pending() const { return pending_; }
    std::uint64_t dropped() const { return dropped_; }

private:
    std::string pending_;
    std::uint64_t dropped_ = 0;
};

// Turns kept bytes and a dropped count into one line for `on_line`.
void emit(std::string_view pending, std::uint64_t dropped, const host::LineCallback& on_line);

// Standard output of a successful git run that printed valid UTF-8; nothing otherwise.
std::optional<std::string> git(const host::Host& host, const std::string& dir, const std::vector<std::string>& args);

// Current branch, or the abbreviated commit id when HEAD is detached.
std::optional<std::string> branch_name(const host::Host& host, const std::string& dir);

// The main working tree for a linked working tree, else the top level.
std::string repo_home(const std::string& toplevel, const std::optional<std::string>& git_dir,
                      const std::optional<std::string>& common_dir);

struct RepoSnapshot {
    std::string toplevel;
    std::string home;
    std::string branch;
    // Lines added and deleted against HEAD; nullopt when no diff could be made.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> diffstat;
    bool operator==(const RepoSnapshot&) const = default;
};

std::optional<RepoSnapshot> probe(const host::Host& host, const std::string& dir);

// What the interface keeps per repository and shows on tabs.
struct GitStatus {
    std::string branch;
    std::uint32_t added = 0;
    std::uint32_t deleted = 0;
    bool operator==(const GitStatus&) const = default;

    // From a snapshot; when it has no diffstat the counts of `previous`
    // (the record already held, if any) are kept.
    static GitStatus from_snapshot(const RepoSnapshot& snap, const GitStatus* previous);
};

// ---- text helpers shared by the git layer ----

// Lines split at '\n' with one '\r' before it removed; no empty last line
// for a final newline.
std::vector<std::string_view> split_lines(std::string_view text);
std::optional<std::uint32_t> parse_u32(std::string_view s);
// A revision a caller may pass on: non-empty, not starting with '-', no
// control character (below U+0020, U+007F..U+009F).
bool revision_ok(std::string_view rev);

}  // namespace lorv_core::git
