/*
 * Sorts the entries of a git status into groups, flattens them into one list of headers, rows and
 * notes, and turns verbs on them into git operations. in_group alone decides membership, and the
 * lists, counts and fold rule build on it. Rows carry indices into the status, so a list is only
 * good together with the status it was built from. Nothing is kept here between calls: the caller
 * owns the two fold sets, and windowing and key steps work on the list passed in.
 */
#include "lorv_app/scm/tab/groups.hpp"

#include <algorithm>

namespace lorv_app::scm::tab {

namespace {

using gst::ChangeCode;
using gst::EntryKind;

bool conflicted(const gst::StatusEntry& e) { return e.kind == EntryKind::Unmerged || e.conflict.has_value(); }

// Modified, Unmodified and values outside the enum all end as M.
Letter change_letter(ChangeCode c) {
    switch (c) {
        case ChangeCode::Added: return {'A', Tone::Success};
        case ChangeCode::Deleted: return {'D', Tone::Muted};
        case ChangeCode::Renamed: return {'R', Tone::Info};
        case ChangeCode::Copied: return {'C', Tone::Info};
        case ChangeCode::TypeChanged: return {'T', Tone::Warning};
        case ChangeCode::Unmerged: return {'U', Tone::Danger};
        case ChangeCode::Modified:
        case ChangeCode::Unmodified: break;
    }
    return {'M', Tone::Warning};
}

}  // namespace

std::string_view group_name(ScmGroup g) {
    switch (g) {
        case ScmGroup::Merge: return "Merge";
        case ScmGroup::Staged: return "Staged";
        case ScmGroup::Changes: return "Changes";
        case ScmGroup::Untracked: return "Untracked";
    }
    return "Changes";
}

std::string_view verb_name(RowVerb v) {
    switch (v) {
        case RowVerb::Discard: return "Discard";
        case RowVerb::Stage: return "Stage";
        case RowVerb::Unstage: return "Unstage";
        case RowVerb::OpenConflict: return "OpenConflict";
        case RowVerb::MarkResolved: return "MarkResolved";
    }
    return "Stage";
}

std::vector<RowVerb> row_verbs(ScmGroup g) {
    switch (g) {
        case ScmGroup::Merge: return {RowVerb::OpenConflict, RowVerb::MarkResolved};
        case ScmGroup::Staged: return {RowVerb::Unstage};
        case ScmGroup::Changes:
        case ScmGroup::Untracked: return {RowVerb::Discard, RowVerb::Stage};
    }
    return {};
}

// The Merge header leaves out OpenConflict, for which verb_op yields no operation; the other
// groups offer the same verbs on header and rows.
std::vector<RowVerb> header_verbs(ScmGroup g) {
    if (g == ScmGroup::Merge) return {RowVerb::MarkResolved};
    return row_verbs(g);
}

// A conflict shuts an entry out of Staged and Changes, whatever x and y say. Otherwise the two
// sides are tested apart, so one entry can be in both groups: x Added with y Modified gives a
// Staged row with A and a Changes row with M.
bool in_group(const gst::StatusEntry& e, ScmGroup g) {
    if (e.kind == EntryKind::Ignored) return false;
    const bool conflict = conflicted(e);
    switch (g) {
        case ScmGroup::Merge: return conflict;
        case ScmGroup::Staged: return !conflict && e.kind == EntryKind::Changed && e.x != ChangeCode::Unmodified;
        case ScmGroup::Changes: return !conflict && e.kind == EntryKind::Changed && e.y != ChangeCode::Unmodified;
        case ScmGroup::Untracked: return e.kind == EntryKind::Untracked;
    }
    return false;
}

std::vector<std::size_t> members(const gst::WorkingTreeStatus& status, ScmGroup g) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < status.entries.size(); ++i)
        if (in_group(status.entries[i], g)) out.push_back(i);
    return out;
}

std::size_t staged_count(const gst::WorkingTreeStatus& status) {
    std::size_t n = 0;
    for (const auto& e : status.entries) n += in_group(e, ScmGroup::Staged) ? 1 : 0;
    return n;
}

bool group_collapsed(ScmGroup g, std::size_t count, const std::set<ScmGroup>& overrides,
                     const std::set<ScmGroup>& collapsed) {
    // Once a group is in overrides, its count no longer matters. Without an override only
    // Untracked folds by itself: 20 files stay open, 21 fold.
    if (overrides.contains(g)) return collapsed.contains(g);
    return g == ScmGroup::Untracked && count > kUntrackedFoldAbove;
}

void toggle_group(ScmGroup g, std::size_t count, std::set<ScmGroup>& overrides, std::set<ScmGroup>& collapsed) {
    // The state must be read before the override goes in. With 25 untracked files and no override
    // the group is folded; after the insert it would read as open, and the click would fold it
    // again instead of opening it.
    const bool was = group_collapsed(g, count, overrides, collapsed);
    overrides.insert(g);
    if (was)
        collapsed.erase(g);
    else
        collapsed.insert(g);
}

Letter letter_for(ScmGroup g, const gst::StatusEntry& e) {
    switch (g) {
        case ScmGroup::Merge: return {'U', Tone::Danger};
        case ScmGroup::Untracked: return {'?', Tone::Success};
        case ScmGroup::Staged: return change_letter(e.x);
        case ScmGroup::Changes: return change_letter(e.y);
    }
    return {};
}

Letter commit_file_letter(lorv_core::git::diff::FileStatus s) {
    using FS = lorv_core::git::diff::FileStatus;
    static constexpr std::pair<FS, ChangeCode> kAs[] = {
        {FS::Added, ChangeCode::Added},
        {FS::Modified, ChangeCode::Modified},
        {FS::Deleted, ChangeCode::Deleted},
        {FS::Renamed, ChangeCode::Renamed},
        {FS::Copied, ChangeCode::Copied},
        {FS::TypeChanged, ChangeCode::TypeChanged},
        {FS::Unmerged, ChangeCode::Unmerged},
    };
    // A status missing from the table gets M.
    for (const auto& [from, to] : kAs)
        if (from == s) return change_letter(to);
    return change_letter(ChangeCode::Modified);
}

// "a/b/c.txt" gives "c.txt" and "a/b"; "new/dir/" gives "dir" and "new". Without the strip, the
// folder's name would come out empty. A path with no slash left has an empty folder.
NameAndFolder split_path(std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {std::string(path), {}};
    return {std::string(path.substr(slash + 1)), std::string(path.substr(0, slash))};
}

std::optional<gops::GitOp> verb_op(ScmGroup g, RowVerb v, std::vector<gops::RepoPath> paths) {
    if (paths.empty()) return std::nullopt;
    switch (v) {
        case RowVerb::OpenConflict: return std::nullopt;
        case RowVerb::Stage:
        // A conflict is marked resolved by staging its path, so both verbs share one operation.
        case RowVerb::MarkResolved: return gops::GitOp{gops::Stage{std::move(paths)}};
        case RowVerb::Unstage: return gops::GitOp{gops::Unstage{std::move(paths)}};
        case RowVerb::Discard:
            if (g == ScmGroup::Untracked) {
                bool dirs = false;
                // One path ending in "/" sets the flag for the whole batch. The scan has to come
                // before the paths are moved into the operation.
                for (const auto& p : paths) dirs = dirs || (!p.text.empty() && p.text.back() == '/');
                return gops::GitOp{gops::CleanUntracked{std::move(paths), dirs}};
            }
            return gops::GitOp{gops::Discard{std::move(paths)}};
    }
    return std::nullopt;
}

// The result points into the entry, so it must not outlive it. Merge and Untracked have no side to
// check and yield null.
const gst::RepoPath* moved_from(const gst::StatusEntry& e, ScmGroup g) {
    if (!e.orig) return nullptr;
    const ChangeCode side = g == ScmGroup::Staged ? e.x : g == ScmGroup::Changes ? e.y
                                                                                 : ChangeCode::Unmodified;
    return side == ChangeCode::Renamed || side == ChangeCode::Copied ? &*e.orig : nullptr;
}

std::vector<gops::RepoPath> entry_paths(const gst::StatusEntry& e, ScmGroup g) {
    if (e.path.lossy) return {};
    std::vector<gops::RepoPath> out{e.path};
    // A copy's source is left as it was (and any change of its own has a
    // row of its own), so only a rename takes its old path along.
    const gst::RepoPath* from = moved_from(e, g);
    // A non-null source means the group is Staged or Changes, so taking y for everything but
    // Staged is right here. When the old path is lossy, the new one goes alone.
    if (from && !from->lossy && (g == ScmGroup::Staged ? e.x : e.y) == ChangeCode::Renamed) out.push_back(*from);
    return out;
}

std::vector<gops::RepoPath> actionable_paths(const gst::WorkingTreeStatus& status, ScmGroup g,
                                             const std::vector<std::size_t>& idx) {
    std::vector<gops::RepoPath> out;
    // The result need not match idx in length: a lossy entry adds nothing, a rename can add two
    // paths. Each index must be valid in the status, as those from members are.
    for (std::size_t i : idx)
        for (auto& p : entry_paths(status.entries[i], g)) out.push_back(std::move(p));
    return out;
}

NameAndFolder row_text(const gst::StatusEntry& e, ScmGroup g) {
    auto now = split_path(e.path.text);
    const gst::RepoPath* from = moved_from(e, g);
    if (!from) return now;
    auto was = split_path(from->text);
    // "src/a.cpp" renamed to "src/b.cpp" reads "a.cpp → b.cpp" in folder "src". When the folders
    // differ, both full paths go into the name and the folder stays empty.
    if (was.folder == now.folder) return {was.name + " \u2192 " + now.name, std::move(now.folder)};
    return {from->text + " \u2192 " + e.path.text, {}};
}

float item_height(const GroupItem& item) {
    return item.kind == GroupItem::Kind::Header || item.kind == GroupItem::Kind::Row ? kItemHeight : kNoteHeight;
}

std::vector<GroupItem> group_items(const gst::WorkingTreeStatus& status, const std::set<ScmGroup>& overrides,
                                   const std::set<ScmGroup>& collapsed) {
    std::vector<GroupItem> out;
    for (ScmGroup g : kGroups) {
        const auto idx = members(status, g);
        if (idx.empty()) continue;
        const bool folded = group_collapsed(g, idx.size(), overrides, collapsed);
        out.push_back({GroupItem::Kind::Header, g, 0, idx.size(), folded});
        if (folded) continue;
        const std::size_t rows = std::min(idx.size(), kRowLimit);
        for (std::size_t i = 0; i < rows; ++i) out.push_back({GroupItem::Kind::Row, g, idx[i], 0, false});
        // With 350 members the header counts 350, 300 rows follow, and the note carries 50.
        if (idx.size() > kRowLimit) out.push_back({GroupItem::Kind::MoreNote, g, 0, idx.size() - kRowLimit, false});
    }
    if (status.truncated) out.push_back({GroupItem::Kind::TruncatedNote, ScmGroup::Changes, 0, 0, false});
    return out;
}

// With 100 rows of 26 px, top 1000 and height 600, the range is 740 to 1860. Row 28 ends at 754
// and is first, with 728 px before; row 71 starts at 1846 and is last, so end is 72 and 728 px
// follow. Before, items and after always add up to the full list height, which keeps the scroll
// range steady.
ItemWindow item_window(const std::vector<GroupItem>& items, float top, float height) {
    const float from = std::max(0.f, top) - kItemOverdraw, to = std::max(0.f, top) + std::max(height, 0.f) + kItemOverdraw;
    ItemWindow w;
    float y = 0;
    std::size_t i = 0;
    for (; i < items.size() && y + item_height(items[i]) <= from; ++i) y += item_height(items[i]);
    w.first = i;
    w.before = y;
    for (; i < items.size() && y < to; ++i) y += item_height(items[i]);
    w.end = i;
    for (std::size_t k = i; k < items.size(); ++k) w.after += item_height(items[k]);
    return w;
}

// An index past the end gives the height of the whole list.
float item_top(const std::vector<GroupItem>& items, std::size_t index) {
    float y = 0;
    for (std::size_t i = 0; i < index && i < items.size(); ++i) y += item_height(items[i]);
    return y;
}

std::string header_key(ScmGroup g) { return "group:" + std::string(group_name(g)); }

// The group is part of the key because one path can have a row in both Staged and Changes.
std::string row_key(ScmGroup g, std::string_view path) {
    return "row:" + std::string(group_name(g)) + ":" + std::string(path);
}

std::optional<std::string> item_key(const GroupItem& item, const gst::WorkingTreeStatus& status) {
    switch (item.kind) {
        case GroupItem::Kind::Header: return header_key(item.group);
        case GroupItem::Kind::Row:
            if (item.entry < status.entries.size()) return row_key(item.group, status.entries[item.entry].path.text);
            return std::nullopt;
        case GroupItem::Kind::MoreNote:
        case GroupItem::Kind::TruncatedNote: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::size_t> step_item(const std::vector<GroupItem>& items, std::optional<std::size_t> at, ItemStep step) {
    const auto takes_keys = [&](std::size_t i) {
        return items[i].kind == GroupItem::Kind::Header || items[i].kind == GroupItem::Kind::Row;
    };
    const bool forward = step == ItemStep::Next || step == ItemStep::First;
    std::size_t i = 0;
    // With no current item, Next starts at the top, while Previous finds nothing.
    if (step == ItemStep::First || (step == ItemStep::Next && !at)) {
        i = 0;
    } else if (step == ItemStep::Last) {
        if (items.empty()) return std::nullopt;
        i = items.size() - 1;
    } else if (!at) {
        return std::nullopt;
    } else if (forward) {
        i = *at + 1;
    } else {
        if (*at == 0) return std::nullopt;
        i = *at - 1;
    }
    for (; i < items.size(); forward ? ++i : --i) {
        if (takes_keys(i)) return i;
        // The index is unsigned, so a backward walk must stop at 0 before the decrement wraps.
        if (!forward && i == 0) break;
    }
    return std::nullopt;
}

std::optional<std::size_t> header_of(const std::vector<GroupItem>& items, std::size_t at) {
    // The search begins just above at: from row 3 under a header at 0 it checks 2, 1, then 0.
    // Decrementing inside the condition lets it reach 0 without wrapping.
    for (std::size_t i = std::min(at, items.size()); i-- > 0;)
        if (items[i].kind == GroupItem::Kind::Header) return i;
    return std::nullopt;
}

}  // namespace lorv_app::scm::tab
