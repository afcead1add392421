#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lorv_core/config/config.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/layout/machine_test_support.hpp"

using namespace machine_testing;
using lorv_core::base::ErrorKind;
using lorv_core::base::Uuid;

namespace {

std::vector<std::string> tags(const std::vector<Heard>& h) {
    std::vector<std::string> out;
    for (const auto& x : h) out.emplace_back(tag_name(x.delta));
    return out;
}

PaneNode leaf(PaneId p) { return PaneNode::leaf(p); }

}  // namespace

class MachineEdits : public StoreTest {
protected:
    std::vector<TabId> tab_ids(const WorkspaceId& ws) {
        std::vector<TabId> out;
        Workspace w = store->workspace(ws).value();
        for (const auto& t : w.tabs) out.push_back(t.id);
        return out;
    }
    const Tab tab(const WorkspaceId& ws, const TabId& id) {
        Workspace w = store->workspace(ws).value();
        for (const auto& t : w.tabs)
            if (t.id == id) return t;
        ADD_FAILURE() << "no tab";
        return {};
    }
    std::vector<PaneId> record_ids() {
        std::vector<PaneId> out;
        for (const auto& r : store->machine().panes) out.push_back(r.id);
        return out;
    }
};

// --- workspaces ---------------------------------------------------------------------

TEST_F(MachineEdits, WorkspaceCreateAppendsAFreshWorkspace) {
    WorkspaceId first = new_workspace("one");
    std::uint64_t before = lorv_core::config::unix_now();
    auto ws = store->workspace_create(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->id.uuid.version(), 4u);
    EXPECT_GE(ws->last_active, before);
    EXPECT_TRUE(ws->tabs.empty());
    EXPECT_FALSE(ws->active_tab);
    auto m = store->machine();
    ASSERT_EQ(m.workspaces.size(), 2u);
    EXPECT_EQ(m.workspaces[0].id, first);
    EXPECT_EQ(m.workspaces[1], *ws);
    auto h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(as<delta::WorkspaceCreated>(h[0]).workspace, *ws);

    auto dup = store->workspace_create(first, std::nullopt, std::nullopt);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(dup.error().message(), "workspace " + first.to_string() + " already exists");
}

TEST_F(MachineEdits, WorkspaceLimitComesBeforeTheIdCheck) {
    Machine full;
    for (std::size_t i = 0; i < kMaxWorkspaces; ++i) full.workspaces.push_back(Workspace{});
    ASSERT_TRUE(store->persist(full));
    auto loaded = MachineStore::open(file);
    for (auto id : {std::optional<WorkspaceId>{}, std::optional<WorkspaceId>{full.workspaces[3].id}}) {
        auto r = loaded->workspace_create(id, std::nullopt, std::nullopt);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "this machine already holds 1024 workspaces");
    }
}

TEST_F(MachineEdits, WorkspaceRenameStoresWhatItIsGiven) {
    WorkspaceId ws = new_workspace("old");
    ASSERT_TRUE(store->workspace_rename(ws, "", std::nullopt));
    EXPECT_EQ(store->workspace(ws)->name, "");
    ASSERT_TRUE(store->workspace_rename(ws, std::nullopt, std::nullopt));
    EXPECT_FALSE(store->workspace(ws)->name);
    auto h = heard();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_FALSE(as<delta::WorkspaceRenamed>(h[1]).name);
}

TEST_F(MachineEdits, WorkspaceDeleteDropsItsRecordsAndStrayOnes) {
    WorkspaceId keep = new_workspace();
    WorkspaceId gone = new_workspace();
    new_tab(keep, 1);
    new_tab(gone, 5);
    ASSERT_TRUE(store->pane_split(gone, 5, Axis::Vertical, PaneSeed{.pane = 7}, false, 0.5f, std::nullopt));
    // A record no tab shows (left by a hand-edited file) goes as well.
    Machine m = store->machine();
    m.panes.insert(m.panes.begin(), PaneRecord{.id = 3});
    ASSERT_TRUE(store->persist(m));
    store = MachineStore::open(file);

    auto dropped = store->workspace_delete(gone, std::nullopt);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, (std::vector<PaneId>{3, 5, 7}));
    EXPECT_EQ(record_ids(), (std::vector<PaneId>{1}));
    EXPECT_EQ(store->machine().workspaces.size(), 1u);
    EXPECT_EQ(store->workspace_delete(gone, std::nullopt).error().kind(), ErrorKind::NotFound);
}

TEST_F(MachineEdits, WorkspaceTouchMarksDirtyAndLeavesTheWriteToTheFlusher) {
    WorkspaceId ws = new_workspace();
    Machine m = store->machine();
    m.workspaces[0].last_active = 5;
    ASSERT_TRUE(store->persist(m));
    store = MachineStore::open(file);
    auto sub = store->subscribe([this](const std::string& w, const LayoutDelta& d) { heard_list.push_back({w, d}); });
    std::string before = lorv_testing::read_file(file);

    ASSERT_TRUE(store->workspace_touch(ws, std::nullopt));
    EXPECT_TRUE(store->dirty());
    EXPECT_EQ(lorv_testing::read_file(file), before);
    auto h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(as<delta::WorkspaceTouched>(h[0]).last_active, store->workspace(ws)->last_active);
    EXPECT_GT(store->workspace(ws)->last_active, 5u);

    // The flusher writes within its period (the deadline is only a safety net).
    for (int i = 0; i < 200 && lorv_testing::read_file(file) == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto written = parse_machine(lorv_testing::read_file(file));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->workspaces[0].last_active, store->workspace(ws)->last_active);
    EXPECT_EQ(store->workspace_touch(WorkspaceId::new_v4(), std::nullopt).error().kind(), ErrorKind::NotFound);
}

TEST_F(MachineEdits, SetActiveTabOnlyAcceptsTheWorkspacesOwnTabs) {
    WorkspaceId a = new_workspace();
    WorkspaceId b = new_workspace();
    TabId ta = new_tab(a, 1);
    TabId ta2 = new_tab(a, 2);
    TabId tb = new_tab(b, 3);
    ASSERT_TRUE(store->workspace_set_active_tab(a, ta, std::nullopt));
    EXPECT_EQ(store->workspace(a)->active_tab, ta);
    EXPECT_EQ(as<delta::ActiveTabChanged>(heard().at(0)).tab, ta);
    auto r = store->workspace_set_active_tab(a, tb, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "workspace " + a.to_string() + " has no tab " + tb.to_string());
    (void)ta2;
}

// --- tabs -------------------------------------------------------------------------------

TEST_F(MachineEdits, TabCreateInsertsAtTheClampedPositionAndActivates) {
    WorkspaceId ws = new_workspace();
    TabId a = new_tab(ws, 1);
    TabId b = new_tab(ws, 2);

    auto front = store->tab_create(ws, 0, PaneSeed{.pane = 3, .cwd = "/w"}, std::nullopt, std::nullopt);
    ASSERT_TRUE(front);
    EXPECT_EQ(tab_ids(ws), (std::vector<TabId>{front->id, a, b}));
    EXPECT_EQ(front->root, leaf(3));
    EXPECT_EQ(store->workspace(ws)->active_tab, front->id);
    auto h = heard();
    EXPECT_EQ(tags(h), (std::vector<std::string>{"tab_created", "active_tab_changed"}));
    EXPECT_EQ(as<delta::TabCreated>(h[0]).at, 0u);
    EXPECT_EQ(as<delta::TabCreated>(h[0]).tab, *front);
    EXPECT_EQ(as<delta::ActiveTabChanged>(h[1]).tab, front->id);
    EXPECT_EQ(store->machine().panes.back(), (PaneRecord{.id = 3, .cwd = "/w", .live = true}));

    TabId given = Uuid::new_v4();
    auto past_end = store->tab_create(ws, 9, PaneSeed{.pane = 4}, given, std::nullopt);
    ASSERT_TRUE(past_end);
    EXPECT_EQ(past_end->id, given);
    EXPECT_EQ(as<delta::TabCreated>(heard().at(0)).at, 3u);
    EXPECT_EQ(tab_ids(ws).back(), given);
}

TEST_F(MachineEdits, TabCreateRefusesTakenIdsAndPanes) {
    WorkspaceId ws = new_workspace();
    WorkspaceId other = new_workspace();
    TabId used = new_tab(other, 1);
    Machine before = store->machine();

    auto dup_tab = store->tab_create(ws, std::nullopt, PaneSeed{.pane = 2}, used, std::nullopt);
    ASSERT_FALSE(dup_tab);
    EXPECT_EQ(dup_tab.error().message(), "tab " + used.to_string() + " already exists");
    auto dup_pane = store->tab_create(ws, std::nullopt, PaneSeed{.pane = 1}, std::nullopt, std::nullopt);
    ASSERT_FALSE(dup_pane);
    EXPECT_EQ(dup_pane.error().message(), "pane 1 is already part of this machine's tree");
    EXPECT_EQ(store->machine(), before);
    EXPECT_TRUE(heard().empty());
}

TEST_F(MachineEdits, TabRenameAndRegroupStoreTextUnchecked) {
    WorkspaceId ws = new_workspace();
    TabId t = new_tab(ws, 1);
    ASSERT_TRUE(store->tab_rename(ws, t, "logs", std::nullopt));
    ASSERT_TRUE(store->tab_set_group(ws, t, "  not a key", std::nullopt));
    EXPECT_EQ(tab(ws, t).name, "logs");
    EXPECT_EQ(tab(ws, t).sidebar_group, "  not a key");
    auto h = heard();
    EXPECT_EQ(as<delta::TabRenamed>(h.at(0)).name, "logs");
    EXPECT_EQ(as<delta::TabRegrouped>(h.at(1)).group, "  not a key");
    auto missing = Uuid::new_v4();
    EXPECT_EQ(store->tab_rename(ws, missing, "x", std::nullopt).error().message(),
              "workspace " + ws.to_string() + " has no tab " + missing.to_string());
}

TEST_F(MachineEdits, TabMoveClampsAndStillDeliversANoOp) {
    WorkspaceId ws = new_workspace();
    TabId a = new_tab(ws, 1);
    TabId b = new_tab(ws, 2);
    TabId c = new_tab(ws, 3);

    ASSERT_TRUE(store->tab_move(ws, a, 2, std::nullopt));
    EXPECT_EQ(tab_ids(ws), (std::vector<TabId>{b, c, a}));
    ASSERT_TRUE(store->tab_move(ws, b, 7, std::nullopt));
    EXPECT_EQ(tab_ids(ws), (std::vector<TabId>{c, a, b}));
    auto h = heard();
    EXPECT_EQ(as<delta::TabMoved>(h.at(0)).to, 2u);
    EXPECT_EQ(as<delta::TabMoved>(h.at(1)).to, 2u);

    std::filesystem::remove(file);
    ASSERT_TRUE(store->tab_move(ws, c, 0, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(as<delta::TabMoved>(heard().at(0)).to, 0u);
}

TEST_F(MachineEdits, TabCloseRepairsTheActiveTab) {
    struct Case {
        const char* name;
        int active;  // index into [A, B, C]
        int close;
        std::vector<std::string> tags;
        int now_active;  // index into the original list, -1 for none
    };
    const std::vector<Case> cases = {
        {"active middle -> next", 1, 1, {"tab_closed", "active_tab_changed"}, 2},
        {"active last -> new last", 2, 2, {"tab_closed", "active_tab_changed"}, 1},
        {"another active -> kept", 0, 1, {"tab_closed"}, 0},
    };
    for (const auto& c : cases) {
        WorkspaceId ws = new_workspace();
        std::vector<TabId> t;
        for (PaneId p = 1; p <= 3; ++p) t.push_back(new_tab(ws, 100 * (&c - cases.data()) + p));
        ASSERT_TRUE(store->workspace_set_active_tab(ws, t[c.active], std::nullopt));
        heard();
        auto dropped = store->tab_close(ws, t[c.close], std::nullopt);
        ASSERT_TRUE(dropped) << c.name;
        EXPECT_EQ(dropped->size(), 1u);
        auto h = heard();
        EXPECT_EQ(tags(h), c.tags) << c.name;
        EXPECT_EQ(store->workspace(ws)->active_tab, t[c.now_active]) << c.name;
        if (h.size() == 2) {
            EXPECT_EQ(as<delta::ActiveTabChanged>(h[1]).tab, t[c.now_active]);
        }
    }

    WorkspaceId single = new_workspace();
    TabId only = new_tab(single, 999);
    auto dropped = store->tab_close(single, only, std::nullopt);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, (std::vector<PaneId>{999}));
    EXPECT_EQ(tags(heard()), (std::vector<std::string>{"tab_closed"}));
    EXPECT_FALSE(store->workspace(single)->active_tab);
    EXPECT_TRUE(store->workspace(single)->tabs.empty());
}

// --- panes -------------------------------------------------------------------------------

TEST_F(MachineEdits, PaneSplitClampsTheRatioAndBringsTheRecord) {
    WorkspaceId ws = new_workspace();
    TabId t = new_tab(ws, 4);
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        auto r = store->pane_split(ws, 4, Axis::Horizontal, PaneSeed{.pane = 5}, false, bad, std::nullopt);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "a split ratio must be a finite number");
    }
    store->set_liveness_probe([](PaneId) { return false; });
    ASSERT_TRUE(store->pane_split(ws, 4, Axis::Horizontal, PaneSeed{.pane = 5}, false, 0.01f, std::nullopt));
    EXPECT_EQ(tab(ws, t).root, PaneNode::split(Axis::Horizontal, 0.05f, leaf(4), leaf(5)));
    auto h = heard();
    ASSERT_EQ(h.size(), 1u);
    const auto& d = as<delta::TabRestructured>(h[0]);
    EXPECT_EQ(d.tab, tab(ws, t));
    EXPECT_EQ(d.pane, (PaneRecord{.id = 5, .live = false}));

    ASSERT_TRUE(store->pane_split(ws, 5, Axis::Vertical, PaneSeed{.pane = 6}, true, 0.99f, std::nullopt));
    EXPECT_EQ(tab(ws, t).root, PaneNode::split(Axis::Horizontal, 0.05f, leaf(4),
                                               PaneNode::split(Axis::Vertical, 0.95f, leaf(6), leaf(5))));
    ASSERT_TRUE(store->pane_split(ws, 6, Axis::Vertical, PaneSeed{.pane = 7}, false, 0.3f, std::nullopt));
    EXPECT_EQ(tab(ws, t).root.as_split()->b->as_split()->a->as_split()->ratio, 0.3f);

    auto missing = store->pane_split(ws, 42, Axis::Vertical, PaneSeed{.pane = 8}, false, 0.5f, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "workspace " + ws.to_string() + " has no pane 42 to split");
    EXPECT_EQ(record_ids(), (std::vector<PaneId>{4, 5, 6, 7}));
}

TEST_F(MachineEdits, SplitDepthIsCapped) {
    WorkspaceId ws = new_workspace();
    TabId t = new_tab(ws, 0);
    for (PaneId p = 1; p <= kMaxSplitDepth; ++p)
        ASSERT_TRUE(store->pane_split(ws, p - 1, Axis::Vertical, PaneSeed{.pane = p}, false, 0.5f, std::nullopt));
    EXPECT_EQ(tab(ws, t).root.depth(), kMaxSplitDepth);
    new_tab(ws, 100);
    heard();
    Machine before = store->machine();

    auto deeper = store->pane_split(ws, kMaxSplitDepth, Axis::Vertical, PaneSeed{.pane = 99}, false, 0.5f,
                                    std::nullopt);
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.error().kind(), ErrorKind::InvalidInput);
    // Moving a pane of another tab next to the deepest one would nest deeper too.
    auto moved = store->pane_move(ws, 100, kMaxSplitDepth, Axis::Horizontal, false, std::nullopt);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(store->machine(), before);
    EXPECT_TRUE(heard().empty());
    // What the store holds at the cap survives a reload.
    EXPECT_EQ(MachineStore::open(file)->workspace(ws)->tabs[0].root.depth(), kMaxSplitDepth);
}

TEST_F(MachineEdits, PaneCloseCollapsesOrClosesTheTab) {
    WorkspaceId ws = new_workspace();
    TabId first = new_tab(ws, 1);
    TabId second = new_tab(ws, 2);
    ASSERT_TRUE(store->pane_split(ws, 2, Axis::Horizontal, PaneSeed{.pane = 3}, false, 0.5f, std::nullopt));
    heard();

    auto one = store->pane_close(ws, 3, std::nullopt);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, (std::vector<PaneId>{3}));
    EXPECT_EQ(tab(ws, second).root, leaf(2));
    auto h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_FALSE(as<delta::TabRestructured>(h[0]).pane);

    auto last = store->pane_close(ws, 2, std::nullopt);  // the active tab's only pane
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, (std::vector<PaneId>{2}));
    EXPECT_EQ(tags(heard()), (std::vector<std::string>{"tab_closed", "active_tab_changed"}));
    EXPECT_EQ(store->workspace(ws)->active_tab, first);
    EXPECT_EQ(store->pane_close(ws, 2, std::nullopt).error().message(),
              "workspace " + ws.to_string() + " has no pane 2");
}

TEST_F(MachineEdits, PaneReplaceKeepsThePlace) {
    WorkspaceId ws = new_workspace();
    TabId t = new_tab(ws, 1);
    ASSERT_TRUE(store->pane_split(ws, 1, Axis::Horizontal, PaneSeed{.pane = 2}, false, 0.4f, std::nullopt));
    heard();
    ASSERT_TRUE(store->pane_replace(ws, 1, PaneSeed{.pane = 9, .cwd = "/n"}, std::nullopt));
    EXPECT_EQ(tab(ws, t).root, PaneNode::split(Axis::Horizontal, 0.4f, leaf(9), leaf(2)));
    EXPECT_EQ(record_ids(), (std::vector<PaneId>{2, 9}));
    auto h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(as<delta::TabRestructured>(h[0]).pane->cwd, "/n");

    auto same = store->pane_replace(ws, 9, PaneSeed{.pane = 9}, std::nullopt);
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error().message(), "pane 9 is already part of this machine's tree");
    auto missing = store->pane_replace(ws, 5, PaneSeed{.pane = 6}, std::nullopt);
    EXPECT_EQ(missing.error().message(), "workspace " + ws.to_string() + " has no pane 5");
    EXPECT_EQ(record_ids(), (std::vector<PaneId>{2, 9}));
}

TEST_F(MachineEdits, PaneSetRatioFollowsThePath) {
    WorkspaceId ws = new_workspace();
    TabId t = new_tab(ws, 1);
    auto r = store->pane_set_ratio(ws, t, {}, 0.5f, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "tab " + t.to_string() + " has no split at that path any more");

    ASSERT_TRUE(store->pane_split(ws, 1, Axis::Horizontal, PaneSeed{.pane = 2}, false, 0.5f, std::nullopt));
    ASSERT_TRUE(store->pane_split(ws, 1, Axis::Vertical, PaneSeed{.pane = 3}, false, 0.5f, std::nullopt));
    heard();
    ASSERT_TRUE(store->pane_set_ratio(ws, t, {Side::A}, 2.0f, std::nullopt));
    EXPECT_EQ(tab(ws, t).root.as_split()->a->as_split()->ratio, 0.95f);
    auto h = heard();
    EXPECT_EQ(as<delta::RatioChanged>(h.at(0)), (delta::RatioChanged{t, {Side::A}, 0.95f}));
    EXPECT_FALSE(store->pane_set_ratio(ws, t, {Side::B}, 0.5f, std::nullopt));
    EXPECT_FALSE(store->pane_set_ratio(ws, t, {Side::A, Side::A, Side::A}, 0.5f, std::nullopt));
    EXPECT_EQ(store->pane_set_ratio(ws, t, {}, std::nanf(""), std::nullopt).error().message(),
              "a split ratio must be a finite number");

    std::filesystem::remove(file);
    ASSERT_TRUE(store->pane_set_ratio(ws, t, {Side::A}, 0.95f, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(heard().size(), 1u);
}

TEST_F(MachineEdits, PaneMoveAcrossTabsClosesAnEmptiedSource) {
    WorkspaceId ws = new_workspace();
    TabId t1 = new_tab(ws, 1);
    TabId t2 = new_tab(ws, 2);
    ASSERT_TRUE(store->workspace_set_active_tab(ws, t1, std::nullopt));
    heard();
    EXPECT_EQ(store->pane_move(ws, 1, 1, Axis::Horizontal, false, std::nullopt).error().message(),
              "a pane cannot be moved next to itself");
    EXPECT_EQ(store->pane_move(ws, 1, 8, Axis::Horizontal, false, std::nullopt).error().message(),
              "workspace " + ws.to_string() + " has no pane 8");

    ASSERT_TRUE(store->pane_move(ws, 1, 2, Axis::Vertical, true, std::nullopt));
    EXPECT_EQ(tab_ids(ws), (std::vector<TabId>{t2}));
    EXPECT_EQ(tab(ws, t2).root, PaneNode::split(Axis::Vertical, 0.5f, leaf(1), leaf(2)));
    auto h = heard();
    EXPECT_EQ(tags(h), (std::vector<std::string>{"tab_closed", "active_tab_changed", "tab_restructured"}));
    EXPECT_EQ(record_ids(), (std::vector<PaneId>{1, 2}));  // the moved pane keeps its record
}

TEST_F(MachineEdits, PaneMoveWithinATabRestructuresItTwice) {
    WorkspaceId ws = new_workspace();
    TabId t = new_tab(ws, 1);
    ASSERT_TRUE(store->pane_split(ws, 1, Axis::Horizontal, PaneSeed{.pane = 2}, false, 0.5f, std::nullopt));
    ASSERT_TRUE(store->pane_split(ws, 2, Axis::Horizontal, PaneSeed{.pane = 3}, false, 0.5f, std::nullopt));
    heard();
    ASSERT_TRUE(store->pane_move(ws, 3, 1, Axis::Vertical, false, std::nullopt));
    auto h = heard();
    ASSERT_EQ(tags(h), (std::vector<std::string>{"tab_restructured", "tab_restructured"}));
    EXPECT_EQ(as<delta::TabRestructured>(h[0]).tab.root, PaneNode::split(Axis::Horizontal, 0.5f, leaf(1), leaf(2)));
    EXPECT_EQ(as<delta::TabRestructured>(h[1]).tab, tab(ws, t));
    EXPECT_EQ(tab(ws, t).root, PaneNode::split(Axis::Horizontal, 0.5f,
                                               PaneNode::split(Axis::Vertical, 0.5f, leaf(1), leaf(3)), leaf(2)));
}
