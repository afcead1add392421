// The switcher's groups and rows over fixtures of stored views, mirrored
// trees and machines' reports: one group per machine with this computer
// first, this window's row always present, reported workspaces listed once,
// the machine's state from the window's attempt before the supervisor's
// record, the search over machines, names, paths and tabs, and the flat
// order that mixes machines.

#include <gtest/gtest.h>

#include <map>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/model.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_ui/test_platform.hpp"

namespace {

using namespace lorv_app::switcher;
namespace machine = lorv_core::layout::machine;
namespace srv = lorv_app::servers;
using lorv::ui::TestPlatform;
using lorv_app::layout_sync::MachineMirrors;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;

// User and port are fixed, so the host name alone tells two targets apart.
RemoteTarget far(std::string host) { return RemoteTarget{RemoteTarget::Direct{"me", std::move(host), 22}}; }

// Makes one tab per pane, each a single leaf. Tab names are matched by position, and a list
// shorter than `panes` leaves the remaining tabs unnamed.
machine::Workspace tree_ws(const WorkspaceId& id, std::string name, std::vector<std::uint64_t> panes,
                           std::vector<std::string> tab_names = {}) {
    machine::Workspace ws;
    ws.id = id;
    ws.name = std::move(name);
    for (std::size_t i = 0; i < panes.size(); ++i) {
        machine::Tab t;
        t.root = machine::PaneNode::leaf(panes[i]);
        if (i < tab_names.size()) t.name = tab_names[i];
        ws.tabs.push_back(std::move(t));
    }
    return ws;
}

// A test first fills `views`, the mirrored tree, the machines' reports or the link records, then
// calls `groups()`, which installs the views and builds the groups from all of these together.
class SwitcherModel : public ::testing::Test {
protected:
    TestPlatform platform;
    // `app` is built on `platform`, so the platform must be declared first; it is then also
    // destroyed last.
    App app{platform};
    WindowFacts window;
    WindowViews views;

    void SetUp() override {
        app.set_global(lorv_app::config::Config{});
        window.window = 7;
        window.workspace = WorkspaceId::new_v4();
    }
    // The returned reference points into `views.views`, and adding another view may invalidate it,
    // so callers use it at once. The callers here set its id to this window's workspace.
    WindowView& local_view(std::uint64_t last_active, bool open = false) {
        WindowView v;
        v.last_active = last_active;
        v.open = open;
        views.views.push_back(v);
        return views.views.back();
    }
    WindowView& remote_view(const RemoteTarget& t, std::uint64_t last_active) {
        // A remote view has two ids: its own, and that of the workspace on the machine in
        // `host->workspace`. Reports are matched by the second, takeovers are recorded under the
        // first.
        auto v = WindowView::on_remote(RemoteRef{t, WorkspaceId::new_v4(), std::nullopt});
        v.last_active = last_active;
        v.open = false;
        views.views.push_back(v);
        return views.views.back();
    }
    // The views are installed anew on every call, so a test can change its state and call again to
    // see the effect.
    std::vector<Group> groups() {
        WorkspaceStore::install(app, views);
        return switcher_groups(app, window);
    }
    // Looked up by the same window number that `window` carries; with another number,
    // `switcher_groups` would not see the attempts and reports set here.
    srv::WindowRemote& remote() { return srv::WindowRemote::of(app, window.window); }
};

TEST_F(SwitcherModel, WithNothingStoredThisWindowStandsAloneUnderThisComputer) {
    const auto g = groups();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].label, "This Computer");
    EXPECT_EQ(g[0].state, MachineState::Local);
    ASSERT_EQ(g[0].rows.size(), 1u);
    const Row& r = g[0].rows[0];
    EXPECT_EQ(r.workspace_id, window.workspace);
    EXPECT_TRUE(r.this_window && r.open);
    EXPECT_EQ(r.liveness, Liveness::Live);
    // No tree is mirrored and no view is stored, so nothing supplies a name and the placeholder
    // appears.
    EXPECT_EQ(r.name, "Untitled");
}

TEST_F(SwitcherModel, ViewsGroupByMachineWithThisComputerFirst) {
    const RemoteTarget box = far("box");
    remote_view(box, 50);
    remote_view(box, 40);
    // Added last and used less recently than the first remote view (30 against 50), so this
    // computer leads by rule and not by insertion order or time. Taking the window's workspace id
    // makes this view the window's own row.
    local_view(30).id = window.workspace;
    const auto g = groups();
    ASSERT_EQ(g.size(), 2u);
    // An empty key marks the group of this computer; other machines are keyed by their target's
    // display text.
    EXPECT_TRUE(g[0].machine_key.empty());
    EXPECT_EQ(g[1].machine_key, box.display());
    EXPECT_EQ(g[1].rows.size(), 2u);
    EXPECT_TRUE(g[1].rows[0].remote);
    EXPECT_EQ(g[1].state, MachineState::Unlinked);
    // Nothing links the machine: its rows are known by their stored views only.
    EXPECT_EQ(g[1].rows[0].liveness, Liveness::Unknown);
}

TEST_F(SwitcherModel, MirroredNamesAndUnclaimedLocalWorkspaces) {
    local_view(10).id = window.workspace;
    machine::Machine tree;
    tree.workspaces.push_back(tree_ws(window.workspace, "mine", {1}));
    // No stored view has this id, so its row can come from the mirrored tree alone.
    const WorkspaceId loose = WorkspaceId::new_v4();
    tree.workspaces.push_back(tree_ws(loose, "left running", {2}));
    // The live record of pane 2 is what makes the loose workspace Live, even though no window has
    // it open.
    tree.panes.push_back(machine::PaneRecord{.id = 2, .live = true});
    // The default `HostId` stands for this computer, so the tree lands in the first group.
    MachineMirrors::store(app, HostId{}, tree);
    const auto g = groups();
    ASSERT_EQ(g[0].rows.size(), 2u);
    EXPECT_EQ(g[0].rows[0].name, "mine");
    EXPECT_EQ(g[0].rows[1].workspace_id, loose);
    EXPECT_EQ(g[0].rows[1].name, "left running");
    EXPECT_EQ(g[0].rows[1].liveness, Liveness::Live);
    EXPECT_FALSE(g[0].rows[1].open);
    ASSERT_EQ(g[0].rows[1].tabs().size(), 1u);
}

TEST_F(SwitcherModel, AMachineKnownOnlyFromItsReportListsItsWorkspacesOnce) {
    const RemoteTarget box = far("box");
    auto& shown = remote_view(box, 5);
    const WorkspaceId shown_remote = shown.host->workspace;
    const WorkspaceId other = WorkspaceId::new_v4();
    // The report repeats the workspace the stored view already shows and adds one more. Matching
    // on the remote workspace id gives two rows, not three.
    remote().host_snapshots[box.host_id()] = srv::HostSnapshot{
        {{"shown", shown_remote, 1, 5}, {"reported", other, 2, 9}}, box};
    const RemoteTarget lone = far("lone");
    // No view is stored for this machine, so its report alone must bring the group into being.
    remote().host_snapshots[lone.host_id()] = srv::HostSnapshot{{{"solo", WorkspaceId::new_v4(), 0, 1}}, lone};
    const auto g = groups();
    ASSERT_EQ(g.size(), 3u);
    const Group* boxg = nullptr;
    const Group* loneg = nullptr;
    // Groups are found by key, since the order among remote machines is not what this test checks.
    // The pointers stay valid because `g` is const and outlives them.
    for (const auto& x : g) {
        if (x.machine_key == box.display()) boxg = &x;
        if (x.machine_key == lone.display()) loneg = &x;
    }
    ASSERT_TRUE(boxg && loneg);
    ASSERT_EQ(boxg->rows.size(), 2u);
    // The row from the stored view comes first although the reported one was used later (5 against
    // 9). `remote_row` is set just on the row that exists through the report.
    EXPECT_FALSE(boxg->rows[0].remote_row);
    ASSERT_TRUE(boxg->rows[1].remote_row);
    EXPECT_EQ(boxg->rows[1].name, "reported");
    EXPECT_EQ(boxg->rows[1].liveness, Liveness::Stopped);
    EXPECT_TRUE(boxg->rows[1].tabs().empty());
    ASSERT_EQ(loneg->rows.size(), 1u);
    const RowRef ref = RowRef::of(*loneg, loneg->rows[0]);
    ASSERT_TRUE(ref.remote);
    // The reference must carry the target, because no stored view exists from which the machine
    // could be looked up.
    EXPECT_EQ(ref.remote->target, lone);
}

// A saved host and an alias of the same account reach one server, which
// reports the same workspaces to both: each is listed once, under the
// name it was first listed by.
TEST_F(SwitcherModel, AWorkspaceReachedByTwoNamesIsListedOnce) {
    const RemoteTarget saved = far("box");
    const RemoteTarget alias = far("box-alias");
    // The stored view belongs to the saved host, so that is the name under which the shared
    // workspace must be listed.
    const WorkspaceId both = remote_view(saved, 5).host->workspace;
    const WorkspaceId only = WorkspaceId::new_v4();
    remote().host_snapshots[saved.host_id()] = srv::HostSnapshot{{{"both", both, 1, 5}}, saved};
    remote().host_snapshots[alias.host_id()] = srv::HostSnapshot{{{"both", both, 1, 5}, {"only", only, 1, 4}}, alias};
    const auto g = groups();
    std::map<std::string, std::vector<WorkspaceId>> listed;
    // Checking `r.remote` leaves out this window's own row, which is present in every listing.
    for (const auto& x : g)
        for (const auto& r : x.rows)
            if (r.remote) listed[x.machine_key].push_back(r.remote_workspace_id);
    EXPECT_EQ(listed[saved.display()], std::vector<WorkspaceId>{both});
    // The alias reports two workspaces, yet keeps just the one not already listed under the saved
    // host. Comparing whole vectors also catches a repeated entry.
    EXPECT_EQ(listed[alias.display()], std::vector<WorkspaceId>{only});
}

TEST_F(SwitcherModel, TheWindowsAttemptDecidesTheStateBeforeTheSupervisor) {
    const RemoteTarget box = far("box");
    remote_view(box, 1);
    srv::MachineLink old;
    old.state = srv::LinkState::Reconnecting;
    old.attempt = 3;
    old.last_failure = "connection refused";
    // With no attempt in the window, this record decides alone and yields Reconnecting with its
    // last failure.
    srv::RemoteLinks::get(app).links[box.host_id()] = old;
    auto state_of = [&] {
        for (const auto& x : groups())
            if (x.machine_key == box.display()) return std::pair(x.state, x.connection_error);
        // Reached when the machine has no group. Local without an error matches none of the
        // expected pairs, so a missing group fails the test.
        return std::pair(MachineState::Local, std::optional<std::string>());
    };
    EXPECT_EQ(state_of(), std::pair(MachineState::Reconnecting, std::optional<std::string>("connection refused")));
    // The second member is the attempt's error: empty means still under way, and a text means it
    // failed. Here the state comes from the attempt while the error still comes from the link.
    remote().flow = srv::ConnectFlow{{"box", "", box}, std::nullopt, 1};
    // Under way: Connecting, and the older failure still shows as its error.
    EXPECT_EQ(state_of(), std::pair(MachineState::Connecting, std::optional<std::string>("connection refused")));
    // A failed attempt brings its own error, which now replaces the link's "connection refused".
    remote().flow = srv::ConnectFlow{{"box", "", box}, "no route", 1};
    EXPECT_EQ(state_of(), std::pair(MachineState::Failed, std::optional<std::string>("no route")));
}

TEST_F(SwitcherModel, TakenOverWorkspacesMarkTheirRowAndMachine) {
    const RemoteTarget box = far("box");
    auto& v = remote_view(box, 1);
    // Keyed by the view's own id, not by the id of the workspace on the machine. One such row is
    // enough to mark the whole group.
    srv::RemoteLinks::get(app).preempted[v.id] = "laptop";
    const auto g = groups();
    EXPECT_TRUE(g[1].taken_over);
    EXPECT_TRUE(g[1].rows[0].taken_over);
}

// Rows for the search and ordering cases: (label, rows of (name, path, last active, tabs)).
std::vector<Group> search_fixture() {
    auto row = [](std::string name, std::string path, std::uint64_t at, std::vector<std::string> tabs, bool own = false) {
        Row r;
        r.name = std::move(name);
        r.path = std::move(path);
        r.last_active = at;
        r.this_window = own;
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            TabRow t;
            t.label = tabs[i];
            t.index = i;
            r.tab_rows.push_back(t);
        }
        return r;
    };
    Group local;
    local.label = "This Computer";
    // The numbers are picked for the ordering cases: beta and gamma, on different machines, tie at
    // 300, and "own" is the oldest at 1, so it can lead only by being this window's row.
    local.rows = {row("alpha", "~/src/alpha", 100, {"build", "main.rs"}), row("beta", "", 300, {"logs"}),
                  row("own", "", 1, {"shell"}, true)};
    Group server;
    server.label = "Main Server";
    server.machine_key = "ssh-direct:me@main";
    server.rows = {row("gamma", "/srv/gamma", 300, {}), row("Delta", "", 200, {"x"})};
    return {local, server};
}

// Each flat entry is a group index and a row index into that group. `flat` must come from the same
// `g`, as the indexes are not checked here.
std::vector<std::string> names(const std::vector<Group>& g, const std::vector<FlatEntry>& flat) {
    std::vector<std::string> out;
    for (auto [gi, ri] : flat) out.push_back(g[gi].rows[ri].name);
    return out;
}

TEST(SwitcherFlatten, SearchesMachinesNamesPathsAndTabsAndMixesMachinesInOrder) {
    const auto g = search_fixture();
    struct Case {
        std::string query;
        std::vector<std::string> rows;
    } cases[] = {
        // This window first; then newest; equal times by name, bytes compared.
        {"", {"own", "beta", "gamma", "Delta", "alpha"}},
        {"main", {"gamma", "Delta", "alpha"}},  // the machine, and a tab named main.rs
        {"alpha", {"alpha"}},                   // by name and path
        {"srv", {"gamma"}},
        {"nothing", {}},
    };
    // For "main", gamma (300) and Delta (200) match through their machine and alpha (100) through
    // its tab "main.rs", and the result is still sorted by time across both groups.
    for (const auto& c : cases) EXPECT_EQ(names(g, flatten(g, c.query)), c.rows) << c.query;
    // Normalising trims the ends and lowers the case.
    EXPECT_EQ(normalise_query("  MaIn "), "main");
}

TEST(SwitcherFlatten, VisibleTabsNarrowOnlyWhenTheRowItselfDoesNotMatch) {
    const auto g = search_fixture();
    const Row& alpha = g[0].rows[0];
    EXPECT_EQ(visible_tabs(alpha, ""), (std::vector<std::size_t>{0, 1}));
    // "main" is in neither alpha's name nor its path, so the tabs narrow to "main.rs" at index 1.
    // "alp" matches the row itself and keeps both tabs.
    EXPECT_EQ(visible_tabs(alpha, "main"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(visible_tabs(alpha, "alp"), (std::vector<std::size_t>{0, 1}));
    // No tab matches: every tab again.
    EXPECT_EQ(visible_tabs(alpha, "zzz"), (std::vector<std::size_t>{0, 1}));
}

// A selection past the end is first pulled back to the last row and then stepped: with 3 rows, 7
// becomes 2, so forward wraps to 0 and backward gives 1. An empty list gives 0, whatever the
// selection was.
TEST(SwitcherStep, WrapsAtBothEndsAndClampsALeftoverSelection) {
    struct Case {
        std::size_t n, selection;
        bool forward;
        std::size_t next;
    } cases[] = {
        {3, 2, true, 0},
        {3, 0, false, 2},
        {3, 1, true, 2},
        {3, 7, true, 0},
        {3, 7, false, 1},
        {1, 0, true, 0},
        {0, 4, true, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(step_index(c.n, c.selection, c.forward), c.next) << c.n << " " << c.selection;
}

TEST(SwitcherLayout, SubjectRowIsNoneOutsideTheList) {
    Layout l;
    l.groups = search_fixture();
    l.flat = flatten(l.groups, "alpha");
    ASSERT_NE(l.subject_row(0), nullptr);
    EXPECT_EQ(l.subject_row(0)->name, "alpha");
    // "alpha" leaves a single flat entry, so index 1 lies past the end of the list.
    EXPECT_EQ(l.subject_row(1), nullptr);
    // This entry is in the list but names row 99 of a group with three rows. The lookup must check
    // the row index too and give null instead of reading past the rows.
    l.flat.push_back({0, 99});
    EXPECT_EQ(l.subject_row(1), nullptr);
}

}  // namespace
