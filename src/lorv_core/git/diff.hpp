#pragma once
// Unified diffs turned into size-bounded records, and untracked files shown
// as one all-added hunk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "lorv_core/host/host.hpp"

namespace lorv_core::git::diff {

// What a diff compares.
struct DiffSource {
    struct Worktree {};
    struct Staged {};
    struct Head {};
    struct Commit {
        std::string rev;
        // Subject, author name, author time: shown by the overlay only.
        std::optional<std::tuple<std::string, std::string, std::int64_t>> info;
    };
    struct Range {
        std::string from;
        std::string to;
    };
    std::variant<Worktree, Staged, Head, Commit, Range> value = Worktree{};

    std::string tag() const;
    bool eq(const DiffSource& other) const { return tag() == other.tag(); }
    bool operator==(const DiffSource& other) const { return eq(other); }
    std::vector<std::string> args(std::uint32_t context, bool ignore_whitespace) const;
    // Worktree and Head involve the working tree and list untracked files.
    bool touches_worktree() const;
};

struct DiffRequest {
    DiffSource source;
    std::vector<std::string> paths;
    std::size_t max_lines_per_file = 2000;
    // Files the user asked to see whole: their cap is `max_lines_whole`.
    std::vector<std::string> whole_files;
    std::size_t max_lines_whole = 50000;
    std::size_t max_rows = 20000;
    std::size_t max_files = 500;
    std::uint32_t context = 3;
    bool ignore_whitespace = false;

    std::vector<std::string> args() const;
};

enum class FileStatus : std::uint8_t { Added,
                                       Modified,
                                       Deleted,
                                       Renamed,
                                       Copied,
                                       TypeChanged,
                                       Unmerged };
enum class LineKind : std::uint8_t { Context,
                                     Added,
                                     Removed };

struct DiffLine {
    std::string text;
    std::optional<std::uint32_t> old;
    std::optional<std::uint32_t> new_;
    LineKind kind = LineKind::Context;
    bool operator==(const DiffLine&) const = default;
};

struct Hunk {
    std::string header;
    std::vector<DiffLine> lines;
    bool operator==(const Hunk&) const = default;
};

enum class Truncation : std::uint8_t { LineCap,
                                       Budget };

struct FileDiff {
    std::string path;
    std::optional<std::string> old_path;
    std::vector<Hunk> hunks;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    bool binary = false;
    std::optional<Truncation> truncated;
    FileStatus status = FileStatus::Modified;
    bool operator==(const FileDiff&) const = default;
};

inline constexpr std::size_t kMaxUntracked = 500;

struct DiffSnapshot {
    std::string root;
    std::string branch;
    std::vector<FileDiff> files;
    std::vector<std::string> untracked;
    DiffSource source;
    std::uint64_t untracked_total = 0;
    bool failed = false;
    // Why, when git's diff failed: what it said, or the reason found for it.
    std::string failure;

    bool operator==(const DiffSnapshot& other) const;
};

// Streamed patch text into files, within the budgets.
class DiffParser {
public:
    DiffParser(std::size_t max_lines_per_file, std::size_t max_rows, std::size_t max_files)
        : max_lines_per_file_(max_lines_per_file), max_rows_(max_rows), max_files_(max_files) {}

    // The files at these paths are cut at `cap` lines instead, and draw on
    // none of the budgets the files share: the user asked for all of them.
    void lift_cap(std::vector<std::string> paths, std::size_t cap) {
        whole_files_ = std::move(paths);
        whole_cap_ = cap;
    }
    void push_line(std::string_view line);
    std::vector<FileDiff> finish() &&;

private:
    void start_file(std::string path, std::optional<std::string> old_path, FileStatus status);
    bool asked_whole(const FileDiff& f) const;
    bool past_budget(const FileDiff& f) const { return kept_rows_ >= max_rows_ && !asked_whole(f); }

    std::vector<FileDiff> files_;
    std::string old_mode_;
    std::size_t max_lines_per_file_, max_rows_, max_files_;
    std::vector<std::string> whole_files_;
    std::size_t whole_cap_ = 0;
    std::size_t file_lines_ = 0, kept_rows_ = 0, files_with_hunks_ = 0;
    std::size_t parents_ = 1;
    std::uint32_t next_old_ = 0, next_new_ = 0;
    bool in_hunk_ = false;
};

std::optional<DiffSnapshot> probe_diff(const host::Host& host, const std::string& dir, const DiffRequest& request);

FileDiff synthesize_added(std::string_view path, std::string_view content, std::size_t line_cap);

std::string c_unescape(std::string_view text);
std::string unquote_path(std::string_view field);
std::vector<std::string> parse_quoted_pair(std::string_view text);

struct BodyLine {
    LineKind kind;
    bool on_old;
    bool on_new;
    std::string_view text;
};
std::optional<BodyLine> split_body_line(std::string_view line, std::size_t parents);
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_hunk_starts(std::string_view header);
std::string_view object_type(std::string_view mode);
std::vector<std::string> strings(std::initializer_list<std::string_view> texts);

}  // namespace lorv_core::git::diff
