/*
 * Turns a diff snapshot into the flat list of rows that the overlay shows, and relates one such
 * list to another. `assemble_rows` chooses between a preview, one focused file and the full
 * listing, and has `file_rows` append each file, whose hunks go through `unified_rows` or
 * `split_hunk`. Line rows keep the index of their line within the hunk, and `counterpart_row`
 * relies on it to find the same place in a list built for the other view. `splice_of` narrows a
 * change of lists to the stretch that differs. The functions keep no state between calls.
 */
#include "lorv_app/diff/rows.hpp"

#include <algorithm>
#include <cctype>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/tabs.hpp"

namespace lorv_app::diff {

namespace {

namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;


std::string expand_tabs(const std::string& text) { return lorv_core::base::text::expand_tabs(text); }

// A changed line waiting for its partner. `diff` points into the hunk's own lines, so it is good
// only while `split_hunk` runs over them.
struct Pending {
    std::size_t line;
    const DiffLine* diff;
};

// Pairs the waiting lines by position: the first removed beside the first added, and so on. Three
// removed and one added give three rows, the last two with an empty right side.
void flush(std::vector<SplitRow>& rows, std::vector<Pending>& removed, std::vector<Pending>& added) {
    const std::size_t n = std::max(removed.size(), added.size());
    for (std::size_t k = 0; k < n; ++k) {
        SplitRow r;
        if (k < removed.size())
            r.left = SplitCell{expand_tabs(removed[k].diff->text), removed[k].diff->old, removed[k].line, true};
        if (k < added.size())
            r.right = SplitCell{expand_tabs(added[k].diff->text), added[k].diff->new_, added[k].line, true};
        rows.push_back(std::move(r));
    }
    // Both lists must be emptied, or the next flush would show the same lines again.
    removed.clear();
    added.clear();
}

// Counts the lines loaded, context included, which can differ from the file's additions plus
// deletions.
std::size_t hunk_lines(const FileDiff& f) {
    std::size_t n = 0;
    for (const auto& h : f.hunks) n += h.lines.size();
    return n;
}

}  // namespace

std::vector<UnifiedRow> unified_rows(const std::vector<DiffLine>& lines) {
    std::vector<UnifiedRow> out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        out.push_back(UnifiedRow{expand_tabs(lines[i].text), lines[i].old, lines[i].new_, i, lines[i].kind});
    return out;
}

// Changes are held back until a context line or the end of the hunk. Removed 0 and 1, added 2,
// context 3 become the rows (0, 2), (1, none) and (3, 3).
std::vector<SplitRow> split_hunk(const std::vector<DiffLine>& lines) {
    std::vector<SplitRow> rows;
    std::vector<Pending> removed, added;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const DiffLine& l = lines[i];
        switch (l.kind) {
            case LineKind::Context: {
                // The changes before this line have to be written first, or they would end up
                // below it.
                flush(rows, removed, added);
                const std::string text = expand_tabs(l.text);
                rows.push_back(SplitRow{SplitCell{text, l.old, i, false}, SplitCell{text, l.new_, i, false}});
                break;
            }
            case LineKind::Added: added.push_back({i, &l}); break;
            case LineKind::Removed: removed.push_back({i, &l}); break;
        }
    }
    // A hunk can end in changes, with no context line after them to write them out.
    flush(rows, removed, added);
    return rows;
}

void file_rows(std::vector<DiffRow>& out, std::size_t file_index, const FileDiff& file, bool expanded, bool unified) {
    // Past the budget before any of its lines: nothing of it to show. A file
    // the budget ran out inside shows what it got, and is cut there.
    const bool not_loaded = file.truncated == gd::Truncation::Budget && hunk_lines(file) == 0;
    // A file whose lines were not loaded has no hunks, but can still be unfolded to show the note
    // saying so.
    const bool expandable = !file.binary && (!file.hunks.empty() || not_loaded);
    std::string label = file.old_path ? *file.old_path + " \u2192 " + file.path : file.path;
    out.push_back(row::FileHeader{file.path, std::move(label), file_index, file.additions, file.deletions, file.binary,
                                  expandable, expanded, file.status});
    // An open file with no hunks that was not cut either, such as a plain rename, is its header
    // alone.
    if (!expanded || (file.hunks.empty() && !file.truncated)) return;
    // The file's line rows share this one string, so a long file does not hold a copy of its path
    // for each line.
    const auto path = std::make_shared<const std::string>(file.path);
    for (std::size_t h = 0; h < file.hunks.size(); ++h) {
        const Hunk& hunk = file.hunks[h];
        out.push_back(row::HunkHeader{expand_tabs(hunk.header), h == 0});
        if (unified) {
            auto rows = unified_rows(hunk.lines);
            for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(row::Unified{{path, h, i}, std::move(rows[i])});
        } else {
            auto rows = split_hunk(hunk.lines);
            for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(row::Split{{path, h, i}, std::move(rows[i])});
        }
    }
    if (file.truncated) {
        // The counts start at the file's totals and go down for each changed line that was loaded:
        // 500 deletions with 100 of them loaded leave 400. `shown` counts context lines too.
        row::FileNote note{not_loaded, file.path, 0, file.deletions, file.additions};
        for (const auto& h : file.hunks)
            for (const auto& l : h.lines) {
                ++note.shown;
                if (l.kind == LineKind::Removed) --note.removed_left;
                if (l.kind == LineKind::Added) --note.added_left;
            }
        out.push_back(std::move(note));
    }
}

// Both limits are inclusive: a diff exactly at a limit is not collapsed. Counting stops as soon as
// the line limit is passed.
bool collapse_all(const DiffSnapshot& snap) {
    if (snap.files.size() > kCollapseAllFiles) return true;
    std::size_t lines = 0;
    for (const auto& f : snap.files) {
        lines += hunk_lines(f);
        if (lines > kCollapseAllLines) return true;
    }
    return false;
}

// A path that is not in the diff gives none, the same as no focus, and `assemble_rows` then lists
// all the files.
std::optional<std::size_t> focus_index_of(const DiffSnapshot& snap, const std::optional<std::string>& focus) {
    if (!focus) return std::nullopt;
    for (std::size_t i = 0; i < snap.files.size(); ++i)
        if (snap.files[i].path == *focus) return i;
    return std::nullopt;
}

std::vector<DiffRow> assemble_rows(const RowInputs& in) {
    std::vector<DiffRow> rows;
    if (!in.snapshot) return rows;
    const DiffSnapshot& snap = *in.snapshot;
    // Three answers: opened, closed, or never chosen. The last leaves the decision to the default
    // of each case below.
    const auto chosen = [&](const std::string& path) -> std::optional<bool> {
        if (!in.expanded) return std::nullopt;
        auto it = in.expanded->find(path);
        return it == in.expanded->end() ? std::nullopt : std::optional(it->second);
    };
    if (in.preview) {
        file_rows(rows, kPreviewIndex, *in.preview, true, in.unified);
        return rows;
    }
    // An index beyond the files falls through to the full list. A focused file is open whatever
    // its size, unless it was closed by choice.
    if (in.focus_index && *in.focus_index < snap.files.size()) {
        const FileDiff& f = snap.files[*in.focus_index];
        file_rows(rows, *in.focus_index, f, chosen(f.path).value_or(true), in.unified);
        return rows;
    }
    const bool all_collapsed = collapse_all(snap);
    if (all_collapsed) rows.push_back(row::TooLarge{});
    const std::size_t listed = std::min(snap.files.size(), kMaxListedFiles);
    for (std::size_t i = 0; i < listed; ++i) {
        const FileDiff& f = snap.files[i];
        // A stored choice wins even when the diff is too large to open by default. The sum is made
        // in 64 bits so that two large counts cannot wrap round to a small one.
        const bool expanded = chosen(f.path).value_or(
            !all_collapsed && std::uint64_t(f.additions) + f.deletions <= kExpandedMaxChanged);
        // Gaps go in front of a block only when something is above it, so the list never starts
        // with one.
        if (!rows.empty()) rows.push_back(row::Gap{});
        file_rows(rows, i, f, expanded, in.unified);
    }
    if (snap.files.size() > kMaxListedFiles) {
        if (!rows.empty()) rows.push_back(row::Gap{});
        rows.push_back(row::MoreFiles{snap.files.size() - kMaxListedFiles});
    }
    if (!snap.untracked.empty()) {
        if (!rows.empty()) rows.push_back(row::Gap{});
        const auto count = static_cast<std::size_t>(untracked_count(snap));
        rows.push_back(row::UntrackedHeader{count});
        const std::size_t shown = std::min(snap.untracked.size(), kMaxListedUntracked);
        for (std::size_t i = 0; i < shown; ++i) rows.push_back(row::Untracked{snap.untracked[i], i});
        // `count` can exceed the paths at hand, so the remainder covers both those over the
        // display limit and those never listed: 900 in all with 50 shown leaves 850.
        if (count > shown) rows.push_back(row::MoreUntracked{count - shown});
    }
    return rows;
}

// Returns where the lists begin to differ, how many old rows go and how many new ones take their
// place. From A B C D to A X D that is {1, 2, 1}; equal lists give zero for both counts.
Splice splice_of(const std::vector<DiffRow>& old_rows, const std::vector<DiffRow>& new_rows) {
    const std::size_t shorter = std::min(old_rows.size(), new_rows.size());
    std::size_t lead = 0;
    while (lead < shorter && old_rows[lead] == new_rows[lead]) ++lead;
    // The tail may not reach into the lead, or a repeated row would be counted twice: from A A to
    // A the lead is 1, the tail has to stay 0, and the result is {1, 1, 0}.
    std::size_t tail = 0;
    while (tail < shorter - lead && old_rows[old_rows.size() - 1 - tail] == new_rows[new_rows.size() - 1 - tail]) ++tail;
    return {lead, old_rows.size() - lead - tail, new_rows.size() - lead - tail};
}

std::uint32_t widest_line_number(const std::vector<DiffRow>& rows) {
    std::uint32_t widest = 0;
    auto take = [&](std::optional<std::uint32_t> n) {
        if (n) widest = std::max(widest, *n);
    };
    for (const auto& r : rows) {
        if (const auto* u = std::get_if<row::Unified>(&r)) {
            take(u->row.old_line);
            take(u->row.new_line);
        } else if (const auto* sp = std::get_if<row::Split>(&r)) {
            if (sp->row.left) take(sp->row.left->line_no);
            if (sp->row.right) take(sp->row.right->line_no);
        }
    }
    return widest;
}

namespace {

// A line row's file, hunk and the first and last of its hunk's lines it shows.
struct LinePlace {
    // Borrowed from the row's shared path, so a place must not outlive the row it was taken from.
    const std::string* file = nullptr;
    std::size_t hunk = 0, first = 0, last = 0;
};

std::optional<LinePlace> line_place(const DiffRow& r) {
    if (const auto* u = std::get_if<row::Unified>(&r); u && u->file) return LinePlace{u->file.get(), u->hunk, u->row.line, u->row.line};
    const auto* sp = std::get_if<row::Split>(&r);
    if (!sp || !sp->file) return std::nullopt;
    const auto& [left, right] = sp->row;
    if (!left && !right) return std::nullopt;
    const std::size_t a = left ? left->line : right->line, b = right ? right->line : left->line;
    return LinePlace{sp->file.get(), sp->hunk, std::min(a, b), std::max(a, b)};
}

std::optional<std::size_t> header_of(const std::vector<DiffRow>& rows, const std::string& path) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (const auto* h = std::get_if<row::FileHeader>(&rows[i]); h && h->path == path) return i;
    return std::nullopt;
}

}  // namespace

// Finds the row in `to` that matches row `at` of `from`, so that a position survives a switch of
// view. It tries the file header, then the line, then the distance to what follows; the result is
// a valid index unless `to` is empty.
std::size_t counterpart_row(const std::vector<DiffRow>& from, std::size_t at, const std::vector<DiffRow>& to) {
    if (to.empty()) return 0;
    const std::size_t last = to.size() - 1;
    if (at >= from.size()) return std::min(at, last);
    if (const auto* h = std::get_if<row::FileHeader>(&from[at]))
        if (const auto j = header_of(to, h->path)) return *j;
    // A hunk header stands for the line below it.
    const bool hunk_header = std::holds_alternative<row::HunkHeader>(from[at]) && at + 1 < from.size() && line_place(from[at + 1]);
    if (const auto place = line_place(from[hunk_header ? at + 1 : at])) {
        // The row holding the line itself, else the first one after it.
        for (const bool exact : {true, false})
            for (std::size_t i = 0; i < to.size(); ++i) {
                const auto p = line_place(to[i]);
                if (!p || *p->file != *place->file || p->hunk != place->hunk) continue;
                if (exact ? p->first == place->first || p->last == place->first : p->last >= place->first)
                    return hunk_header && i > 0 ? i - 1 : i;
            }
    }
    // Any other row (a gap, a note, the untracked section) lies as many rows
    // before the next file's header, or the end, in both views.
    for (std::size_t k = at + 1; k < from.size(); ++k) {
        const auto* h = std::get_if<row::FileHeader>(&from[k]);
        if (!h) continue;
        // A gap one row above a header found at 20 maps to 19. The check on `j` keeps the unsigned
        // subtraction from wrapping.
        if (const auto j = header_of(to, h->path); j && *j >= k - at) return *j - (k - at);
        return std::min(at, last);
    }
    // No file header follows, so the distance to the end counts: row 97 of 100 becomes row 57 of
    // 60.
    return from.size() - at <= to.size() ? to.size() - (from.size() - at) : 0;
}

// Only a full hash, at least 40 characters and all hexadecimal, is shortened; branch names and
// short hashes stay whole. The loop reads unsigned characters because `isxdigit` is undefined for
// negative values.
std::string short_rev(const std::string& rev) {
    if (rev.size() < 40) return rev;
    for (unsigned char c : rev)
        if (!std::isxdigit(c)) return rev;
    return rev.substr(0, 8);
}

// The larger of the two, so the count is never below the number of paths in the list.
std::uint64_t untracked_count(const DiffSnapshot& snap) {
    return std::max<std::uint64_t>(snap.untracked.size(), snap.untracked_total);
}

// `total` adds up the changed lines git counted, while `loaded` counts the lines at hand with
// their context. The capped wording is used when at least one file was cut, and names the limit or
// limits that did it.
std::string too_large_text(const DiffSnapshot& snap) {
    std::uint32_t total = 0;
    std::uint64_t loaded = 0;
    bool per_file = false, budget = false;
    for (const auto& f : snap.files) {
        total += f.additions;
        total += f.deletions;
        loaded += hunk_lines(f);
        per_file = per_file || f.truncated == gd::Truncation::LineCap;
        budget = budget || f.truncated == gd::Truncation::Budget;
    }
    std::string summary = i18n::t_plural(msg::DiffChangedFiles, snap.files.size());
    summary += ", ";
    if (per_file || budget) {
        const auto cap = i18n::t(per_file && budget ? msg::DiffCapBoth : budget ? msg::DiffCapBudget
                                                                                : msg::DiffCapPerFile);
        const std::string t = std::to_string(total), l = std::to_string(loaded);
        summary += i18n::fill_once(i18n::t(msg::DiffCapped), {{"total", t}, {"loaded", l}, {"cap", cap}});
    } else {
        summary += i18n::t_plural(msg::DiffLineCount, total);
    }
    if (const auto u = untracked_count(snap)) summary += ", " + i18n::t_plural(msg::DiffUntrackedCount, u);
    return i18n::fill_once(i18n::t(msg::DiffTooLarge), {{"summary", summary}});
}

// Why git gave no diff: an object a partial clone lacks and could not
// fetch is said as such; anything else is retried on the next refresh.
std::string failure_text(const DiffSnapshot& snap) {
    // This looks for words in git's own message, so a failure worded differently gets the general
    // text.
    if (snap.failure.find("promisor remote") != std::string::npos)
        return i18n::fill_once(i18n::t(msg::DiffNotInClone), {{"error", snap.failure}});
    return std::string(i18n::t(msg::DiffUnreadable));
}

std::string_view status_letter(FileStatus status) {
    switch (status) {
        case FileStatus::Added: return "A";
        case FileStatus::Modified: return "M";
        case FileStatus::Deleted: return "D";
        case FileStatus::Renamed: return "R";
        case FileStatus::Copied: return "C";
        case FileStatus::TypeChanged: return "T";
        case FileStatus::Unmerged: return "U";
    }
    return "M";
}

}  // namespace lorv_app::diff
