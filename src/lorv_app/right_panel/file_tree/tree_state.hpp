#pragma once
// The Files tab's model of one window: the folder listings read from the
// window's machine (cached per machine and folder), which reads are under
// way, failed or stale, and the rows a tab shows, flattened from its roots
// and open folders over those listings. Host work is started by the
// caller; this only decides and records. Interface thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_kit/list_state.hpp"
#include "lorv_kit/text_input.hpp"

namespace lorv_app::right_panel::file_tree {

class RowIndex;

struct TreeEntry {
    std::string name;
    std::string path;  // the machine's own join of the folder and the name
    bool is_dir = false;
    bool ignored = false;
    bool operator==(const TreeEntry&) const = default;
};

// `More`: the entries of a large folder past the first `kFolderBound`,
// read when asked for.
enum class RowPlaceholder : std::uint8_t { Reading,
                                           Empty,
                                           OnlyHidden,
                                           Failed,
                                           Truncated,
                                           SearchFailed,
                                           More };

// The entries of one folder kept and drawn until the user asks for all of
// them: a folder of a hundred thousand files would otherwise hold their
// names in memory whether anybody scrolls to them or not.
inline constexpr std::size_t kFolderBound = 10000;

// A folder's listing as it landed: its first entries in the machine's
// order, and how many the folder holds (more than kept when it was read
// within the bound). Shared and never changed, so that the rows drawn from
// it can tell a new listing by its identity.
struct Listing {
    std::vector<TreeEntry> entries;
    std::size_t total = 0;
};
using ListingPtr = std::shared_ptr<const Listing>;

struct TreeRow {
    std::string name;
    std::string path;
    bool is_dir = false;
    bool ignored = false;
    std::uint32_t depth = 0;
    bool is_root = false;
    bool expanded = false;
    std::optional<RowPlaceholder> placeholder;
    std::size_t more = 0;  // entries a `More` row stands for
    bool operator==(const TreeRow&) const = default;
};

enum class TreeChange : std::uint8_t { CreateFile,
                                       CreateDir,
                                       Rename,
                                       Remove };

// The inline input of a new file, a new folder or a rename: `path` is the
// folder that receives the new entry, or the entry renamed.
enum class EditKind : std::uint8_t { NewFile,
                                     NewFolder,
                                     Rename };
struct TreeEdit {
    EditKind kind = EditKind::NewFile;
    lorv::ui::Entity<lorv::kit::TextInput> input;
    std::string path;
    lorv::ui::Subscription subscription;
};

// The tree's search: the query its hits belong to (empty: none), and a
// generation each new search or invalidation raises, so that an answer
// for an older one is dropped.
struct SearchState {
    std::string query;
    std::vector<TreeEntry> hits;
    std::uint64_t generation = 0;
    bool show_hidden = false;
    bool failed = false;
};

// What a batch of changed paths asks of the window.
struct ChangeOutcome {
    bool reload = false;  // listed folders went stale: read them again now
    bool redraw = false;
};

// What a tab keeps of its tree: its roots, its open folders and the
// selected row.
struct TabCode {
    std::vector<std::string> roots;
    std::optional<std::string> selected;
    std::set<std::string> expanded;
    bool open = false;  // no editing surface: never set
};

// A path to bring into view once its row is drawn, and the frames left
// to wait for it.
struct PendingReveal {
    std::string path;
    int tries = 0;
};

// A read to start: the folder and the root whose ignore rules apply.
struct Load {
    std::string dir;
    std::string root;
    bool operator==(const Load&) const = default;
};

// Whether `path` is `root` or lies under it, compared component by component.
bool is_under(const std::string& path, const std::string& root);
// The last component of a path, or the whole path without one.
std::string leaf_name(const std::string& path);
// The folder holding `path`; none for a root of the file system.
std::optional<std::string> parent_of(const std::string& path);

// Folders first, then by the lower-cased name (full Unicode lower case),
// byte-wise, a prefix first; equal names keep their order.
void sort_listing(std::vector<TreeEntry>& entries);

class FileTreeState {
public:
    using HostId = std::uint64_t;
    using Key = std::pair<HostId, std::string>;

    // Whether a read of `dir` must start now: none is running and the
    // listing is absent or stale. Records the read as running.
    bool request_load(HostId host, const std::string& dir);
    // The reads the roots and their open folders need, each root first.
    std::vector<Load> request_loads(HostId host, const std::vector<std::string>& roots,
                                    const std::set<std::string>& expanded);

    struct Landed {
        bool changed = false;     // the listing differs: redraw
        bool read_again = false;  // invalidated while it ran
    };
    // A read came back (`ok` false: it failed, and `entries` is empty);
    // `total`: the entries the folder holds when more than were kept.
    Landed land(HostId host, const std::string& dir, bool ok, std::vector<TreeEntry> entries, std::size_t total = 0);

    // How many entries a read of the folder keeps: the bound, or all once
    // the user asked for them.
    std::size_t keep_for(HostId host, const std::string& dir) const;
    // The user asked for every entry of the folder: it is read again
    // without the bound (its kept entries stay shown meanwhile).
    void show_all(HostId host, const std::string& dir);
    // Drops the listings, and what is kept about them, of folders of the
    // machine that no tab shows (not a root, or under a closed folder);
    // returns how many entries went. Closing a folder frees its rows.
    std::size_t drop_unshown(HostId host);

    // The landed read is started once more (after `read_again`).
    void restart_load(HostId host, const std::string& dir) { loading_.insert({host, dir}); }

    std::vector<TreeRow> visible_rows(HostId host, const std::vector<std::string>& roots,
                                      const std::set<std::string>& expanded) const;

    // Marks the listing stale and a running read of it as missed; true
    // when either was there.
    bool invalidate_dir(HostId host, const std::string& dir);
    void invalidate_all();
    // Shows a file operation at once, before the machine has done it.
    // `from` is the path a renamed entry had.
    void optimistic(HostId host, const std::string& dir, TreeChange change, const TreeEntry& entry,
                    const std::optional<std::string>& from = std::nullopt);
    // Forgets the listing: it is read again when next shown.
    void rollback(HostId host, const std::string& dir);

    const std::vector<TreeEntry>* listing(HostId host, const std::string& dir) const;
    ListingPtr listing_of(HostId host, const std::string& dir) const;
    bool is_stale(HostId host, const std::string& dir) const { return stale_.contains({host, dir}); }
    bool is_loading(HostId host, const std::string& dir) const { return loading_.contains({host, dir}); }
    bool is_failed(HostId host, const std::string& dir) const { return failed_.contains({host, dir}); }
    // Whether the machine has any listing or read of a folder under `dir`.
    bool knows_under(HostId host, const std::string& dir) const;

    // Turns one machine's changed paths into stale folders: their parents
    // (hidden names left out while dotfiles are), every listing after a
    // changed ".gitignore" above a listed folder, and the repository roots
    // after a change in a ".git" folder. `tab_shown`: the Files tab is on
    // screen; `tree_shown`: it shows the tree, not search results.
    ChangeOutcome apply_changes(HostId host, const std::vector<std::string>& paths, bool tab_shown, bool tree_shown);

    // The gathered batches of one round, each machine's paths merged and
    // sorted (every machine of the round kept); the queue is emptied.
    std::map<HostId, std::vector<std::string>> drain_round();

    // A repository-root lookup came back; false when it was overtaken by a
    // change under ".git" and is not stored.
    bool land_repo_root(HostId host, const std::string& folder, std::string root);

    bool show_dotfiles = false;
    // Each tab's tree, by tab id.
    std::map<lorv_core::base::Uuid, TabCode> tabs;
    // The repository root of a folder (the folder itself outside any), and
    // the lookups under way.
    lorv_app::hosts::ByHost<std::string> repo_roots;
    std::set<Key> repo_loads;
    std::set<Key> repo_loads_missed;
    SearchState search;
    std::optional<TreeEdit> edit;
    std::optional<PendingReveal> reveal;
    // The Files tab's search input, made on first show, and the search
    // waiting for the query to settle.
    std::optional<lorv::ui::Entity<lorv::kit::TextInput>> search_input;
    lorv::ui::Subscription search_sub;
    lorv::ui::Task search_task;
    // Keys reach the tree while the focus is on its list.
    lorv::ui::FocusHandle focus = lorv::ui::FocusHandle::make();

    // The machine watch over the folders the window shows.
    std::set<std::string> watched;
    std::shared_ptr<lorv_core::host::WatchSub> watch_sub;
    std::shared_ptr<lorv_core::host::Host> watch_host;
    bool watch_opening = false;
    bool watch_setting = false;
    bool watch_again = false;
    // Batches waiting for the 200 ms gathering window, per machine.
    std::vector<std::pair<HostId, std::vector<std::string>>> batches;
    bool pump_armed = false;
    std::uint64_t reloads = 0;  // change rounds that read folders again
    // The active tab's rows as the list draws them (see row_index.hpp),
    // and the search results' scroll state.
    std::shared_ptr<RowIndex> index;
    lorv::kit::ListState search_list;

private:
    lorv_app::hosts::ByHost<ListingPtr> listings_;
    // Reads under way (one per folder at most), and those of them that may
    // have missed a change and run again once they land.
    std::set<Key> loading_;
    std::set<Key> missed_;
    std::set<Key> failed_;
    std::set<Key> stale_;
    std::set<Key> show_all_;
};

}  // namespace lorv_app::right_panel::file_tree
