// The interface's mirrored machine trees: the names and subject paths read
// from them, the notes that keep them current between pulls, and the title
// of a window whose workspace they hold.

#include <gtest/gtest.h>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_core/layout/group_key.hpp"
#include "lorv_ui/test_platform.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace lorv_app::layout_sync {
namespace {

namespace req = control::req;
using lorv_core::layout::group_key::GroupKey;

// Builds small machine trees by hand and checks, with no server involved, what is read from them
// and how notes change them. The first test hands its tabs and pane records straight to the naming
// functions. The fixture tests go through the MachineMirrors global of an app of their own, so
// each begins with no mirrored tree, and a store must come before a note has anything to change.
// tab_of nests its panes to the left: panes 1, 2, 3 become a split of (1 | 2) and 3, and an empty
// list throws at at(0).
machine::Tab tab_of(std::vector<PaneId> panes, std::optional<std::string> group = std::nullopt) {
    machine::Tab t;
    t.root = machine::PaneNode::leaf(panes.at(0));
    for (std::size_t i = 1; i < panes.size(); ++i)
        t.root = machine::PaneNode::split(machine::Axis::Horizontal, 0.5f, std::move(t.root), machine::PaneNode::leaf(panes[i]));
    t.sidebar_group = std::move(group);
    return t;
}

machine::PaneRecord record(PaneId id, std::optional<std::string> cwd) {
    machine::PaneRecord r;
    r.id = id;
    r.cwd = std::move(cwd);
    return r;
}

// The name shown and the subject path come from the same inputs, so each case checks both: a name
// that is set wins, otherwise the last part of the subject path is shown, and "Untitled" when
// there is no path either.
TEST(MachineMirror, DisplayNameAndSubjectPath) {
    const std::string a = GroupKey::path("/work/alpha").encode();
    const std::string b = GroupKey::path("/work/beta").encode();
    const std::string custom = GroupKey::custom("mine")->encode();
    // Pane 1 has no directory on purpose. In the fourth case, whose blank name counts as none, the
    // search has to pass over it to pane 2 in the same tab, and stops there before it reaches pane
    // 3.
    const std::vector<machine::PaneRecord> panes{record(1, std::nullopt), record(2, "/srv/site"), record(3, "/srv/other")};
    struct Case {
        std::optional<std::string> name;
        std::vector<machine::Tab> tabs;
        std::string shown;
        std::optional<std::string> subject;
    };
    const std::vector<Case> cases{
        {"  quiet-otter ", {}, "quiet-otter", std::nullopt},
        // Most votes win.
        {std::nullopt, {tab_of({1}, a), tab_of({2}, b), tab_of({3}, b)}, "beta", "/work/beta"},
        // A tie goes to the path whose first vote came last.
        {std::nullopt, {tab_of({1}, a), tab_of({2}, b)}, "beta", "/work/beta"},
        // Custom groups do not vote: the first known working directory.
        {"   ", {tab_of({1, 2}, custom), tab_of({3})}, "site", "/srv/site"},
        {std::nullopt, {tab_of({1})}, "Untitled", std::nullopt},
    };
    for (const auto& c : cases) {
        machine::Workspace ws;
        ws.name = c.name;
        ws.tabs = c.tabs;
        EXPECT_EQ(display_name_of(ws, panes), c.shown);
        EXPECT_EQ(subject_path_of(ws.tabs, panes), c.subject);
    }
}

// Members are built in the order they are declared, so dir has to stay above config, which reads
// its path, and config above app, so that the app starts with the variable already set.
class MirrorNotes : public ::testing::Test {
protected:
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv config{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv::ui::TestPlatform platform;
    App app{platform};
    WorkspaceId ws = WorkspaceId::new_v4();
    const HostId host = HostId::local();

    // Looks the workspace up afresh on each call, because the pointer leads into the tree's vector
    // and a later note may move or remove the entry. Null means either no tree or a tree without
    // the workspace; a test that must tell these apart asks MachineMirrors::machine.
    const machine::Workspace* mirrored_ws() {
        const auto* m = MachineMirrors::machine(app, host);
        if (!m) return nullptr;
        for (const auto& w : m->workspaces)
            if (w.id == ws) return &w;
        return nullptr;
    }
};

TEST_F(MirrorNotes, NotesChangeAPulledTreeAndWaitForOneInFlight) {
    // Nothing pulled: a note changes nothing and creates no tree.
    MachineMirrors::note_workspace_name(app, host, ws, "lost");
    EXPECT_EQ(MachineMirrors::machine(app, host), nullptr);

    MachineMirrors::store(app, host, machine::Machine{});
    // The stored tree is empty, so this note has to add the workspace as well as its tab.
    MachineMirrors::note_synced_workspace(app, host, ws, {tab_of({7})}, std::nullopt);
    ASSERT_NE(mirrored_ws(), nullptr);
    EXPECT_EQ(mirrored_ws()->tabs.size(), 1u);
    MachineMirrors::note_workspace_op(app, host, req::WorkspaceRename{ws, "amber-heron"});
    EXPECT_EQ(mirrored_ws()->name, "amber-heron");
    // Two records for the same pane: the first is kept and the second neither replaces it nor adds
    // an entry.
    MachineMirrors::note_seeded_panes(app, host, {record(7, "/a"), record(7, "/b")});
    ASSERT_EQ(MachineMirrors::machine(app, host)->panes.size(), 1u);
    EXPECT_EQ(MachineMirrors::machine(app, host)->panes[0].cwd, "/a");

    // A pull under way gets the notes made meanwhile applied to its tree too.
    app.try_global<MachineMirrors>()->in_flight[host];
    // The entry made above, though its list is empty, is what marks a pull as under way. The
    // removal takes effect on the present tree at once and is also kept in that list.
    MachineMirrors::note_workspace_op(app, host, req::WorkspaceRemove{ws});
    EXPECT_EQ(mirrored_ws(), nullptr);
    // One note, not four: those made before the entry existed were not queued.
    ASSERT_EQ(app.try_global<MachineMirrors>()->in_flight[host].size(), 1u);
}

// Each step supplies one more thing the title needs, and the title stays absent until the last of
// them, a tab with a pane, is there.
TEST_F(MirrorNotes, TheWindowTitleIsTheMirroredNameOnceTheWorkspaceHasAPane) {
    using lorv_app::workspaces::WorkspaceStore;
    EXPECT_EQ(window_title_for(app, ws), std::nullopt);  // no store
    WorkspaceStore::install(app, std::nullopt);
    ASSERT_EQ(WorkspaceStore::claim(app, ws), ws);
    EXPECT_EQ(window_title_for(app, ws), std::nullopt);  // no mirrored tree
    MachineMirrors::store(app, host, machine::Machine{});
    // Without tabs the workspace is in the mirror and can take a name, yet that name must not
    // become the title.
    MachineMirrors::note_synced_workspace(app, host, ws, {}, std::nullopt);
    MachineMirrors::note_workspace_name(app, host, ws, "tidal-wren");
    EXPECT_EQ(window_title_for(app, ws), std::nullopt);  // no pane yet
    MachineMirrors::note_synced_workspace(app, host, ws, {tab_of({3})}, std::nullopt);
    EXPECT_EQ(window_title_for(app, ws), "tidal-wren");
    const auto* views = WorkspaceStore::try_store(app);
    ASSERT_TRUE(views);
    // The hint for the claimed view has to agree with the window title.
    auto hint = display_hint(app, views->views.back());
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->name, "tidal-wren");
}

}  // namespace
}  // namespace lorv_app::layout_sync
