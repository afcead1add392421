/*
 * Runs the cycle a folder listing goes through. A request records a read as running, landing it
 * stores a shared immutable listing and clears the running mark, and a change or a file operation
 * marks it stale or missed so that the cycle starts again. The marks live in sets keyed by machine
 * and folder beside the listings, so an old listing stays drawable while its replacement is read.
 * Changed paths are merged per machine first, then turned into stale parent folders, and the flags
 * returned tell the caller whether to read or redraw.
 */
#include "lorv_app/right_panel/file_tree/tree_state.hpp"

#include "lorv_app/right_panel/file_tree/row_index.hpp"

#include <algorithm>
#include <filesystem>

#include <unicode/unistr.h>

namespace lorv_app::right_panel::file_tree {

namespace fs = std::filesystem;

// Purely lexical: "/a/x/../b/c" is under "/a/b" and "/a/bc" is not. Symbolic links are not
// resolved.
bool is_under(const std::string& path, const std::string& root) {
    const fs::path p = fs::path(path).lexically_normal();
    const fs::path r = fs::path(root).lexically_normal();
    auto pi = p.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
        if (ri->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
}

// "/a/b/" has an empty filename, so its parent "/a/b" supplies "b"; "/" has none either way and
// comes back whole.
std::string leaf_name(const std::string& path) {
    const fs::path p(path);
    auto name = p.filename().string();
    if (name.empty()) name = p.parent_path().filename().string();
    return name.empty() ? path : name;
}

// "/a/b/" first loses its trailing separator, else its parent would be "/a/b" itself. A bare "x"
// gives an empty string, which has no parent in turn, so loops climbing with this end.
std::optional<std::string> parent_of(const std::string& path) {
    fs::path p(path);
    if (!p.has_relative_path()) return std::nullopt;
    if (p.filename().empty()) p = p.parent_path();
    if (!p.has_relative_path()) return std::nullopt;
    return p.parent_path().string();
}

namespace {

std::string lower(const std::string& s) {
    std::string out;
    icu::UnicodeString::fromUTF8(s).toLower().toUTF8String(out);
    return out;
}

bool same_entries(const std::vector<TreeEntry>& a, const std::vector<TreeEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].is_dir != b[i].is_dir || a[i].ignored != b[i].ignored || a[i].name != b[i].name || a[i].path != b[i].path)
            return false;
    return true;
}

}  // namespace

// Each lowered name is computed once, not per comparison. Reading `e.name` beside `std::move(e)`
// is sound because the entry is moved inside `emplace_back`, after both arguments are evaluated.
void sort_listing(std::vector<TreeEntry>& entries) {
    std::vector<std::pair<std::string, TreeEntry>> keyed;
    keyed.reserve(entries.size());
    for (auto& e : entries) keyed.emplace_back(lower(e.name), std::move(e));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.is_dir != b.second.is_dir) return a.second.is_dir;
        return a.first < b.first;  // byte-wise; a prefix sorts first
    });
    entries.clear();
    for (auto& [_, e] : keyed) entries.push_back(std::move(e));
}

std::size_t FileTreeState::keep_for(HostId host, const std::string& dir) const {
    return show_all_.contains({host, dir}) ? SIZE_MAX : kFolderBound;
}

// A repeated call changes nothing. The first one also marks a running read as missed, since that
// read may have started with the bound.
void FileTreeState::show_all(HostId host, const std::string& dir) {
    if (show_all_.insert({host, dir}).second) invalidate_dir(host, dir);
}

std::size_t FileTreeState::drop_unshown(HostId host) {
    // Whether a tab shows the folder: a root, or open inside a shown one.
    const auto shown_in = [](const TabCode& code, const std::string& dir) {
        // Climbs from the folder to a root, and every step below the root must be open. With root
        // "/r" and only "/r/a/b" open, "/r/a/b" is not shown because "/r/a" is closed.
        for (std::optional<std::string> p = dir; p; p = parent_of(*p)) {
            if (std::find(code.roots.begin(), code.roots.end(), *p) != code.roots.end()) return true;
            if (!code.expanded.contains(*p)) return false;
        }
        return false;
    };
    // Gathered first and removed afterwards, so the listings do not change while they are walked.
    std::vector<std::string> gone;
    listings_.for_each([&](lorv_core::config::HostId h, const fs::path& p, const auto&) {
        if (h.value != host) return;
        const std::string dir = p.string();
        if (std::none_of(tabs.begin(), tabs.end(), [&](const auto& t) { return shown_in(t.second, dir); })) gone.push_back(dir);
    });
    std::size_t entries = 0;
    for (const auto& dir : gone) {
        if (auto taken = listings_.remove(lorv_core::config::HostId{host}, dir); taken && *taken) entries += (*taken)->entries.size();
        stale_.erase({host, dir});
        failed_.erase({host, dir});
        // A folder dropped here is read within the bound again when it is next opened. Running
        // reads keep their marks and still land.
        show_all_.erase({host, dir});
    }
    return entries;
}

// A failed read leaves an empty listing behind, so it is not retried on each call, but once the
// folder goes stale or its listing is removed.
bool FileTreeState::request_load(HostId host, const std::string& dir) {
    if (listings_.get(lorv_core::config::HostId{host}, dir) && !stale_.contains({host, dir})) return false;
    return loading_.insert({host, dir}).second;
}

// With nested roots a folder is asked for once, under the first root that reaches it, because
// `request_load` refuses a second read.
std::vector<Load> FileTreeState::request_loads(HostId host, const std::vector<std::string>& roots,
                                               const std::set<std::string>& expanded) {
    std::vector<Load> out;
    for (const auto& root : roots) {
        if (request_load(host, root)) out.push_back({root, root});
        for (const auto& dir : expanded)
            if (dir != root && is_under(dir, root) && request_load(host, dir)) out.push_back({dir, root});
    }
    return out;
}

FileTreeState::Landed FileTreeState::land(HostId host, const std::string& dir, bool ok, std::vector<TreeEntry> entries,
                                          std::size_t total) {
    const Key key{host, dir};
    const lorv_core::config::HostId id{host};
    // Taken before the mark is updated: a folder that failed and now reads as truly empty has
    // equal entries, yet its row must change.
    const bool was_failed = failed_.contains(key);
    if (ok)
        failed_.erase(key);
    else
        failed_.insert(key);
    total = std::max(total, entries.size());
    const ListingPtr old = listing_of(host, dir);
    Landed out;
    out.changed = !old || old->total != total || !same_entries(old->entries, entries) || !ok || was_failed;
    // The stale mark is cleared below even when a change was missed, so `request_load` would
    // refuse; this flag is what tells the caller to use `restart_load`.
    out.read_again = missed_.erase(key) > 0;
    loading_.erase(key);
    // An answer equal to what is shown keeps the listing it has, so the
    // rows drawn from it stay as they are.
    if (out.changed) listings_.insert(id, dir, std::make_shared<const Listing>(Listing{std::move(entries), total}));
    stale_.erase(key);
    return out;
}

ListingPtr FileTreeState::listing_of(HostId host, const std::string& dir) const {
    const auto* got = listings_.get(lorv_core::config::HostId{host}, dir);
    return got ? *got : nullptr;
}

// The pointer reaches into the stored listing and may dangle once that is replaced or removed;
// `listing_of` shares ownership instead.
const std::vector<TreeEntry>* FileTreeState::listing(HostId host, const std::string& dir) const {
    const auto* got = listings_.get(lorv_core::config::HostId{host}, dir);
    return got && *got ? &(*got)->entries : nullptr;
}

bool FileTreeState::knows_under(HostId host, const std::string& dir) const {
    bool found = false;
    listings_.for_each([&](lorv_core::config::HostId h, const fs::path& p, const auto&) {
        if (h.value == host && is_under(p.string(), dir)) found = true;
    });
    // A first read still under way has no listing yet, but it may miss the change too.
    for (const auto& [h, p] : loading_)
        if (h == host && is_under(p, dir)) found = true;
    return found;
}

std::vector<TreeRow> FileTreeState::visible_rows(HostId host, const std::vector<std::string>& roots,
                                                 const std::set<std::string>& expanded) const {
    RowIndex index;
    index.sync(*this, host, roots, expanded);
    std::vector<TreeRow> rows;
    rows.reserve(index.size());
    for (std::size_t i = 0; i < index.size(); ++i) rows.push_back(index.row(i));
    return rows;
}

// Both marks can apply at once: a stale listing being read again needs the second one, as landing
// clears the first.
bool FileTreeState::invalidate_dir(HostId host, const std::string& dir) {
    bool any = false;
    if (listing(host, dir)) {
        stale_.insert({host, dir});
        any = true;
    }
    if (loading_.contains({host, dir})) {
        missed_.insert({host, dir});
        any = true;
    }
    return any;
}

void FileTreeState::invalidate_all() {
    listings_.for_each([&](lorv_core::config::HostId h, const fs::path& p, const auto&) { stale_.insert({h.value, p.string()}); });
    missed_.insert(loading_.begin(), loading_.end());
    ++search.generation;
    search.query.clear();
    search.failed = false;
}

// Batches {1: b, a}, {2: none}, {1: a} give {1: a, b}, {2: none}.
std::map<FileTreeState::HostId, std::vector<std::string>> FileTreeState::drain_round() {
    std::map<HostId, std::set<std::string>> merged;
    for (auto& [host, paths] : batches) merged[host].insert(paths.begin(), paths.end());
    batches.clear();
    std::map<HostId, std::vector<std::string>> out;
    for (auto& [host, set] : merged) out.emplace(host, std::vector<std::string>(set.begin(), set.end()));
    return out;
}

// The lookup stops counting as running in either case, so an overtaken one can be started afresh.
bool FileTreeState::land_repo_root(HostId host, const std::string& folder, std::string root) {
    repo_loads.erase({host, folder});
    if (repo_loads_missed.erase({host, folder}) > 0) return false;
    repo_roots.insert(lorv_core::config::HostId{host}, folder, std::move(root));
    return true;
}

ChangeOutcome FileTreeState::apply_changes(HostId host, const std::vector<std::string>& paths, bool tab_shown,
                                           bool tree_shown) {
    ChangeOutcome out;
    // Matches ".git" itself and its direct children, such as "/r/.git/HEAD", but not
    // "/r/.git/refs/heads/x".
    const auto in_git = [](const std::string& p) {
        const fs::path path(p);
        return path.filename() == ".git" || path.parent_path().filename() == ".git";
    };
    if (std::any_of(paths.begin(), paths.end(), in_git)) {
        bool had = false;
        repo_roots.for_each([&](auto, const auto&, const auto&) { had = true; });
        had = had || !repo_loads.empty();
        repo_roots = {};
        // Lookups under way may have seen the state before the change; `land_repo_root` discards
        // their answers.
        repo_loads_missed.insert(repo_loads.begin(), repo_loads.end());
        if (had && tab_shown) out.redraw = true;
    }
    for (const auto& p : paths) {
        if (fs::path(p).filename() != ".gitignore") continue;
        const auto parent = parent_of(p);
        if (parent && knows_under(host, *parent)) {
            // Ignore flags are stored in the entries, so listings further down are outdated too.
            // One such file is enough, as everything is stale after it.
            invalidate_all();
            if (tab_shown) out.redraw = true;
            break;
        }
    }
    // A set, so a thousand changes in one folder invalidate it once.
    std::set<std::string> parents;
    for (const auto& p : paths) {
        const fs::path path(p);
        if (!show_dotfiles && path.filename().string().starts_with('.')) continue;
        if (auto parent = parent_of(p)) parents.insert(*parent);
    }
    bool listed = false;
    // The call stands left of `||` on purpose: the other way round, folders after the first listed
    // one would be skipped.
    for (const auto& dir : parents) listed = invalidate_dir(host, dir) || listed;
    if (listed && tree_shown) out.reload = true;
    return out;
}

void FileTreeState::optimistic(HostId host, const std::string& dir, TreeChange change, const TreeEntry& entry,
                               const std::optional<std::string>& from) {
    // A running read may have passed the folder before the operation, and its answer would undo
    // what is shown here.
    if (loading_.contains({host, dir})) missed_.insert({host, dir});
    const ListingPtr taken = listing_of(host, dir);
    if (!taken) return;
    // Edited as a copy, since rows may still hold the shared listing and recognise a new one by
    // its identity.
    Listing changed = *taken;
    auto& list = changed.entries;
    // With 10000 entries kept of 12000, a creation makes the total 12000 - 10000 + 10001 = 12001.
    const std::size_t before = list.size();
    if (change == TreeChange::Rename && from)
        std::erase_if(list, [&](const TreeEntry& e) { return e.path == *from; });
    if (change == TreeChange::Remove) std::erase_if(list, [&](const TreeEntry& e) { return e.path == entry.path; });
    if (change != TreeChange::Remove) {
        list.push_back({entry.name, entry.path, entry.is_dir, false});
        sort_listing(list);
    }
    // Entries past the kept ones are not changed by an edit of kept ones.
    changed.total = changed.total - std::min(changed.total, before) + list.size();
    listings_.insert(lorv_core::config::HostId{host}, dir, std::make_shared<const Listing>(std::move(changed)));
}

// No earlier listing is kept to restore; with none stored, `request_load` starts a read unless one
// is already running.
void FileTreeState::rollback(HostId host, const std::string& dir) {
    listings_.remove(lorv_core::config::HostId{host}, dir);
    stale_.erase({host, dir});
}

}  // namespace lorv_app::right_panel::file_tree
