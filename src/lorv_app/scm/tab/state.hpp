#pragma once
// What one window's Source Control tab keeps between frames: the shown
// repository and its lookups, the commit message per repository, the
// folded groups, the branch lists and prompts, the History section and
// the open commit detail. Held per window in a global of the application;
// interface thread only. The tab's content itself is built anew each frame.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lorv_app/scm/scm_data.hpp"
#include "lorv_core/git/commit_log.hpp"
#include "lorv_core/git/read.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::scm::tab {

namespace glog = lorv_core::git::log;

enum class ScmGroup : std::uint8_t { Merge,
                                     Staged,
                                     Changes,
                                     Untracked };
inline constexpr ScmGroup kGroups[] = {ScmGroup::Merge, ScmGroup::Staged, ScmGroup::Changes, ScmGroup::Untracked};

// One lookup of a pane directory's repository: when, and the root (none:
// the directory was outside any repository then).
struct RootLookup {
    Instant checked;
    std::optional<Path> root;
};

using SharedPage = std::shared_ptr<const glog::CommitPage>;

struct GraphKey {
    RepoKey repo;
    std::uint64_t generation = 0;
    glog::GraphScope scope;
    bool operator==(const GraphKey&) const = default;
};

// The commit indices of a page that pass a filter, for one page and needle.
// The page is held, not only named: while the list is kept its page cannot
// be freed, so a page read later can never sit at the same address and be
// taken for it.
struct VisibleRows {
    std::optional<std::string> needle;
    SharedPage page;
    std::shared_ptr<const std::vector<std::size_t>> indices;
};

struct GraphState {
    SharedPage page;
    std::optional<GraphKey> loaded_key;
    std::optional<GraphKey> failed_key;
    // The limit the page on screen was asked with.
    std::uint32_t page_limit = 0;
    std::optional<lorv::ui::Entity<lorv::kit::TextInput>> filter_input;
    lorv::ui::Subscription filter_subscription;
    std::optional<VisibleRows> visible_rows;
    std::optional<std::pair<lorv::ui::Entity<lorv::kit::TextInput>, std::string>> naming;
    lorv::ui::Subscription naming_subscription;
    glog::GraphScope scope;
    std::optional<std::string> selected;
    lorv::ui::ScrollHandle scroll;
    std::shared_ptr<float> height = std::make_shared<float>(0.f);
    std::shared_ptr<bool> resizing = std::make_shared<bool>(false);
    std::shared_ptr<lorv::ui::Bounds> bounds = std::make_shared<lorv::ui::Bounds>();
    std::uint32_t limit = 0;
    bool loading = false;
    // When the load in flight started, to give up on one that never lands.
    std::optional<Instant> loading_since;
};

struct CommitDetailView {
    RepoKey repo;
    std::string hash;
    std::shared_ptr<const glog::Commit> commit;
    std::shared_ptr<const std::vector<glog::CommitFile>> files;
    bool loading = false;
    bool loaded = false;
    bool files_failed = false;
    bool body_expanded = false;
};

struct BranchList {
    std::uint64_t generation = 0;
    std::vector<std::string> names;
};

// Turns true when the window's tab state is dropped (the window closed):
// the git reads started for the tab run under it and end then.
class EndsWithWindow {
public:
    EndsWithWindow() = default;
    EndsWithWindow(const EndsWithWindow&) = delete;
    EndsWithWindow& operator=(const EndsWithWindow&) = delete;
    ~EndsWithWindow() { flag_->store(true); }
    std::shared_ptr<const std::atomic<bool>> flag() const { return flag_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

struct ScmPanelState {
    EndsWithWindow reads_end;
    lorv::ui::Subscription status_subscription;
    bool status_subscribed = false;
    std::optional<RepoKey> selected_repo;
    std::optional<std::size_t> selected_repo_tab;
    std::map<std::pair<std::uint64_t, Path>, RootLookup> repo_roots;
    std::set<std::pair<std::uint64_t, Path>> root_probes;
    std::optional<RepoKey> pane_repo;
    std::map<RepoKey, Instant> refresh_kicks;
    struct Watched {
        RepoKey repo;
        const void* snapshot = nullptr;
    };
    std::optional<Watched> watched;
    std::optional<lorv::ui::Entity<lorv::kit::TextInput>> message_input;
    std::optional<RepoKey> message_repo;
    std::map<RepoKey, std::string> saved_messages;
    std::optional<lorv::ui::Entity<lorv::kit::TextInput>> new_branch_input;
    std::optional<lorv::ui::Entity<lorv::kit::TextInput>> checkout_input;
    lorv::ui::Subscription message_subscription;
    lorv::ui::Subscription prompt_subscription;
    std::map<RepoKey, BranchList> branch_lists;
    std::set<RepoKey> branch_loads;
    std::set<ScmGroup> group_overrides;
    std::set<ScmGroup> collapsed_groups;
    // The keys' place in the changed files: the header or row Tab lands
    // on and the arrows move from (by `item_key`), the focus of each item
    // drawn, the list's own (where the focus goes when its item scrolls
    // out of the drawn rows), and the menu the Menu key opens on a row.
    std::optional<std::string> current_item;
    std::map<std::string, lorv::ui::FocusHandle> item_focus;
    lorv::ui::FocusHandle list_focus = lorv::ui::FocusHandle::make();
    std::optional<lorv::ui::Entity<lorv::kit::MenuState>> item_menu;
    std::optional<CommitDetailView> detail;
    lorv::ui::ScrollHandle body_scroll;
    GraphState graph;
};

ScmPanelState& panel_state(lorv::ui::App& app, lorv::ui::WindowId window);
// The limits of a git read started for the window's tab: the read deadline,
// and the end of the window.
lorv_core::host::ReadLimits tab_reads(const ScmPanelState& s);
void drop_panel_state(lorv::ui::App& app, lorv::ui::WindowId window);

}  // namespace lorv_app::scm::tab
