// What the tab area tells a screen reader beyond what it draws: the "+"
// menu's rows are pressed by the client as a click presses them, and the
// sidebar is a tree whose groups hold their tabs.

#include <gtest/gtest.h>

#include <algorithm>

#include "strip_fixture.hpp"

namespace tab_strip_testing {
namespace {

using ts::GroupKey;

class AreaAccess : public AreaTest {
protected:
    void SetUp() override {
        AreaTest::SetUp();
        ops.connect_host = [this](ts::Uuid, bool split) { log.push_back(split ? "split host" : "connect"); };
    }
    const AccessTree& tree() { return window().access_tree(); }
    int find(AccessRole role, const std::string& name) {
        return tree().find_if([&](const AccessNode& n) { return n.info.role == role && n.info.name == name; });
    }
    const AccessNode* node(AccessRole role, const std::string& name) {
        const int i = find(role, name);
        return i < 0 ? nullptr : &tree().nodes[static_cast<std::size_t>(i)];
    }
    const AccessNode* parent_of(const AccessNode& n) { return n.parent < 0 ? nullptr : &tree().nodes[static_cast<std::size_t>(n.parent)]; }
    bool run(const AccessNode* n, const char* action) {
        if (!n) return false;
        const bool ran = window().run_access_action(n->key, action);
        platform.run_until_parked();
        return ran;
    }
    void open_menu() {
        const std::optional<Point> button = plus_button();
        ASSERT_TRUE(button);
        click(*button);
        ASSERT_TRUE(has("\"Local\""));
    }
};

// Each kind of row: a shell opens its tab, a saved host connects, the
// button of the checked hosts opens them; each closes the menu as a click
// does. A host's toggle checks it as its box does and leaves the menu open.
TEST_F(AreaAccess, TheNewTabMenusRowsArePressedAsAClickPressesThem) {
    tabs = {tab("a")};
    shells = {{"zsh", {"/bin/zsh", {}, true}}, {"fish", {"/usr/bin/fish", {}, false}}};
    hosts = {ts::HostGroup{"", {{ts::Uuid::new_v4(), "alpha", "me@alpha"}}}};
    open_area();
    app.set_accessibility_active(true);
    platform.run_until_parked();
    struct Case {
        const char* row;
        const char* logged;
    } cases[] = {{"fish", "new /usr/bin/fish"}, {"zsh", "new /bin/zsh"}, {"alpha", "connect"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        open_menu();
        const AccessNode* row = node(AccessRole::MenuItem, std::string(c.row) + (std::string(c.row) == "alpha" ? " me@alpha" : ""));
        ASSERT_TRUE(row) << tree().nodes.size();
        EXPECT_TRUE(run(row, "press"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.logged);
        EXPECT_FALSE(has("\"Local\""));  // closed
    }
    open_menu();
    EXPECT_TRUE(run(node(AccessRole::MenuItem, "alpha me@alpha"), "toggle"));
    EXPECT_EQ(st().checked_hosts.size(), 1u);
    EXPECT_TRUE(has("\"Local\""));
    EXPECT_TRUE(node(AccessRole::MenuItem, "alpha me@alpha")->info.has(access_state::Checked));
    EXPECT_TRUE(run(node(AccessRole::MenuItem, "Open 1"), "press"));
    EXPECT_EQ(log.back(), "open 1");
    EXPECT_FALSE(has("\"Local\""));
}

class SidebarAccess : public AreaAccess {
protected:
    void SetUp() override {
        AreaAccess::SetUp();
        settings.tabs_left = true;
    }
    // The names of the tree items right under `n`, in order.
    std::vector<std::string> items_under(const AccessNode& n) {
        std::vector<std::string> out;
        for (int c : n.children)
            if (tree().nodes[static_cast<std::size_t>(c)].info.role == AccessRole::TreeItem) out.push_back(tree().nodes[static_cast<std::size_t>(c)].info.name);
        return out;
    }
    const AccessNode* sidebar() { return node(AccessRole::Tree, "Sidebar"); }
};

// A group is a branch of the sidebar's tree holding its tabs, folded or
// open; tabs in no group are the tree's own items.
TEST_F(SidebarAccess, AGroupHoldsItsTabsAndIsToldFoldedOrOpen) {
    tabs = {tab("a1"), tab("w1"), tab("a2"), tab("loose")};
    tabs[0].group = tabs[2].group = GroupKey::path("/src/a");
    tabs[1].group = GroupKey::custom("web");
    open_area({900, 500});
    app.set_accessibility_active(true);
    platform.run_until_parked();
    ASSERT_TRUE(sidebar());
    const AccessNode* a = node(AccessRole::TreeItem, "a");
    const AccessNode* web = node(AccessRole::TreeItem, "web");
    ASSERT_TRUE(a && web);
    EXPECT_EQ(parent_of(*a)->key, sidebar()->key);
    EXPECT_EQ(items_under(*a), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(items_under(*web), (std::vector<std::string>{"w1"}));
    EXPECT_TRUE(a->info.has(access_state::Expandable | access_state::Expanded));
    const AccessNode* loose = node(AccessRole::TreeItem, "loose");
    ASSERT_TRUE(loose);
    EXPECT_NE(parent_of(*loose)->key, a->key);
    EXPECT_NE(parent_of(*loose)->key, web->key);
    // The selected tab is the active one; the client's press activates a tab.
    EXPECT_TRUE(node(AccessRole::TreeItem, "a1")->info.has(access_state::Selected));
    EXPECT_TRUE(run(node(AccessRole::TreeItem, "a2"), "press"));
    EXPECT_EQ(log.back(), "activate 2");
    // Folded by the client's press on the group: told folded, no tabs under it.
    ops.update_config = [this](std::function<void(lorv_core::config::Config&)> f) {
        lorv_core::config::Config c;
        c.sidebar_collapsed_groups = settings.collapsed_groups;
        f(c);
        settings.collapsed_groups = c.sidebar_collapsed_groups;
    };
    open_area({900, 500});
    EXPECT_TRUE(run(node(AccessRole::TreeItem, "a"), "press"));
    redraw();
    a = node(AccessRole::TreeItem, "a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->info.has(access_state::Expandable));
    EXPECT_FALSE(a->info.has(access_state::Expanded));
    EXPECT_TRUE(items_under(*a).empty());
    EXPECT_EQ(find(AccessRole::TreeItem, "a1"), -1);
}

// A long group scrolled so that its heading is above the list's top: the
// rows in view still hang under their group, told by its name.
TEST_F(SidebarAccess, TabsWhoseGroupsHeadingIsScrolledOutStillHangUnderIt) {
    for (int i = 0; i < 40; ++i) {
        tabs.push_back(tab("t" + std::to_string(i)));
        tabs.back().group = GroupKey::custom("long");
    }
    active = 39;
    open_area({900, 300});
    app.set_accessibility_active(true);
    for (int i = 0; i < 4; ++i) redraw();
    ASSERT_FALSE(has("\"LONG\""));  // the heading is scrolled out
    ASSERT_TRUE(has("\"t39\""));
    const AccessNode* group = node(AccessRole::TreeItem, "long");
    ASSERT_TRUE(group);
    EXPECT_EQ(std::count_if(tree().nodes.begin(), tree().nodes.end(), [](const AccessNode& n) { return n.info.name == "long"; }), 1);
    const AccessNode* last = node(AccessRole::TreeItem, "t39");
    ASSERT_TRUE(last);
    EXPECT_EQ(parent_of(*last)->key, group->key);
    EXPECT_EQ(parent_of(*group)->key, sidebar()->key);
}

}  // namespace
}  // namespace tab_strip_testing
