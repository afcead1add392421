// The switcher in a window on the test platform: opened and closed by its
// action, stepped and confirmed with the keyboard, a row renamed inline,
// the create form's keys and host rows, the row and machine menus, and
// which banner a machine shows.

#include <gtest/gtest.h>

#include <filesystem>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/hosts/keychain.hpp"
#include "lorv_app/hosts/server_fit.hpp"
#include "lorv_app/launch/keymap.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/palette/search.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/switcher.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/root_fixture.hpp"
#include "testing/memory_credentials.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/ssh/host_form.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace root_testing;
namespace sw = lorv_app::switcher;
namespace srv = lorv_app::servers;
namespace machine = lorv_core::layout::machine;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WindowView;

machine::Workspace tree_ws(const w::WorkspaceId& id, std::string name, std::size_t tabs) {
    machine::Workspace ws;
    ws.id = id;
    ws.name = std::move(name);
    for (std::size_t i = 0; i < tabs; ++i) {
        machine::Tab t;
        t.name = "tab " + std::to_string(i + 1);
        t.root = machine::PaneNode::leaf(100 + i);
        ws.tabs.push_back(std::move(t));
    }
    return ws;
}

class SwitcherWindow : public RootWindowTest {
protected:
    std::vector<w::WorkspaceId> others;
    void SetUp() override {
        RootWindowTest::SetUp();
        sw::install_switcher(app, lorv_app::palette::fuzzy_score);
        lorv_app::launch::rebuild_keymap(app);
        // Two more workspaces of this computer, the newer one with three tabs.
        machine::Machine tree;
        tree.workspaces.push_back(tree_ws(st().workspace_id, "here", 0));
        auto* views = WorkspaceStore::try_store(app);
        for (auto [name, at, tabs] : {std::tuple{"older", 10u, 1u}, std::tuple{"newer", 20u, 3u}}) {
            WindowView v;
            v.last_active = at;
            views->views.push_back(v);
            others.push_back(v.id);
            tree.workspaces.push_back(tree_ws(v.id, name, tabs));
        }
        lorv_app::layout_sync::MachineMirrors::store(app, {}, tree);
        frame();
    }
    sw::Switcher* s() { return sw::switcher_of(app, window_id); }
    std::string selected_name() {
        auto l = sw::layout_of(app, window_id);
        const auto* r = l.subject_row(s()->selection);
        return r ? r->name : std::string();
    }
};

// Install… or Update Server asked for on a machine no server of this build
// is made for (from the palette, say): the reason, with OK, in place
// of the consent that would copy it.
TEST_F(SwitcherWindow, AMachineThatCouldNotRunOurServerIsToldWhyInsteadOfAskedToConsent) {
    const RemoteTarget far{RemoteTarget::Direct{"dev", "old-box", 22}};
    lorv_app::hosts::note_unfit(far.host_id(), "Linux riscv64");
    sw::confirm_install_server(app, window_id, far, "old-box");
    sw::confirm_replace_remote_server(app, window_id, far, "old-box", false);
    platform.run_until_parked();
    lorv_app::hosts::note_unfit(far.host_id(), std::nullopt);
    ASSERT_EQ(platform.prompts().size(), 2u);
    const std::string why = "old-box runs Linux riscv64; lorv's server is built for x86_64 and aarch64";
    EXPECT_EQ(platform.prompts()[0].message, "lorv's server was not installed on \"old-box\"");
    EXPECT_EQ(platform.prompts()[1].message, "lorv's server was not updated on \"old-box\"");
    for (const auto& p : platform.prompts()) {
        EXPECT_EQ(p.detail, why);
        EXPECT_EQ(p.buttons, (std::vector<std::string>{"OK"}));
    }
    EXPECT_TRUE(platform.answer_prompt(0));
    EXPECT_TRUE(platform.answer_prompt(0));
    platform.run_until_parked();
    // Known fit again, the consent is asked for.
    sw::confirm_install_server(app, window_id, far, "old-box");
    platform.run_until_parked();
    ASSERT_EQ(platform.prompts().size(), 3u);
    EXPECT_EQ(platform.prompts()[2].message, "Install lorv's server on \"old-box\"?");
    EXPECT_TRUE(platform.answer_prompt(0));
    platform.run_until_parked();
}

TEST_F(SwitcherWindow, TheActionOpensItOnThisWindowsRowAndClosesIt) {
    dispatch(lorv_app::actions::ToggleSwitcher{});
    ASSERT_NE(s(), nullptr);
    EXPECT_EQ(selected_name(), "here");
    EXPECT_TRUE(srv::WindowRemote::of(app, window_id).switcher_open);
    dispatch(lorv_app::actions::ToggleSwitcher{});
    EXPECT_EQ(s(), nullptr);
    EXPECT_FALSE(srv::WindowRemote::of(app, window_id).switcher_open);
}

TEST_F(SwitcherWindow, ArrowsWrapAndRightEntersTheTabsOnlyWhereThereAreTabs) {
    sw::open_switcher(app, window_id);
    frame();
    // Rows: here (this window), newer, older.
    key("up");
    EXPECT_EQ(selected_name(), "older");
    key("down");
    EXPECT_EQ(selected_name(), "here");
    key("right");  // "here" has no tabs: the key stays with the search field
    EXPECT_EQ(s()->column, 0);
    key("down");
    EXPECT_EQ(selected_name(), "newer");
    key("right");
    EXPECT_EQ(s()->column, 1);
    key("up");  // wraps among the three tabs
    EXPECT_EQ(s()->tab_selection, 2u);
    key("left");
    EXPECT_EQ(s()->column, 0);
    // Tab from the workspaces column moves into the tabs, one past the selection.
    s()->tab_selection = 0;
    dispatch(lorv_app::actions::SwitcherAcross{});
    EXPECT_EQ(s()->column, 1);
    EXPECT_EQ(s()->tab_selection, 1u);
    dispatch(lorv_app::actions::SwitcherAcrossBack{});
    EXPECT_EQ(s()->tab_selection, 0u);
    key("escape");
    EXPECT_EQ(s(), nullptr);
}

TEST_F(SwitcherWindow, TypingSearchesAndResetsTheSelection) {
    sw::open_switcher(app, window_id);
    frame();
    key("down");
    for (const char* c : {"o", "l", "d"}) key(c, std::string(c));
    EXPECT_EQ(s()->text(app), "old");
    EXPECT_EQ(s()->selection, 0u);
    EXPECT_EQ(selected_name(), "older");
    // With text in the search, Left moves the text cursor, not the column.
    s()->column = 1;
    key("left");
    EXPECT_EQ(s()->column, 1);
}

TEST_F(SwitcherWindow, EnterOnThisWindowsRowClosesAndKeepsTheWorkspace) {
    const auto ws = st().workspace_id;
    sw::open_switcher(app, window_id);
    frame();
    key("enter");
    EXPECT_EQ(s(), nullptr);
    EXPECT_EQ(st().workspace_id, ws);
}

TEST_F(SwitcherWindow, EscapeEndsTheRenameFirstThenTheSwitcher) {
    sw::open_switcher(app, window_id);
    frame();
    sw::switcher_rename(app, window_id, others[1]);
    frame();
    ASSERT_TRUE(s()->rename);
    EXPECT_EQ(s()->rename->second.read(app)->value(), "newer");
    key("down");  // reaches the rename input, not the list
    EXPECT_EQ(selected_name(), "here");
    key("escape");
    ASSERT_NE(s(), nullptr);
    EXPECT_FALSE(s()->rename);
    key("escape");
    EXPECT_EQ(s(), nullptr);
}

// F2 renames the selected row's workspace; Delete takes the switcher out of
// the way for the deletion's question (the one Delete Workspace… asks);
// Delete with a search typed edits the search.
TEST_F(SwitcherWindow, F2RenamesAndDeleteAsksToDeleteTheSelectedRow) {
    sw::open_switcher(app, window_id);
    frame();
    key("down");
    ASSERT_EQ(selected_name(), "newer");
    key("f2");
    ASSERT_TRUE(s()->rename);
    EXPECT_EQ(s()->rename->first, others[1]);
    key("escape");
    ASSERT_FALSE(s()->rename);
    key("delete");
    EXPECT_EQ(s(), nullptr);
    sw::open_switcher(app, window_id);
    frame();
    for (const char* c : {"n", "e"}) key(c, std::string(c));
    key("home");
    key("delete");
    ASSERT_NE(s(), nullptr);
    EXPECT_EQ(s()->text(app), "e");
}

// Menu and Shift+F10 open the selected row's menu as a secondary click
// does, its first item lit: Enter takes it, and Escape closes the menu
// before the switcher.
TEST_F(SwitcherWindow, MenuAndShiftF10OpenTheSelectedRowsMenu) {
    sw::open_switcher(app, window_id);
    frame();
    key("down");
    ASSERT_EQ(selected_name(), "newer");
    const auto menu_open = [&] {
        const auto* m = s() && s()->row_menu ? s()->row_menu->read(app) : nullptr;
        return m && m->open && !m->levels.empty() && m->levels[0].highlighted == 0u;
    };
    key("menu");
    ASSERT_TRUE(until(menu_open));
    // The menu takes the arrows: the selection stays where it was.
    key("down");
    key("up");
    EXPECT_EQ(selected_name(), "newer");
    key("escape");
    ASSERT_NE(s(), nullptr);
    EXPECT_FALSE(menu_open());
    key("shift-f10");
    ASSERT_TRUE(until(menu_open));
    key("enter");
    ASSERT_TRUE(s()->rename);
    EXPECT_EQ(s()->rename->first, others[1]);
}

// A banner's buttons are reached by Tab: past the row's tabs (this window's
// row has none) Tab goes to the first, Shift+Tab from the search to the
// last, and round again to the search; Enter presses the button that has
// the keyboard.
TEST_F(SwitcherWindow, TabReachesABannersButtonsAndGoesRoundToTheSearch) {
    sw::open_switcher(app, window_id);
    const RemoteTarget box{RemoteTarget::Direct{"-oProxyCommand=x", "box", 22}};
    sw::switcher_to_form(app, window_id, srv::HostChoice{"box", "-oProxyCommand=x@box", box});
    sw::form_create(app, window_id);
    frame();
    ASSERT_NE(s(), nullptr);
    ASSERT_TRUE(srv::WindowRemote::of(app, window_id).flow);
    const auto in_search = [&] { return s()->search.read(app)->focus_handle().is_focused(window()); };
    ASSERT_TRUE(in_search());
    key("tab");
    EXPECT_FALSE(in_search());
    EXPECT_TRUE(s()->in_banners);
    key("tab");
    key("tab");
    EXPECT_TRUE(in_search());
    key("shift-tab");
    EXPECT_FALSE(in_search());
    // The last button is Dismiss: Enter forgets the failed attempt.
    key("enter");
    EXPECT_FALSE(srv::WindowRemote::of(app, window_id).flow);
    ASSERT_NE(s(), nullptr);
}

// A saved host of the window's configuration.
lorv_core::config::ssh_profile::SshProfile save_far_host(App& app) {
    auto far = lorv_core::config::ssh_profile::SshProfile::with_name("far");
    far.host = "h..invalid";
    far.user = "ann";
    lorv_app::config::change(app, [&](lorv_core::config::Config& c) { c.ssh_profiles = {far}; });
    return far;
}

// ssh refused to sign in: the password is typed, keyboard alone, on a line
// that shows only bullets, and saved under the account the host's routes
// ask for, an alias's too. A blank line saves nothing; the switcher, put up
// for the question, goes with it.
TEST_F(SwitcherWindow, APasswordTypedOnTheHiddenLineIsSavedWhereTheRoutesAskForIt) {
    auto store = std::make_shared<lorv_testing::MemoryCredentials>();
    lorv_app::hosts::set_credential_store(app, store);
    const RemoteTarget far{RemoteTarget::Profile{save_far_host(app).id}};
    sw::ask_machine_password(app, window_id, far, "far");
    frame();
    ASSERT_TRUE(s() && s()->ask);
    key("enter");
    ASSERT_TRUE(s() && s()->ask);
    for (const char* c : {"s", "3", "c"}) key(c, std::string(c));
    const auto* line = s()->ask->input.read(app);
    EXPECT_EQ(line->value(), "s3c");
    EXPECT_EQ(line->display_text().find("s3c"), std::string::npos);
    key("tab");  // the line keeps the keyboard
    key("enter");
    EXPECT_EQ(s(), nullptr);
    ASSERT_TRUE(until([&] { return !store->items().empty(); }));
    const auto items = store->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.begin()->first, (lorv_testing::MemoryCredentials::Key{"lorv-ssh", "ann@h..invalid:22"}));
    EXPECT_EQ(items.begin()->second, "s3c");

    // An alias's password is asked for under its endpoint as `ssh -G`
    // prints it.
    lorv_testing::TempDir home;
    lorv_testing::ScopedEnv home_env("HOME", home.path().c_str());
    std::filesystem::create_directories(home.path() / ".ssh");
    lorv_testing::write_file(home.path() / ".ssh/config", "Host devbox\n  HostName 10.1.2.3\n  User bob\n  Port 2201\n");
    sw::ask_machine_password(app, window_id, RemoteTarget{RemoteTarget::Alias{"devbox"}}, "devbox");
    frame();
    ASSERT_TRUE(s() && s()->ask);
    EXPECT_EQ(s()->ask->account, "bob@10.1.2.3:2201");
}

// The machine of a saved host is renamed with the host; Escape goes back to
// the list it was asked from and keeps the name.
TEST_F(SwitcherWindow, RenamingAMachineRenamesItsSavedHost) {
    const RemoteTarget far{RemoteTarget::Profile{save_far_host(app).id}};
    sw::open_switcher(app, window_id);
    frame();
    sw::ask_machine_name(app, window_id, far, "far");
    frame();
    ASSERT_TRUE(s() && s()->ask);
    EXPECT_EQ(s()->ask->input.read(app)->value(), "far");
    key("escape");
    ASSERT_NE(s(), nullptr);
    EXPECT_FALSE(s()->ask);
    EXPECT_EQ(srv::saved_host_label(app, far), "far");

    sw::ask_machine_name(app, window_id, far, "far");
    frame();
    for (const char* c : {"b", "o", "x"}) key(c, std::string(c));
    key("enter");
    ASSERT_NE(s(), nullptr);
    EXPECT_FALSE(s()->ask);
    EXPECT_EQ(srv::saved_host_label(app, far), "box");
    // Only a saved host has a name of its own to change.
    sw::ask_machine_name(app, window_id, RemoteTarget{RemoteTarget::Alias{"devbox"}}, "devbox");
    EXPECT_FALSE(s()->ask);
}

// Where ssh can ask for the password itself: an SSH tab to the same
// machine opens in this window, which shows a workspace of this computer,
// and the switcher goes. A local program has no SSH tab. The host's empty
// label makes the resolver refuse it by itself: the tab's ssh asks no name
// server off this machine.
TEST_F(SwitcherWindow, AnSshTabToTheMachineOpensInAWindowOfThisComputer) {
    const std::size_t before = st().tabs.size();
    sw::open_switcher(app, window_id);
    frame();
    sw::open_ssh_tab_to(app, window_id, RemoteTarget{RemoteTarget::Direct{"ann", "h..invalid", 2222}});
    frame();
    EXPECT_EQ(s(), nullptr);
    ASSERT_EQ(st().tabs.size(), before + 1);
    EXPECT_EQ(st().active, before);
    sw::open_ssh_tab_to(app, window_id, RemoteTarget{RemoteTarget::LocalStdio{"far", {"--stdio"}}});
    frame();
    EXPECT_EQ(st().tabs.size(), before + 1);
}

TEST_F(SwitcherWindow, TheFormsHostListOpensStepsAndHides) {
    lorv_testing::ScopedEnv far("LORV_LOCAL_STDIO_SERVER", "/opt/far/lorv-server");
    dispatch(lorv_app::actions::NewWorkspace{});
    ASSERT_TRUE(s() && s()->form);
    const std::string generated = s()->form->generated_name;
    EXPECT_EQ(s()->form->name_input.read(app)->value(), generated);
    key("up");  // consumed, nothing moves
    EXPECT_FALSE(s()->form->hosts_open);
    key("down");
    EXPECT_TRUE(s()->form->hosts_open);
    // This Computer, the far program, Add SSH Host…
    key("up");
    EXPECT_EQ(s()->form->selected, 2u);
    key("down");
    EXPECT_EQ(s()->form->selected, 0u);
    key("down");
    key("enter");  // chooses the far program; the untouched name is generated anew
    ASSERT_TRUE(s()->form->host);
    EXPECT_FALSE(s()->form->hosts_open);
    EXPECT_EQ(s()->form->name_input.read(app)->value(), s()->form->generated_name);
    key("ctrl-tab");  // a command modifier without Shift is not the form's
    EXPECT_FALSE(s()->form->hosts_open);
    key("shift-tab");
    EXPECT_TRUE(s()->form->hosts_open);
    key("escape");
    EXPECT_FALSE(s()->form->hosts_open);
    key("escape");
    ASSERT_NE(s(), nullptr);
    EXPECT_FALSE(s()->form);
}

TEST_F(SwitcherWindow, CreatingOnAMachineWithoutALinkWaitsForTheConnection) {
    sw::open_switcher(app, window_id);
    const RemoteTarget box{RemoteTarget::Direct{"-oProxyCommand=x", "box", 22}};
    sw::switcher_to_form(app, window_id, srv::HostChoice{"box", "-oProxyCommand=x@box", box});
    s()->form->name_input.update(app, [](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value("  named  ", cx); });
    sw::form_create(app, window_id);
    frame();
    ASSERT_NE(s(), nullptr);
    EXPECT_FALSE(s()->form);
    // A user ssh could take for an option is refused before any route: the
    // attempt fails at once.
    const auto& r = srv::WindowRemote::of(app, window_id);
    ASSERT_TRUE(r.flow && r.flow->failed());
    EXPECT_TRUE(r.flow->error->starts_with("invalid user")) << *r.flow->error;
    ASSERT_TRUE(r.pending_create);
    EXPECT_EQ(r.pending_create->name, std::optional<std::string>("named"));
    // Closing the switcher drops the failed attempt.
    sw::close_switcher(app, window_id);
    EXPECT_FALSE(srv::WindowRemote::of(app, window_id).flow);
}

TEST(SwitcherFormItems, FilterKeepsThisComputerAddHostAndRanksByLabelThenEndpoint) {
    const std::vector<srv::HostChoice> hosts{
        {"alpha", "me@alpha.example", RemoteTarget{RemoteTarget::Direct{"me", "alpha.example", 22}}},
        {"db", "root@build-db", RemoteTarget{RemoteTarget::Direct{"root", "build-db", 22}}},
        {"build", "ci@ci", RemoteTarget{RemoteTarget::Direct{"ci", "ci", 22}}},
    };
    auto kinds = [&](std::string_view filter) {
        std::vector<std::string> out;
        for (const auto& i : sw::form_items(hosts, filter, lorv_app::palette::fuzzy_score))
            out.push_back(i.kind == sw::HostItem::Kind::ThisComputer ? "this" : i.kind == sw::HostItem::Kind::AddSshHost ? "add"
                                                                                                                         : i.host->label);
        return out;
    };
    EXPECT_EQ(kinds(""), (std::vector<std::string>{"this", "alpha", "db", "build", "add"}));
    // "build" names one label and another's endpoint, 3 points behind.
    EXPECT_EQ(kinds(" build "), (std::vector<std::string>{"build", "db", "add"}));
    EXPECT_EQ(kinds("zzzz"), (std::vector<std::string>{"add"}));
    EXPECT_EQ(kinds("this"), (std::vector<std::string>{"this", "add"}));
    // An address with a user or a port is a machine of its own, first; a
    // bare word stays a filter.
    const auto typed = sw::form_items(hosts, " rmt5f@127.0.0.1:45163 ", lorv_app::palette::fuzzy_score);
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed.front().kind, sw::HostItem::Kind::TypedAddress);
    EXPECT_EQ(typed.front().host->label, "rmt5f@127.0.0.1:45163");
    EXPECT_EQ(typed.front().host->target, (RemoteTarget{RemoteTarget::Direct{"rmt5f", "127.0.0.1", 45163}}));
    EXPECT_EQ(sw::form_items(hosts, "box:2222", lorv_app::palette::fuzzy_score).front().kind, sw::HostItem::Kind::TypedAddress);
    for (const char* filter : {"box", "-oProxyCommand=x@box", "a b@c"})
        for (const auto& i : sw::form_items(hosts, filter, lorv_app::palette::fuzzy_score))
            EXPECT_NE(i.kind, sw::HostItem::Kind::TypedAddress) << filter;
}

// The typed address's row says where it connects; "Add SSH Host…" opens the
// new host's form holding what was typed.
TEST_F(SwitcherWindow, ATypedAddressIsOfferedAndSeedsANewHost) {
    dispatch(lorv_app::actions::NewWorkspace{});
    ASSERT_TRUE(s() && s()->form);
    key("down");
    ASSERT_TRUE(s()->form->hosts_open);
    for (char c : std::string("me@10.1.2.3:2200")) key(std::string(1, c).c_str(), std::string(1, c));
    EXPECT_TRUE(drawn("Connect to me@10.1.2.3:2200"));
    key("enter");
    ASSERT_TRUE(s()->form->host);
    EXPECT_EQ(s()->form->host->target, (RemoteTarget{RemoteTarget::Direct{"me", "10.1.2.3", 2200}}));
    key("down");
    ASSERT_TRUE(s()->form->hosts_open);
    for (char c : std::string("me@10.1.2.3")) key(std::string(1, c).c_str(), std::string(1, c));
    key("up");  // the last row: Add SSH Host…
    lorv_app::settings::install(app);
    key("enter");
    EXPECT_EQ(s(), nullptr);
    frame();
    const auto* settings = lorv_app::settings::settings_of(app, window_id);
    ASSERT_TRUE(settings && settings->ssh_form);
    EXPECT_EQ(settings->ssh_form->host.read(app)->value(), "10.1.2.3");
    EXPECT_EQ(settings->ssh_form->user.read(app)->value(), "me");
}

std::vector<std::string> labels(const lorv::kit::PopupMenu& m) {
    std::vector<std::string> out;
    for (const auto& e : m.entries()) {
        if (e.kind == lorv::kit::MenuEntry::Kind::Separator)
            out.push_back("-");
        else if (e.kind == lorv::kit::MenuEntry::Kind::Heading)
            out.push_back("[" + e.heading + "]");
        else
            out.push_back(e.item.label + (e.item.disabled ? " (off)" : ""));
    }
    return out;
}

TEST(SwitcherMenus, RowAndMachineEntriesFollowTheRowAndTheMachinesState) {
    sw::RowMenuContext local{sw::RowRef{std::nullopt, w::WorkspaceId::new_v4(), false}, "This Computer", std::nullopt,
                             sw::MachineState::Local};
    EXPECT_EQ(labels(sw::row_menu({}, local, 1)),
              (std::vector<std::string>{"Rename…", "Open in New Window", "-", "Stop Workspace… (off)", "Delete Workspace…"}));
    local.row.running = true;
    EXPECT_EQ(labels(sw::row_menu({}, local, 1))[3], "Stop Workspace…");

    const RemoteTarget box{RemoteTarget::Direct{"me", "box", 22}};
    sw::RowMenuContext reported{sw::RowRef{sw::RowRef::Remote{box, {"x", w::WorkspaceId::new_v4(), 0, 0}}, {}, false},
                                "box", box, sw::MachineState::Failed};
    EXPECT_EQ(labels(sw::row_menu({}, reported, 1)),
              (std::vector<std::string>{"[Open this workspace to rename or stop it.]", "-", "[box]", "New Workspace…",
                                        "Save as SSH Host…", "Connect"}));
    struct Case {
        sw::MachineState state;
        std::string last;
    } cases[] = {{sw::MachineState::Linked, "Disconnect"},
                 {sw::MachineState::Reconnecting, "Disconnect"},
                 {sw::MachineState::Unlinked, "Connect"},
                 {sw::MachineState::Connecting, "Connect (off)"}};
    for (const auto& c : cases) {
        reported.state = c.state;
        EXPECT_EQ(labels(sw::host_menu({}, reported, 1)).back(), c.last);
    }
    // A saved host's machine is renamed with the host.
    reported.target = RemoteTarget{RemoteTarget::Profile{lorv_core::base::Uuid::new_v4()}};
    reported.state = sw::MachineState::Linked;
    EXPECT_EQ(labels(sw::host_menu({}, reported, 1)),
              (std::vector<std::string>{"[box]", "New Workspace…", "Edit Host…", "Rename Machine…", "Disconnect"}));
    // A machine reached through a local program has no profile to edit or save.
    reported.target = RemoteTarget{RemoteTarget::LocalStdio{"far", {"--stdio"}}};
    reported.state = sw::MachineState::Linked;
    EXPECT_EQ(labels(sw::host_menu({}, reported, 1)),
              (std::vector<std::string>{"[box]", "New Workspace…", "Disconnect"}));
}

TEST(SwitcherBanners, OneBannerAMachineByPriority) {
    sw::Group g;
    g.machine_key = "m";
    const std::set<std::string> none, dismissed{"m"};
    EXPECT_EQ(sw::banner_kind(g, none), sw::BannerKind::None);  // this computer
    g.remote_target = RemoteTarget{RemoteTarget::Direct{"me", "box", 22}};
    g.state = sw::MachineState::Reconnecting;
    EXPECT_EQ(sw::banner_kind(g, none), sw::BannerKind::Connecting);
    g.connection_error = "refused";
    EXPECT_EQ(sw::banner_kind(g, none), sw::BannerKind::Error);
    g.profile_gone = true;
    // Without workspace rows the gone profile has nothing to show.
    EXPECT_EQ(sw::banner_kind(g, none), sw::BannerKind::Error);
    g.rows.emplace_back();
    EXPECT_EQ(sw::banner_kind(g, none), sw::BannerKind::ProfileGone);
    EXPECT_EQ(sw::banner_kind(g, dismissed), sw::BannerKind::Error);
    g.install_progress = lorv_core::wire::install::phase::Restarting{};
    EXPECT_EQ(sw::banner_kind(g, none), sw::BannerKind::Install);
}

}  // namespace
