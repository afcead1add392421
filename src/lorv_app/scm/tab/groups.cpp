#include "lorv_app/scm/tab/groups.hpp"

namespace lorv_app::scm::tab {

namespace {

using gst::ChangeCode;
using gst::EntryKind;

bool conflicted(const gst::StatusEntry& e) { return e.kind == EntryKind::Unmerged || e.conflict.has_value(); }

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

std::vector<RowVerb> header_verbs(ScmGroup g) {
    if (g == ScmGroup::Merge) return {RowVerb::MarkResolved};
    return row_verbs(g);
}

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
    if (overrides.contains(g)) return collapsed.contains(g);
    return g == ScmGroup::Untracked && count > kUntrackedFoldAbove;
}

void toggle_group(ScmGroup g, std::size_t count, std::set<ScmGroup>& overrides, std::set<ScmGroup>& collapsed) {
    const bool was = group_collapsed(g, count, overrides, collapsed);
    overrides.insert(g);
    if (was) collapsed.erase(g);
    else collapsed.insert(g);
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
        {FS::Added, ChangeCode::Added},       {FS::Modified, ChangeCode::Modified},
        {FS::Deleted, ChangeCode::Deleted},   {FS::Renamed, ChangeCode::Renamed},
        {FS::Copied, ChangeCode::Copied},     {FS::TypeChanged, ChangeCode::TypeChanged},
        {FS::Unmerged, ChangeCode::Unmerged},
    };
    for (const auto& [from, to] : kAs)
        if (from == s) return change_letter(to);
    return change_letter(ChangeCode::Modified);
}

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
        case RowVerb::MarkResolved: return gops::GitOp{gops::Stage{std::move(paths)}};
        case RowVerb::Unstage: return gops::GitOp{gops::Unstage{std::move(paths)}};
        case RowVerb::Discard:
            if (g == ScmGroup::Untracked) {
                bool dirs = false;
                for (const auto& p : paths) dirs = dirs || (!p.text.empty() && p.text.back() == '/');
                return gops::GitOp{gops::CleanUntracked{std::move(paths), dirs}};
            }
            return gops::GitOp{gops::Discard{std::move(paths)}};
    }
    return std::nullopt;
}

std::vector<gops::RepoPath> actionable_paths(const gst::WorkingTreeStatus& status, const std::vector<std::size_t>& idx) {
    std::vector<gops::RepoPath> out;
    for (std::size_t i : idx)
        if (!status.entries[i].path.lossy) out.push_back(status.entries[i].path);
    return out;
}

}  // namespace lorv_app::scm::tab
