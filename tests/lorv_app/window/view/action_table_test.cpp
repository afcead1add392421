// The window's action binding table: which actions the root view answers,
// that each of them stops at the window (or, for the editor's save, goes
// on), and what the tab rows do, reached from key bindings and dispatches.

#include <set>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/actions/overrides.hpp"
#include "lorv_app/window/view/action_table.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "root_fixture.hpp"

namespace {

using namespace root_testing;
using lorv_app::workspaces::WorkspaceStore;
namespace a = lorv_app::actions;

// Actions that deeper elements answer (the terminal pane, the switcher).
const std::set<std::string_view> kAnsweredElsewhere = {
    "lorv::SendTab",
    "lorv::SendBackTab",
    "lorv::OpenLinkUnderPointer",
    "lorv::RevealLinkUnderPointer",
    "lorv::CopyLinkPathUnderPointer",
    "lorv::SwitcherAcross",
    "lorv::SwitcherAcrossBack",
};

TEST(ActionTable, BindsEveryApplicationActionButThoseOfDeeperElementsOnce) {
    std::set<std::string_view> bound;
    for (const auto& row : rv::action_rows()) {
        EXPECT_TRUE(bound.insert(row.name).second) << row.name << " is bound twice";
        EXPECT_EQ(kAnsweredElsewhere.count(row.name), 0u) << row.name;
    }
    for (const auto& record : a::application_actions())
        EXPECT_TRUE(bound.count(record.registered_name) || kAnsweredElsewhere.count(record.registered_name))
            << record.registered_name << " reaches no listener of the window";
    EXPECT_EQ(bound.size(), a::application_actions().size() - kAnsweredElsewhere.size());
}

class ActionDispatchTest : public RootServerTest {
protected:
    std::vector<std::string> calls;
    int global_reached = 0;
    std::optional<std::filesystem::path> new_window_dir;

    void SetUp() override {
        RootServerTest::SetUp();
        auto& s = rv::Services::of(app);
        auto note = [this](std::string name) {
            return [this, name](rv::RootView&, Window&, Context<rv::RootView>&, auto&&...) { calls.push_back(name); };
        };
        s.toggle_switcher = note("switcher");
        s.open_workspace_form = note("workspace-form");
        s.toggle_settings = note("settings");
        s.open_settings_section = [this](rv::RootView&, Window&, Context<rv::RootView>&, rv::SettingsPage p) {
            calls.push_back("page-" + std::to_string(static_cast<int>(p)));
        };
        s.run_scm_action = [this](rv::RootView&, Window&, Context<rv::RootView>&, rv::ScmAction act) {
            calls.push_back("scm-" + std::to_string(static_cast<int>(act)));
        };
        s.set_font_size = [this](rv::RootView&, Window&, Context<rv::RootView>&, float size) {
            calls.push_back("font-" + std::to_string(static_cast<int>(size)));
        };
        s.fork_active_pane_session = [this](rv::RootView&, Window&, Context<rv::RootView>&,
                                            std::optional<rv::ForkPlacement> p) {
            calls.push_back("fork-" + (p ? std::to_string(static_cast<int>(*p)) : std::string("tab")));
        };
        lorv_app::hooks::Seams::of(app).windows.new_window = [this](App&, const std::optional<std::filesystem::path>& dir) {
            calls.push_back("new-window");
            new_window_dir = dir;
        };
        app.on_action<a::EditorSave>([this](const a::EditorSave&, App&) { ++global_reached; });
        app.on_action<a::Quit>([this](const a::Quit&, App&) { ++global_reached; });
        app.on_action<a::NewWindow>([this](const a::NewWindow&, App&) { ++global_reached; });
        app.on_action<a::RestartDaemon>([this](const a::RestartDaemon&, App&) { ++global_reached; });
        app.on_action<a::NewWorktreeTab>([this](const a::NewWorktreeTab&, App&) { ++global_reached; });
        app.on_action<a::ToggleCodePanel>([this](const a::ToggleCodePanel&, App&) { ++global_reached; });
    }
};

TEST_F(ActionDispatchTest, EveryRowStopsItsActionAtTheWindowExceptTheEditorsSave) {
    for (const auto& row : rv::action_rows()) {
        // Closing would end the window and quitting asks on a prompt.
        if (row.name == a::CloseWindow::action_name) continue;
        SCOPED_TRACE(std::string(row.name));
        auto action = lorv::ui::ActionRegistry::global().build(row.name);
        ASSERT_TRUE(action);
        const int before = global_reached;
        EXPECT_TRUE(dispatch(*action));
        // Stopped at the window, or gone on to the application's listener.
        EXPECT_EQ(global_reached - before, row.passes_on ? 1 : 0);
        // The "…" menu it opened has the keyboard until Escape gives it back.
        if (row.name == a::ShowMoreMenu::action_name) key("escape");
    }
    // Only the editor's save goes on.
    for (const auto& row : rv::action_rows()) EXPECT_EQ(row.passes_on, row.name == a::EditorSave::action_name) << row.name;
}

TEST_F(ActionDispatchTest, RowsCallTheirOperationWithTheirArguments) {
    const std::pair<std::unique_ptr<Action>, std::string> cases[] = {
        {std::make_unique<a::ToggleSwitcher>(), "switcher"},
        {std::make_unique<a::NewWorkspace>(), "workspace-form"},
        {std::make_unique<a::NewWindow>(), "new-window"},
        {std::make_unique<a::OpenSettings>(), "settings"},
        {std::make_unique<a::OpenSshProfiles>(), "page-3"},
        {std::make_unique<a::ShowKeyboardShortcuts>(), "page-7"},
        {std::make_unique<a::About>(), "page-8"},
        {std::make_unique<a::ScmCommit>(), "scm-0"},
        {std::make_unique<a::ScmCreateBranch>(), "scm-13"},
        {std::make_unique<a::IncreaseFontSize>(), "font-15"},
        {std::make_unique<a::DecreaseFontSize>(), "font-13"},
        {std::make_unique<a::ResetFontSize>(), "font-18"},
        {std::make_unique<a::ForkAgentSession>(), "fork-tab"},
        {std::make_unique<a::ForkAgentSessionUp>(), "fork-3"},
    };
    for (const auto& [action, expected] : cases) {
        SCOPED_TRACE(expected);
        calls.clear();
        dispatch(*action);
        EXPECT_EQ(calls, std::vector<std::string>{expected});
    }
}

// A new window starts where the focused pane's program works, as a new tab does.
TEST_F(ActionDispatchTest, ANewWindowStartsInTheFocusedPanesFolder) {
    lorv_testing::TempDir work;
    on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(work.path().string(), sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    calls.clear();
    dispatch(a::NewWindow{});
    ASSERT_TRUE(until([&] { return !calls.empty(); }));
    ASSERT_TRUE(new_window_dir);
    EXPECT_EQ(std::filesystem::canonical(*new_window_dir), std::filesystem::canonical(work.path()));
}

TEST_F(ActionDispatchTest, AKeyBindingReachesItsRow) {
    app.bind_keys({*KeyBinding::make("ctrl-shift-p", "lorv::ToggleSwitcher"),
                   *KeyBinding::make("ctrl-alt-n", "lorv::NewWorkspace")});
    key("ctrl-shift-p");
    key("ctrl-alt-n");
    EXPECT_EQ(calls, (std::vector<std::string>{"switcher", "workspace-form"}));
}

TEST_F(ActionDispatchTest, WindowRowsActOnThePlatformWindow) {
    dispatch(a::ToggleFullscreen{});
    EXPECT_TRUE(tw().is_fullscreen());
    dispatch(a::ToggleFullscreen{});
    EXPECT_FALSE(tw().is_fullscreen());
    dispatch(a::ZoomWindow{});
    EXPECT_TRUE(tw().is_maximized());
    dispatch(a::MinimizeWindow{});
    EXPECT_TRUE(tw().is_minimized());
    // Full screen is the platform's: nothing was written.
    EXPECT_FALSE(std::filesystem::exists(server.path() / "config.json"));
}

TEST_F(ActionDispatchTest, HidingTheApplicationMinimisesItsWindows) {
    dispatch(a::HideApp{});
    EXPECT_TRUE(tw().is_minimized());
}

TEST_F(ActionDispatchTest, TogglePaletteOpensNothingYet) {
    EXPECT_TRUE(dispatch(a::TogglePalette{}));
    EXPECT_FALSE(view().palette_open);
}

TEST_F(ActionDispatchTest, CloseWindowSavesAndClosesIt) {
    int saved = 0;
    auto sub = app.subscribe<w::SessionSaved, w::LorvApp>(state, [&](const Entity<w::LorvApp>&, const w::SessionSaved&, App&) { ++saved; });
    dispatch(a::CloseWindow{});
    EXPECT_EQ(app.window(window_id), nullptr);
    EXPECT_EQ(saved, 1);
}

// The workspace keys reach the window's workspace operations: a slot
// shows the workspace it names, stop and delete ask about the window's own.
class WorkspaceKeyTest : public RootServerTest {
protected:
    void SetUp() override {
        RootServerTest::SetUp();
        app.bind_keys({*KeyBinding::make("ctrl-alt-1", "lorv::SelectWorkspace1"),
                       *KeyBinding::make("ctrl-alt-2", "lorv::SelectWorkspace2"),
                       *KeyBinding::make("ctrl-alt-9", "lorv::SelectWorkspace9"),
                       *KeyBinding::make("ctrl-alt-s", "lorv::StopWorkspace"),
                       *KeyBinding::make("ctrl-alt-d", "lorv::DeleteWorkspace")});
    }
    bool in_store(const w::WorkspaceId& ws) {
        for (const auto& v : WorkspaceStore::try_store(app)->views)
            if (v.id == ws) return true;
        return false;
    }
};

TEST_F(WorkspaceKeyTest, ASlotKeyShowsTheWorkspaceItNamesAndAnEmptySlotDoesNothing) {
    const w::WorkspaceId first = st().workspace_id;
    // Another workspace, closed: the open one is slot 1, the closed one slot 2.
    const w::WorkspaceId other = WorkspaceStore::claim(app, std::nullopt);
    WorkspaceStore::close_window(app, other);

    key("ctrl-alt-1");
    EXPECT_EQ(st().workspace_id, first);
    key("ctrl-alt-9");
    EXPECT_EQ(st().workspace_id, first);
    key("ctrl-alt-2");
    EXPECT_EQ(st().workspace_id, other);
}

TEST_F(WorkspaceKeyTest, StopAndDeleteKeysAskAboutTheWindowsWorkspace) {
    // A workspace with no running shell is stopped without a question.
    open_tabs(1);
    const w::WorkspaceId ws = st().workspace_id;
    key("ctrl-alt-s");
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 1; }));
    EXPECT_EQ(platform.prompts()[0].message, "Stop Workspace \"this workspace\"?");
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Cancel", "Stop"}));
    ASSERT_TRUE(platform.answer_prompt(0));
    EXPECT_EQ(st().workspace_id, ws);

    // This window has no control link to its server, so a delete would
    // leave the workspace there: it is refused without a question.
    key("ctrl-alt-d");
    frame();
    EXPECT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(st().workspace_id, ws);
    EXPECT_TRUE(in_store(ws));
}

class TabActionTest : public RootServerTest {};

TEST_F(TabActionTest, NextAndPreviousStepInListOrderAndWrap) {
    open_tabs(1);
    dispatch(a::NextTab{});
    dispatch(a::PrevTab{});
    EXPECT_EQ(st().active, 0u);
    open_tabs(2);
    ASSERT_EQ(st().active, 2u);
    dispatch(a::NextTab{});
    EXPECT_EQ(st().active, 0u);
    dispatch(a::PrevTab{});
    EXPECT_EQ(st().active, 2u);
    dispatch(a::PrevTab{});
    EXPECT_EQ(st().active, 1u);
}

// The keys other Linux terminals step and move tabs with; none reaches the
// shell as "5~" or "6~".
TEST_F(TabActionTest, PageKeysAndCtrlTabStepAndMoveTabs) {
    // The defaults of the key table, as the application binds them.
    std::vector<KeyBinding> defaults;
    for (const auto& [name, keys] : a::effective_bindings({}))
        if (auto b = KeyBinding::make(keys, *a::registered_action(name), a::action_context(name).value_or("")))
            defaults.push_back(std::move(*b));
    app.bind_keys(std::move(defaults));
    open_tabs(3);
    ASSERT_EQ(st().active, 2u);
    key("ctrl-pagedown");
    EXPECT_EQ(st().active, 0u);
    key("ctrl-pageup");
    EXPECT_EQ(st().active, 2u);
    key("ctrl-tab");
    EXPECT_EQ(st().active, 0u);
    key("ctrl-shift-tab");
    EXPECT_EQ(st().active, 2u);
    // Moving carries the active tab along and stops at either end.
    const auto moved = st().tabs[2].pane.terminals().front().id();
    key("ctrl-shift-pageup");
    EXPECT_EQ(st().active, 1u);
    EXPECT_EQ(st().tabs[1].pane.terminals().front().id(), moved);
    key("ctrl-shift-pageup");
    key("ctrl-shift-pageup");
    EXPECT_EQ(st().active, 0u);
    EXPECT_EQ(st().tabs[0].pane.terminals().front().id(), moved);
    key("ctrl-shift-pagedown");
    EXPECT_EQ(st().tabs[1].pane.terminals().front().id(), moved);
    EXPECT_EQ(st().active, 1u);
}

TEST_F(TabActionTest, ActivateTabCountsInVisualOrder) {
    open_tabs(5);
    dispatch(a::ActivateTab2{});
    EXPECT_EQ(st().active, 1u);
    const auto active = st().active;
    dispatch(a::ActivateTab9{});
    EXPECT_EQ(st().active, active);
    // The tab bar shows the tabs in another order: the digit counts there.
    rv::Services::of(app).visual_tab_order = [](rv::RootView&, App&) { return std::vector<std::size_t>{4, 3, 2, 1, 0}; };
    dispatch(a::ActivateTab1{});
    EXPECT_EQ(st().active, 4u);
    dispatch(a::NextTab{});
    EXPECT_EQ(st().active, 0u);
}

TEST_F(TabActionTest, NewTabFromItsKeyBindingAndCopyTabsAlike) {
    app.bind_keys({*KeyBinding::make("ctrl-shift-t", "lorv::NewTab")});
    key("ctrl-shift-t");
    ASSERT_TRUE(until([&] { return st().tabs.size() == 1; }));
    ASSERT_TRUE(all_landed());
    dispatch(a::CopyTab{});
    ASSERT_TRUE(until([&] { return st().tabs.size() == 2; }));
    ASSERT_TRUE(all_landed());
    // A reconnect of a live tab duplicates it and keeps the original.
    dispatch(a::RestartSshSession{});
    ASSERT_TRUE(until([&] { return st().tabs.size() == 3; }));
    ASSERT_TRUE(all_landed());
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(st().tabs.size(), 3u);
}

TEST_F(TabActionTest, ReconnectClosesAnEndedOriginalOnceTheCloneHasLanded) {
    open_tabs(1);
    const auto original = st().tabs.at(0).id;
    // The original's session is over (as a dropped SSH connection leaves it).
    st().tabs.at(0).pane.terminals().at(0).read(app)->terminal.state->exited.store(true);
    dispatch(a::RestartSshSession{});
    ASSERT_TRUE(until([&] {
        return st().tabs.size() == 1 && st().tabs[0].id != original && st().tabs[0].pane.leaves().at(0).is_terminal();
    }));
}

TEST_F(TabActionTest, SplitAndCloseRowsWorkOnTheActivePane) {
    open_tabs(1);
    dispatch(a::SplitRight{});
    ASSERT_TRUE(until([&] { return st().tabs[0].pane.leaves().size() == 2; }));
    dispatch(a::SplitDown{});
    ASSERT_TRUE(until([&] { return st().tabs[0].pane.leaves().size() == 3; }));
    ASSERT_TRUE(all_landed());
    dispatch(a::ToggleMaximizePane{});
    EXPECT_TRUE(st().zoomed.has_value());
    dispatch(a::ToggleMaximizePane{});
    EXPECT_FALSE(st().zoomed.has_value());
}

}  // namespace
