#pragma once
// The diff overlay's rows: one file of a diff turned into a file header,
// hunk headers, unified or side-by-side line rows and a note, and the
// whole list assembled from a snapshot within its caps (300 files, 300
// untracked paths, big files collapsed). Pure computation.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lorv_core/git/diff.hpp"

namespace lorv_app::diff {

namespace gd = lorv_core::git::diff;
using gd::DiffLine;
using gd::DiffSnapshot;
using gd::FileDiff;
using gd::FileStatus;
using gd::Hunk;
using gd::LineKind;

// The whole-diff view's caps, and when a file or the whole diff starts collapsed.
inline constexpr std::size_t kMaxListedFiles = 300;
inline constexpr std::size_t kMaxListedUntracked = 300;
inline constexpr std::uint32_t kExpandedMaxChanged = 400;
inline constexpr std::size_t kCollapseAllFiles = 100;
inline constexpr std::size_t kCollapseAllLines = 8000;
// The file index of an untracked file's preview.
inline constexpr std::size_t kPreviewIndex = std::numeric_limits<std::size_t>::max();

struct UnifiedRow {
    std::string text;  // tabs expanded to every fourth column
    std::optional<std::uint32_t> old_line, new_line;
    std::size_t line = 0;  // the line's position in its hunk
    LineKind kind = LineKind::Context;
    bool operator==(const UnifiedRow&) const = default;
};

// A line's number as its row shows and says it; none is an empty text.
inline std::string line_number_text(std::optional<std::uint32_t> n) { return n ? std::to_string(*n) : std::string(); }

struct SplitCell {
    std::string text;
    std::optional<std::uint32_t> line_no;
    std::size_t line = 0;
    bool changed = false;
    bool operator==(const SplitCell&) const = default;
};

struct SplitRow {
    std::optional<SplitCell> left, right;
    bool operator==(const SplitRow&) const = default;
};

// The file path that every line row of a file shares.
using SharedPath = std::shared_ptr<const std::string>;

namespace row {
struct Gap {
    bool operator==(const Gap&) const = default;
};
struct TooLarge {
    bool operator==(const TooLarge&) const = default;
};
struct FileHeader {
    std::string path, label;
    std::size_t file_index = 0;
    std::uint32_t added = 0, removed = 0;
    bool binary = false, expandable = false, expanded = false;
    FileStatus status = FileStatus::Modified;
    bool operator==(const FileHeader&) const = default;
};
struct HunkHeader {
    std::string header;
    bool first = false;
    bool operator==(const HunkHeader&) const = default;
};
// A line row's address: its file, the hunk in the file, the row in the hunk.
struct LineAddress {
    SharedPath file;
    std::size_t hunk = 0, index = 0;
    bool operator==(const LineAddress& o) const {
        return hunk == o.hunk && index == o.index && (file == o.file || (file && o.file && *file == *o.file));
    }
};
struct Split : LineAddress {
    SplitRow row;
    bool operator==(const Split& o) const { return row == o.row && LineAddress::operator==(o); }
};
struct Unified : LineAddress {
    UnifiedRow row;
    bool operator==(const Unified& o) const { return row == o.row && LineAddress::operator==(o); }
};
// The end of a file whose body was cut: past the budget (not loaded at
// all), or at a line cap, with what the cut left out.
struct FileNote {
    bool not_loaded = false;
    std::string path;
    std::size_t shown = 0;  // lines of the body shown
    std::uint32_t removed_left = 0, added_left = 0;
    bool operator==(const FileNote&) const = default;
};
struct MoreFiles {
    std::size_t count = 0;
    bool operator==(const MoreFiles&) const = default;
};
struct UntrackedHeader {
    std::size_t count = 0;
    bool operator==(const UntrackedHeader&) const = default;
};
struct Untracked {
    std::string path;
    std::size_t index = 0;
    bool operator==(const Untracked&) const = default;
};
struct MoreUntracked {
    std::size_t count = 0;
    bool operator==(const MoreUntracked&) const = default;
};
}  // namespace row

using DiffRow = std::variant<row::Gap, row::TooLarge, row::FileHeader, row::HunkHeader, row::Split, row::Unified,
                             row::FileNote, row::MoreFiles, row::UntrackedHeader, row::Untracked, row::MoreUntracked>;

std::vector<UnifiedRow> unified_rows(const std::vector<DiffLine>& lines);
// Removed and added runs side by side: the k-th removed line of a run
// beside its k-th added line, the shorter side padded at the bottom.
std::vector<SplitRow> split_hunk(const std::vector<DiffLine>& lines);

// Appends the rows of one file.
void file_rows(std::vector<DiffRow>& out, std::size_t file_index, const FileDiff& file, bool expanded, bool unified);

// Every file starts collapsed: more than 100 files, or 8000 hunk lines.
bool collapse_all(const DiffSnapshot& snap);

struct RowInputs {
    const DiffSnapshot* snapshot = nullptr;
    std::optional<std::size_t> focus_index;
    const FileDiff* preview = nullptr;  // the focused untracked file's diff
    const std::map<std::string, bool>* expanded = nullptr;
    bool unified = false;
};
std::vector<DiffRow> assemble_rows(const RowInputs& in);

// The index of the snapshot's first file at `path`.
std::optional<std::size_t> focus_index_of(const DiffSnapshot& snap, const std::optional<std::string>& focus);

// The changed middle of two row lists: rows [start, start + old_count) of
// the old list become rows [start, start + new_count) of the new one.
struct Splice {
    std::size_t start = 0, old_count = 0, new_count = 0;
    bool operator==(const Splice&) const = default;
};
Splice splice_of(const std::vector<DiffRow>& old_rows, const std::vector<DiffRow>& new_rows);

// The widest line number the line rows show (0 when there is none), which
// the number column is sized for.
std::uint32_t widest_line_number(const std::vector<DiffRow>& rows);

// The row of `to` that shows what row `at` of `from` shows, when one list
// is the other view of the same diff: a line row goes to the row of the same
// hunk holding its line, any other row of a file to that file's header.
std::size_t counterpart_row(const std::vector<DiffRow>& from, std::size_t at, const std::vector<DiffRow>& to);

// A full hexadecimal hash as its first 8 characters; anything else as it is.
std::string short_rev(const std::string& rev);

// The row text of the too-large summary.
std::string too_large_text(const DiffSnapshot& snap);
std::string failure_text(const DiffSnapshot& snap);
// The untracked count the header and the summary show.
std::uint64_t untracked_count(const DiffSnapshot& snap);

// git's own letter for a file status.
std::string_view status_letter(FileStatus status);

}  // namespace lorv_app::diff
