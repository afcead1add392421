#pragma once
// The Source Control tab of the right panel: which repository it shows
// and in which state, its rows from the branch row down to the History
// section, and what its controls do. Built anew every frame from the
// window's state (`state.hpp`); every write goes through `scm_op_then`.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lorv_app/scm/git_ops.hpp"
#include "lorv_app/scm/tab/look.hpp"
#include "lorv_app/scm/tab/state.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_core/git/diff.hpp"

namespace lorv_app::scm::tab {

using lorv::ui::AnyElement;
using lorv::ui::App;
using lorv::ui::Window;
using lorv_app::window::view::RootView;
using RootCx = lorv::ui::Context<RootView>;
using WeakRoot = lorv::ui::WeakEntity<RootView>;
namespace gd = lorv_core::git::diff;

// What the tab reaches of the diff overlay (a sibling), handed over at start-up.
struct DiffShown {
    HostId host;
    std::string repo;
    gd::DiffSource source;
    std::optional<std::string> focus;
};
struct DiffLink {
    std::function<void(LorvApp&, HostId, std::string repo, gd::DiffSource, std::optional<std::string> focus,
                       Context<LorvApp>&)>
        open;
    std::function<std::optional<DiffShown>(const LorvApp&)> shown;
};
void set_diff_link(App& app, DiffLink link);
void open_diff(const WeakRoot& root, App& app, const RepoKey& repo, gd::DiffSource source, std::optional<std::string> file);
// What the active tab's overlay shows, read once a frame.
std::optional<DiffShown> diff_shown(RootView& root, App& app);
// Whether that overlay shows this repository, source and file.
bool diff_shows(const std::optional<DiffShown>& shown, const RepoKey& repo, const gd::DiffSource& source,
                const std::string& file);

// The states of the tab.
enum class TabMode : std::uint8_t { NoWorkingDirectory,
                                    NotRepository,
                                    RootLookup,
                                    NoSnapshot,
                                    Shown };

// Where a pane directory's repository stands: known, known to be none
// (for 10 s), or to be looked up.
enum class RootAnswer : std::uint8_t { Known,
                                       NotRepository,
                                       LookUp };
inline constexpr auto kRootRecheck = std::chrono::seconds(10);
inline constexpr auto kRefreshKick = std::chrono::seconds(2);
RootAnswer root_answer(const ScmPanelState& s, HostId host, const Path& dir, Instant now);
// Every repository the window's panes resolved to, sorted by root.
std::vector<RepoKey> scm_repo_choices(const ScmPanelState& s);

// The tab's content for the window's right panel.
AnyElement render_panel_scm(RootView& root, Window& window, RootCx& cx);
// The repository the tab showed at its last frame (the pick of the branch
// menu, or the focused pane's).
std::optional<RepoKey> shown_repository(App& app, lorv::ui::WindowId window);
// The message the commit box holds for the repository.
std::string scm_message(App& app, lorv::ui::WindowId window, const RepoKey& repo);

// The two branch prompts: opening one closes the other.
void scm_begin_create_branch(RootView& root, Window& window, RootCx& cx);
void scm_begin_checkout(RootView& root, Window& window, RootCx& cx);

// Runs an operation on the window's state, through scm_op_then.
void run_op(const WeakRoot& root, App& app, const RepoKey& repo, gops::GitOp op, FollowUp then = ThenNone{});
void run_action(const WeakRoot& root, App& app, lorv_app::window::view::ScmAction action);
void copy_text(App& app, std::string text);

// The rows of the tab, each in its file.
struct Shown {
    RepoKey repo;
    std::shared_ptr<const WorkingTreeStatus> status;
    Look look;
    WeakRoot root;
    std::optional<DiffShown> overlay;
};
AnyElement scm_groups(ScmPanelState& s, const Shown& shown, Window& window, App& app);
// The diff a row of the group opens.
gd::DiffSource source_of(ScmGroup g);
AnyElement branch_row(ScmPanelState& s, const Shown& shown, RootView& root, Window& window, RootCx& cx);
std::optional<AnyElement> branch_prompt_row(ScmPanelState& s);
void keep_branches_fresh(ScmPanelState& s, const RepoKey& repo, RootCx& cx);
std::optional<AnyElement> render_graph_section(ScmPanelState& s, const Shown& shown, RootView& root, Window& window,
                                               RootCx& cx);
std::optional<AnyElement> render_commit_detail(ScmPanelState& s, const Shown& shown, RootView& root, RootCx& cx);
void open_commit_detail(ScmPanelState& s, const RepoKey& repo, std::string hash,
                        std::optional<glog::Commit> commit);

}  // namespace lorv_app::scm::tab
