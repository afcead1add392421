#include "lorv_app/window/view/action_table.hpp"

#include <array>
#include <unordered_map>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/window/view/links.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/hooks/seams.hpp"

namespace lorv_app::window::view {

namespace {

using namespace lorv::ui;
namespace a = lorv_app::actions;
using pane_tree::Axis;
using pane_tree::Dir;
using Cx = Context<RootView>;
using lorv_app::window::model::LiveCwd;

template <class A>
ActionRow row(void (*run)(RootView&, Window&, Cx&), bool passes_on = false) {
    return ActionRow{typeid(A), A::action_name, run, passes_on};
}

// Runs a `LorvApp` operation.
template <class F>
void on_state(RootView& r, Cx& cx, F&& f) {
    r.with_state(cx.app(), [&](LorvApp& s, Context<LorvApp>& scx) { f(s, scx); });
}

// Runs a hook of another part of the interface when it is installed.
template <auto Member, class... A>
void hook(RootView& r, Window& w, Cx& cx, A... args) {
    auto& h = Services::of(cx.app()).*Member;
    if (h) h(r, w, cx, args...);
}

// The docked document column's share as the float the fraction gives.
template <int N, int D>
void document_ratio(RootView& r, Window&, Cx& cx) {
    r.set_document_ratio(static_cast<float>(N) / static_cast<float>(D), cx);
}

template <std::size_t Slot>
void select_workspace(RootView& r, Window&, Cx& cx) {
    on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.select_workspace_slot(Slot, scx); });
}

// Stopping or deleting the window's own workspace asks first.
template <bool Remove>
void end_workspace(RootView& r, Window& w, Cx& cx) {
    on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) {
        if (Remove)
            s.delete_workspace(s.workspace_id, scx);
        else
            s.stop_workspace(s.workspace_id, scx);
    });
    w.refresh();
}

void step_tab(RootView& r, Cx& cx, bool forward) {
    on_state(r, cx, [&](LorvApp& s, Context<LorvApp>& scx) {
        const std::size_t n = s.tabs.size();
        if (n < 2) return;
        s.activate(forward ? (s.active + 1) % n : (s.active + n - 1) % n, scx);
    });
}

// The active tab one place along, staying active; nothing at either end.
template <bool Forward>
void move_tab(RootView& r, Window&, Cx& cx) {
    on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) {
        const std::size_t n = s.tabs.size();
        if (s.active >= n || (Forward ? s.active + 1 >= n : s.active == 0)) return;
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        std::swap(order[s.active], order[Forward ? s.active + 1 : s.active - 1]);
        s.reorder_tabs(order, scx);
    });
}

template <std::size_t K>
void activate_tab(RootView& r, Window&, Cx& cx) {
    std::vector<std::size_t> order;
    if (auto& f = Services::of(cx.app()).visual_tab_order)
        order = f(r, cx.app());
    else
        for (std::size_t i = 0; i < r.app_state(cx.app()).tabs.size(); ++i) order.push_back(i);
    if (order.size() < K) return;
    on_state(r, cx, [&](LorvApp& s, Context<LorvApp>& scx) { s.activate(order[K - 1], scx); });
}

template <Dir D>
void focus_dir(RootView& r, Window&, Cx& cx) {
    on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.focus_pane_dir(D, scx); });
}

template <Dir D>
void resize_dir(RootView& r, Window&, Cx& cx) {
    on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.resize_pane(D, scx); });
}

template <ScmAction A>
void scm(RootView& r, Window& w, Cx& cx) {
    hook<&Services::run_scm_action>(r, w, cx, A);
}

template <SettingsPage P>
void settings_page(RootView& r, Window& w, Cx& cx) {
    hook<&Services::open_settings_section>(r, w, cx, P);
}

template <RightPanelTab T>
void panel_tab(RootView& r, Window& w, Cx& cx) {
    r.show_right_panel_tab(T, w, cx);
}

template <bool Forward>
void region(RootView& r, Window& w, Cx& cx) {
    r.cycle_region(Forward, w, cx);
}

void fork(RootView& r, Window& w, Cx& cx, std::optional<ForkPlacement> placement) {
    hook<&Services::fork_active_pane_session>(r, w, cx, placement);
}

void font_step(RootView& r, Window& w, Cx& cx, float delta) {
    hook<&Services::set_font_size>(r, w, cx, r.app_state(cx.app()).font_size + delta);
}

void nothing(RootView&, Window&, Cx&) {}

const std::array kRows{
    row<a::NewTab>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.new_tab_with_shell(std::nullopt, scx); });
    }),
    row<a::SelectWorkspace1>(select_workspace<0>),
    row<a::SelectWorkspace2>(select_workspace<1>),
    row<a::SelectWorkspace3>(select_workspace<2>),
    row<a::SelectWorkspace4>(select_workspace<3>),
    row<a::SelectWorkspace5>(select_workspace<4>),
    row<a::SelectWorkspace6>(select_workspace<5>),
    row<a::SelectWorkspace7>(select_workspace<6>),
    row<a::SelectWorkspace8>(select_workspace<7>),
    row<a::SelectWorkspace9>(select_workspace<8>),
    row<a::RenameWorkspace>([](RootView& r, Window& w, Cx& cx) { r.start_workspace_rename(w, cx); }),
    row<a::ToggleSwitcher>(hook<&Services::toggle_switcher>),
    row<a::StopWorkspace>(end_workspace<false>),
    row<a::DeleteWorkspace>(end_workspace<true>),
    row<a::NewWorkspace>(hook<&Services::open_workspace_form>),
    // In the focused pane's folder, as a new tab opens.
    row<a::NewWindow>([](RootView& r, Window&, Cx& cx) {
        App& app = cx.app();
        std::optional<LiveCwd> live = r.app_state(app).focused_live_cwd(app);
        auto open = [](App& a, std::optional<std::string> dir) {
            lorv_app::hooks::Seams::of(a).windows.new_window(a, dir ? std::optional<std::filesystem::path>(*dir) : std::nullopt);
        };
        if (!live || !live->ask) return open(app, live ? live->reported : std::nullopt);
        // The foreground job's folder is the server's to tell, off this thread.
        app.spawn_background<std::optional<std::string>>([l = *live] { return l.resolve(); },
                                                         [open](std::optional<std::string> dir, App& a) { open(a, std::move(dir)); })
            .detach();
    }),
    row<a::CloseWindow>([](RootView& r, Window& w, Cx& cx) {
        if (auto& h = Services::of(cx.app()).prepare_window_close)
            h(r, w, cx);
        else
            on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.save_session(scx); });
        w.remove_window();
    }),
    row<a::CloseActiveTab>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.close_pane_inner(false, scx); });
    }),
    row<a::SplitRight>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.split_into(Axis::Horizontal, std::nullopt, scx); });
    }),
    row<a::SplitDown>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.split_into(Axis::Vertical, std::nullopt, scx); });
    }),
    row<a::FocusNextPane>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.cycle_pane(true, scx); });
    }),
    row<a::FocusPrevPane>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.cycle_pane(false, scx); });
    }),
    row<a::FocusPaneLeft>(focus_dir<Dir::Left>),
    row<a::FocusPaneRight>(focus_dir<Dir::Right>),
    row<a::FocusPaneUp>(focus_dir<Dir::Up>),
    row<a::FocusPaneDown>(focus_dir<Dir::Down>),
    row<a::ResizePaneLeft>(resize_dir<Dir::Left>),
    row<a::ResizePaneRight>(resize_dir<Dir::Right>),
    row<a::ResizePaneUp>(resize_dir<Dir::Up>),
    row<a::ResizePaneDown>(resize_dir<Dir::Down>),
    row<a::SwapPaneNext>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.swap_pane(true, scx); });
    }),
    row<a::SwapPanePrev>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.swap_pane(false, scx); });
    }),
    row<a::NextTab>([](RootView& r, Window&, Cx& cx) { step_tab(r, cx, true); }),
    row<a::PrevTab>([](RootView& r, Window&, Cx& cx) { step_tab(r, cx, false); }),
    row<a::MoveTabLeft>(move_tab<false>),
    row<a::MoveTabRight>(move_tab<true>),
    row<a::ActivateTab1>(activate_tab<1>),
    row<a::ActivateTab2>(activate_tab<2>),
    row<a::ActivateTab3>(activate_tab<3>),
    row<a::ActivateTab4>(activate_tab<4>),
    row<a::ActivateTab5>(activate_tab<5>),
    row<a::ActivateTab6>(activate_tab<6>),
    row<a::ActivateTab7>(activate_tab<7>),
    row<a::ActivateTab8>(activate_tab<8>),
    row<a::ActivateTab9>(activate_tab<9>),
    row<a::IncreaseFontSize>([](RootView& r, Window& w, Cx& cx) { font_step(r, w, cx, 1.f); }),
    row<a::DecreaseFontSize>([](RootView& r, Window& w, Cx& cx) { font_step(r, w, cx, -1.f); }),
    row<a::ResetFontSize>([](RootView& r, Window& w, Cx& cx) { hook<&Services::set_font_size>(r, w, cx, kDefaultFontSize); }),
    row<a::TogglePalette>([](RootView& r, Window&, Cx& cx) {
        if (r.palette_open)
            r.close_palette(cx);
        else
            r.open_palette(cx);
    }),
    row<a::ReopenClosedTab>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.reopen_closed_tab(scx); });
    }),
    row<a::ToggleMaximizePane>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.toggle_maximize(scx); });
    }),
    row<a::ToggleBroadcastInput>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.toggle_broadcast_input(scx); });
    }),
    row<a::ToggleBroadcastPane>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.toggle_broadcast_pane(scx); });
    }),
    row<a::ToggleFullscreen>([](RootView&, Window& w, Cx&) {
        w.toggle_fullscreen();
        w.refresh();
    }),
    row<a::ToggleTabSidebar>([](RootView& r, Window&, Cx& cx) { r.toggle_tab_sidebar(cx); }),
    row<a::ToggleLeftPanel>([](RootView& r, Window&, Cx& cx) { r.toggle_left_panel(cx); }),
    row<a::SearchTabs>([](RootView& r, Window& w, Cx& cx) { r.search_tabs(w, cx); }),
    row<a::ToggleRightPanel>([](RootView& r, Window&, Cx& cx) { r.toggle_right_panel(cx); }),
    row<a::ShowRightPanelInfo>(panel_tab<RightPanelTab::Info>),
    row<a::ShowRightPanelChanges>(panel_tab<RightPanelTab::Changes>),
    row<a::ShowRightPanelFiles>(panel_tab<RightPanelTab::Files>),
    row<a::FocusNextRegion>(region<true>),
    row<a::FocusPrevRegion>(region<false>),
    row<a::ShowMoreMenu>([](RootView& r, Window& w, Cx& cx) {
        r.more_menu_pending = true;
        cx.notify();
        w.refresh();
    }),
    row<a::ScmToggleGraph>([](RootView& r, Window&, Cx& cx) { r.toggle_scm_graph(cx); }),
    row<a::ToggleDiffViewMode>(hook<&Services::toggle_diff_view_mode>),
    row<a::ToggleDiffWrap>(hook<&Services::toggle_diff_wrap>),
    row<a::ShowAllDiffLines>(hook<&Services::show_all_diff_lines>),
    row<a::ToggleDocumentFill>([](RootView& r, Window&, Cx& cx) { r.toggle_document_fill(cx); }),
    row<a::DocumentWidthThird>(document_ratio<1, 3>),
    row<a::DocumentWidthHalf>(document_ratio<1, 2>),
    row<a::DocumentWidthTwoThirds>(document_ratio<2, 3>),
    row<a::ScmCommit>(scm<ScmAction::Commit>),
    row<a::ScmCommitAmend>(scm<ScmAction::CommitAmend>),
    row<a::ScmStageAll>(scm<ScmAction::StageAll>),
    row<a::ScmUnstageAll>(scm<ScmAction::UnstageAll>),
    row<a::ScmDiscardAll>(scm<ScmAction::DiscardAll>),
    row<a::ScmRefresh>(scm<ScmAction::Refresh>),
    row<a::ScmSync>(scm<ScmAction::Sync>),
    row<a::ScmPush>(scm<ScmAction::Push>),
    row<a::ScmPull>(scm<ScmAction::Pull>),
    row<a::ScmFetch>(scm<ScmAction::Fetch>),
    row<a::ScmCheckoutBranch>(scm<ScmAction::CheckoutBranch>),
    row<a::ScmCreateBranch>(scm<ScmAction::CreateBranch>),
    row<a::OpenSettings>(hook<&Services::toggle_settings>),
    // The server restart asks first; it comes back attached to its shells.
    row<a::RestartDaemon>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.restart_daemon(scx); });
    }),
    row<a::ToggleSftp>([](RootView& r, Window&, Cx& cx) { r.toggle_sftp(cx); }),
    row<a::ShowSshForwards>([](RootView& r, Window&, Cx& cx) { r.show_ssh_forwards(cx); }),
    row<a::ToggleCodePanel>(nothing),
    // Saving belongs to the editor; the window lets it pass.
    row<a::EditorSave>(nothing, true),
    row<a::Quit>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.quit_stop_sessions(scx); });
    }),
    row<a::OpenSshProfiles>(settings_page<SettingsPage::Ssh>),
    row<a::RestartSshSession>([](RootView& r, Window&, Cx& cx) {
        r.reconnect_active_tab(cx);
    }),
    row<a::RenameTab>([](RootView& r, Window& w, Cx& cx) { r.start_rename(r.app_state(cx.app()).active, w, cx); }),
    row<a::NewWorktreeTab>(hook<&Services::open_worktree_prompt>),
    row<a::CloseOtherTabs>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.close_other_tabs(s.active, scx); });
    }),
    row<a::CloseTabsToTheRight>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.close_tabs_right_of(s.active, scx); });
    }),
    row<a::CopyWorkingDirectory>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.copy_active_cwd(scx); });
    }),
    row<a::CopyTab>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.copy_tab(s.active, scx); });
    }),
    row<a::MarkTabUnread>([](RootView& r, Window&, Cx& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { s.mark_tab_unread(s.active, scx); });
    }),
    row<a::ForkAgentSession>([](RootView& r, Window& w, Cx& cx) { fork(r, w, cx, std::nullopt); }),
    row<a::ForkAgentSessionRight>([](RootView& r, Window& w, Cx& cx) { fork(r, w, cx, ForkPlacement::Right); }),
    row<a::ForkAgentSessionLeft>([](RootView& r, Window& w, Cx& cx) { fork(r, w, cx, ForkPlacement::Left); }),
    row<a::ForkAgentSessionDown>([](RootView& r, Window& w, Cx& cx) { fork(r, w, cx, ForkPlacement::Down); }),
    row<a::ForkAgentSessionUp>([](RootView& r, Window& w, Cx& cx) { fork(r, w, cx, ForkPlacement::Up); }),
    row<a::CopyAgentSessionId>(hook<&Services::copy_agent_session_id>),
    row<a::ShowKeyboardShortcuts>(settings_page<SettingsPage::Keybindings>),
    row<a::About>(settings_page<SettingsPage::About>),
    row<a::CheckForUpdates>(hook<&Services::check_for_updates_now>),
    row<a::InstallRemoteServer>(hook<&Services::install_remote_server>),
    row<a::UpdateRemoteServer>(hook<&Services::update_remote_server>),
    row<a::OpenMachineSshTab>(hook<&Services::open_machine_ssh_tab>),
    row<a::SaveMachinePassword>(hook<&Services::save_machine_password>),
    row<a::RenameMachine>(hook<&Services::rename_machine>),
    // This desktop hides no application: every window of it is minimised.
    row<a::HideApp>([](RootView&, Window&, Cx& cx) {
        for (const auto id : cx.app().window_ids())
            if (Window* w = cx.app().window(id)) w->minimize();
    }),
    row<a::HideOthers>([](RootView&, Window&, Cx& cx) { cx.app().platform().hide_other_applications(); }),
    row<a::ShowAll>([](RootView&, Window&, Cx& cx) { cx.app().platform().show_all_applications(); }),
    row<a::MinimizeWindow>([](RootView&, Window& w, Cx&) { w.minimize(); }),
    row<a::ZoomWindow>([](RootView&, Window& w, Cx&) { w.zoom(); }),
    row<a::OpenDocumentation>([](RootView&, Window&, Cx& cx) { open_build_link(cx.app(), BuildLink::Documentation); }),
    row<a::OpenCommunityChat>([](RootView&, Window&, Cx& cx) { open_build_link(cx.app(), BuildLink::CommunityChat); }),
    row<a::ReportIssue>([](RootView&, Window&, Cx& cx) { open_build_link(cx.app(), BuildLink::ReportIssue); }),
};

}  // namespace

std::span<const ActionRow> action_rows() { return kRows; }

void bind_actions(Div& root, WeakEntity<RootView> view) {
    static const auto by_kind = [] {
        std::unordered_map<std::type_index, const ActionRow*> m;
        for (const ActionRow& r : kRows) m.emplace(r.kind, &r);
        return m;
    }();
    // Each frame: one listener for the whole table; an action not in it
    // goes on to the application.
    root.on_every_action([view](const Action& action, Window& w, App& app) {
        const auto it = by_kind.find(action.type());
        if (it == by_kind.end()) {
            app.propagate();
            return;
        }
        const ActionRow& row = *it->second;
        view.update(app, [&](RootView& rv, Context<RootView>& cx) { row.run(rv, w, cx); });
        if (row.passes_on) app.propagate();
    });
}

}  // namespace lorv_app::window::view
