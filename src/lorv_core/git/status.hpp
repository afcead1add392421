#pragma once
// Full working-tree status of one repository (porcelain v2), and the
// per-path decoration index the file tree reads.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lorv_core/host/host.hpp"

namespace lorv_core::git {
class Reader;
}

namespace lorv_core::git::status {

// A repository-relative path as git printed it; `lossy` when git's bytes
// were not UTF-8 and the text holds U+FFFD (it can no longer name the file).
struct RepoPath {
    std::string text;
    bool lossy = false;

    static RepoPath from_bytes(std::string_view bytes);
    bool operator==(const RepoPath&) const = default;
};

enum class ChangeCode : std::uint8_t { Unmodified,
                                       Modified,
                                       TypeChanged,
                                       Added,
                                       Deleted,
                                       Renamed,
                                       Copied,
                                       Unmerged };
enum class EntryKind : std::uint8_t { Changed,
                                      Unmerged,
                                      Untracked,
                                      Ignored };
enum class ConflictKind : std::uint8_t {
    BothDeleted,
    AddedByUs,
    DeletedByThem,
    AddedByThem,
    DeletedByUs,
    BothAdded,
    BothModified
};

struct SubmoduleState {
    bool commit_changed = false;
    bool modified = false;
    bool untracked = false;
    bool operator==(const SubmoduleState&) const = default;
};

struct StatusEntry {
    RepoPath path;
    std::optional<RepoPath> orig;
    std::optional<std::uint8_t> score;
    std::optional<SubmoduleState> submodule;
    EntryKind kind = EntryKind::Changed;
    ChangeCode x = ChangeCode::Unmodified;
    ChangeCode y = ChangeCode::Unmodified;
    std::optional<ConflictKind> conflict;
    bool operator==(const StatusEntry&) const = default;
};

struct HeadBranch {
    std::string name;
    std::string oid;
    bool operator==(const HeadBranch&) const = default;
};
struct HeadUnborn {
    std::string name;
    bool operator==(const HeadUnborn&) const = default;
};
struct HeadDetached {
    std::string oid;
    bool operator==(const HeadDetached&) const = default;
};

struct HeadState {
    std::variant<HeadBranch, HeadUnborn, HeadDetached> value = HeadUnborn{};

    bool is_unborn() const { return std::holds_alternative<HeadUnborn>(value); }
    // The branch name, or the first seven characters of a detached id.
    std::string label() const;
    bool operator==(const HeadState&) const = default;
};

enum class RepoOperation : std::uint8_t { Merge,
                                          Rebase,
                                          InteractiveRebase,
                                          CherryPick,
                                          Revert,
                                          Bisect,
                                          ApplyMailbox };

inline constexpr std::size_t kMaxEntries = 10'000;
inline constexpr std::size_t kMaxRecord = 1'048'576;

// What `git status` itself says about a working tree.
struct ParsedStatus {
    std::vector<StatusEntry> entries;
    std::optional<std::string> upstream;
    HeadState head;
    std::uint64_t total = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> ahead_behind;
    std::uint32_t stash = 0;
    bool truncated = false;
};

// The state of one status parse, fed NUL-separated records.
class Parser {
public:
    void record(std::string_view rec);
    void bare(std::string_view rec, EntryKind kind);
    void skipped() { skipped_ = true; }
    ParsedStatus finish() &&;

private:
    void keep(StatusEntry entry);

    std::vector<StatusEntry> entries_;
    std::uint64_t total_ = 0;
    std::optional<std::string> oid_, head_, upstream_;
    std::optional<StatusEntry> pending_;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> ahead_behind_;
    std::uint32_t stash_ = 0;
    bool skipped_ = false;
};

ParsedStatus parse_porcelain_v2(std::string_view output);

// The status, with where the repository is and what the probe found besides.
struct WorkingTreeStatus : ParsedStatus {
    std::string root;
    std::string home;
    std::optional<std::string> message;
    std::optional<RepoOperation> operation;
};

// TimedOut: git was ended at the read deadline.
enum class ProbeFailure : std::uint8_t { NotARepository,
                                         TimedOut,
                                         Failed };
// Why a probe gave no status, with git's own words when it said any (its
// refusal of a repository another user owns names the setting to change).
struct ProbeError {
    ProbeFailure kind = ProbeFailure::Failed;
    std::string detail;
    bool operator==(ProbeFailure k) const { return kind == k; }
};

std::expected<WorkingTreeStatus, ProbeError> probe_status(const host::Host& host, const std::string& dir);

// (ahead, behind) of HEAD against `upstream`, from rev-list.
std::optional<std::pair<std::uint32_t, std::uint32_t>> rev_list_ahead_behind(const Reader& reader,
                                                                             const std::string& upstream);

// True when `dir` lists an entry named exactly `name`.
bool dir_has(const host::Host& host, const std::string& dir, std::string_view name);

// Decorations in rising priority.
enum class DecoStatus : std::uint8_t { Ignored,
                                       Untracked,
                                       Added,
                                       Modified,
                                       Renamed,
                                       Deleted,
                                       Conflicted };

struct DirRollup {
    bool changed = false;
    bool conflicted = false;
    bool operator==(const DirRollup&) const = default;
};

inline constexpr std::size_t kMaxIndexedFiles = 5'000;

struct StatusIndex {
    std::string root;
    std::map<std::string, DecoStatus, std::less<>> files;
    std::map<std::string, DirRollup, std::less<>> dirs;
    bool files_dropped = false;

    static StatusIndex build(const WorkingTreeStatus& status);
    void insert(const std::string& path, DecoStatus deco);
    void rollup(std::string_view path, DecoStatus deco);
    std::optional<DirRollup> dir(std::string_view path) const;
};

DecoStatus decoration_of(const StatusEntry& entry);

}  // namespace lorv_core::git::status
