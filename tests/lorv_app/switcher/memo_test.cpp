// The switcher keeps what it works out of each mirrored workspace between
// paints: its labels and search texts must follow every change of what they
// are made of (a pane's title, directory or running agent, a tab's name or
// leaves, the label settings), whether the mirror is edited in place (as a
// layout delta does) or replaced by a pull, and a change of one workspace
// works out that workspace again only.

#include <gtest/gtest.h>

#include <functional>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/switcher/memo.hpp"
#include "lorv_app/switcher/model.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_ui/test_platform.hpp"

namespace {

using namespace lorv_app::switcher;
namespace machine = lorv_core::layout::machine;
using lorv::ui::TestPlatform;
using lorv_app::layout_sync::MachineMirrors;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;

class SwitcherMemo : public ::testing::Test {
protected:
    TestPlatform platform;
    App app{platform};
    WindowFacts window;
    WorkspaceId other = WorkspaceId::new_v4();
    WorkspaceId third = WorkspaceId::new_v4();

    void SetUp() override {
        app.set_global(lorv_app::config::Config{});
        window.window = 3;
        window.workspace = WorkspaceId::new_v4();
        WindowViews views;
        for (const auto& id : {window.workspace, other, third}) {
            WindowView v;
            v.id = id;
            v.last_active = 10;
            views.views.push_back(v);
        }
        WorkspaceStore::install(app, views);
        machine::Machine tree;
        tree.workspaces.push_back(workspace(window.workspace, {1}));
        tree.workspaces.push_back(workspace(other, {2, 3}));
        tree.workspaces.push_back(workspace(third, {4}));
        tree.panes = {record(1, "/srv/mine", "dev@box: /srv/mine"), record(2, "/srv/alpha", "dev@box: /srv/alpha"),
                      record(3, "/srv/beta", ""), record(4, "/srv/quiet", "dev@box: /srv/quiet")};
        MachineMirrors::store(app, HostId{}, tree);
    }
    static machine::Workspace workspace(const WorkspaceId& id, std::vector<std::uint64_t> panes) {
        machine::Workspace ws;
        ws.id = id;
        ws.name = "ws";
        for (auto p : panes) {
            machine::Tab t;
            t.root = machine::PaneNode::leaf(p);
            ws.tabs.push_back(std::move(t));
        }
        return ws;
    }
    // `title`: what the pane's shell states; the running program is bash.
    static machine::PaneRecord record(std::uint64_t id, std::string cwd, std::string title) {
        return machine::PaneRecord{.id = id,
                                   .cwd = std::move(cwd),
                                   .title = "bash",
                                   .osc_title = title.empty() ? std::nullopt : std::optional(std::move(title)),
                                   .live = true};
    }
    static machine::PaneRecord& pane(machine::Machine& m, std::uint64_t id) {
        return *std::ranges::find_if(m.panes, [&](const auto& p) { return p.id == id; });
    }
    static machine::Workspace& ws_of(machine::Machine& m, const WorkspaceId& id) {
        return *std::ranges::find_if(m.workspaces, [&](const auto& w) { return w.id == id; });
    }
    // The labels and paths of `other`'s tabs, and whether a search for
    // `query` lists its row.
    struct Seen {
        std::vector<std::string> labels;
        std::vector<std::string> paths;
        bool found = false;
    };
    Seen seen(const std::string& query) {
        const Layout l = switcher_layout(app, window, query);
        Seen s;
        for (const auto& g : l.groups)
            for (const auto& r : g.rows)
                if (r.workspace_id == other)
                    for (const auto& t : r.tabs()) {
                        s.labels.push_back(t.label);
                        s.paths.push_back(t.path);
                    }
        for (std::size_t i = 0; i < l.flat.size(); ++i) s.found = s.found || l.subject_row(i)->workspace_id == other;
        return s;
    }
};

TEST_F(SwitcherMemo, LabelsAndSearchFollowWhatTheTabsAreMadeOf) {
    // An untitled pane is labelled by its directory, as the window's own
    // sidebar labels it, not by the program running in it.
    ASSERT_EQ(seen("").labels, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_FALSE(seen("bash").found);
    struct Case {
        const char* what;
        std::function<void(machine::Machine&)> change;
        std::vector<std::string> labels;
        std::string query;  // lists the row only after the change
    } cases[] = {
        {"the shell's title names another directory", [](auto& m) { pane(m, 2).osc_title = "dev@box: /srv/gamma"; }, {"gamma", "beta"}, "gamma"},
        {"the directory of an untitled pane", [](auto& m) { pane(m, 3).cwd = "/srv/delta"; }, {"gamma", "delta"}, "delta"},
        {"an agent starts in the pane", [](auto& m) { pane(m, 3).agent = machine::AgentFacts{}; }, {"gamma", "Claude Code"}, "claude"},
        {"the tab is named", [&](auto& m) { ws_of(m, other).tabs[0].name = "Logs"; }, {"Logs", "Claude Code"}, "logs"},
        {"the pane's record goes", [](auto& m) { std::erase_if(m.panes, [](const auto& p) { return p.id == 3; }); }, {"Logs", "Shell 2"}, "shell 2"},
        {"a tab is closed", [&](auto& m) { ws_of(m, other).tabs.erase(ws_of(m, other).tabs.begin()); }, {"Shell 1"}, "shell 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(seen(c.query).found) << c.query;
        MachineMirrors::note(app, HostId{}, c.change);
        const Seen after = seen(c.query);
        EXPECT_EQ(after.labels, c.labels);
        EXPECT_TRUE(after.found) << c.query;
    }
}

TEST_F(SwitcherMemo, ADirectoryChangeMovesTheTabsPathAndItsSearch) {
    EXPECT_EQ(seen("").paths, (std::vector<std::string>{"/srv/alpha", "/srv/beta"}));
    EXPECT_FALSE(seen("/opt/").found);
    MachineMirrors::note(app, HostId{}, [](auto& m) { pane(m, 2).cwd = "/opt/alpha"; });
    const Seen after = seen("/opt/");
    EXPECT_EQ(after.paths, (std::vector<std::string>{"/opt/alpha", "/srv/beta"}));
    EXPECT_TRUE(after.found);
}

TEST_F(SwitcherMemo, ALabelSettingRelabelsEveryTab) {
    EXPECT_FALSE(seen("dev@box").found);
    lorv_app::config::Config c;
    c.tab_show_user_host = true;
    app.set_global(c);
    const Seen after = seen("dev@box");
    EXPECT_EQ(after.labels, (std::vector<std::string>{"dev@box", "beta"}));
    EXPECT_TRUE(after.found);
}

TEST_F(SwitcherMemo, APulledTreeOfTheSameContentWorksNothingOutAgainAndAChangeOnlyItsWorkspace) {
    seen("");
    const auto& memo = WorkspaceMemo::of(app);
    const std::uint64_t made = memo.made();
    // A pull replaces the whole tree; the same records make the same rows.
    MachineMirrors::store(app, HostId{}, *MachineMirrors::machine(app, HostId{}));
    EXPECT_EQ(seen("quiet").labels, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(memo.made(), made);
    MachineMirrors::note(app, HostId{}, [](auto& m) { pane(m, 4).osc_title = "dev@box: /srv/loud"; });
    const Layout l = switcher_layout(app, window, "loud");
    EXPECT_EQ(memo.made(), made + 1);
    ASSERT_EQ(l.flat.size(), 1u);
    EXPECT_EQ(l.subject_row(0)->workspace_id, third);
    EXPECT_EQ(l.subject_row(0)->tabs().at(0).label, "loud");
}

TEST_F(SwitcherMemo, WorkspacesThatLeaveTheTreeLeaveTheMemo) {
    seen("");
    EXPECT_EQ(WorkspaceMemo::of(app).size(), 3u);
    MachineMirrors::note(app, HostId{}, [&](auto& m) { std::erase_if(m.workspaces, [&](const auto& w) { return w.id == third; }); });
    for (int i = 0; i < 10; ++i) seen("");
    EXPECT_EQ(WorkspaceMemo::of(app).size(), 2u);
}

}  // namespace
