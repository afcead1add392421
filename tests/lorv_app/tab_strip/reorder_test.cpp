// The drag-reorder preview and the sidebar's sections.

#include "lorv_app/tab_strip/reorder.hpp"

#include <gtest/gtest.h>

#include "lorv_app/tab_strip/sections.hpp"

namespace lorv_app::tab_strip {
namespace {

using V = std::vector<std::size_t>;

// Chip i starts at i * (width + gap), so width 100 and gap 6 put the slots at 0, 106 and 212. The
// target starts as the dragged chip's own slot, and grab is the pointer's distance from that
// chip's left edge.
Reorder row_of(std::size_t n, float width, float gap, std::size_t dragged, float grab) {
    Reorder r;
    for (std::size_t i = 0; i < n; ++i) r.slots.push_back({{static_cast<float>(i) * (width + gap), 0}, {width, 30}});
    r.dragged = r.target = dragged;
    r.grab = {grab, 10};
    r.gap = gap;
    return r;
}

TEST(ReorderPreview, ThreeChipsDraggedRightAndPastTheEnds) {
    Reorder r = row_of(3, 100, 6, 0, 30);
    // The dragged chip's left edge is pointer minus grab, 120 - 30 = 90, and its right edge 190:
    // past the second chip's centre at 156, short of the third's at 262.
    auto p = preview(&r, StripScope{}, 3, {120, 10});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->target, 1u);
    EXPECT_EQ(p->order, (V{1, 0, 2}));
    // An offset is where a chip starts relative to its new place: chip 1 now belongs 106 further
    // left, so it starts 106 to the right. drag_offset is measured from the target slot, 90 - 106
    // = -16.
    EXPECT_FLOAT_EQ(p->offsets[1], 106);
    EXPECT_FLOAT_EQ(p->drag_offset, -16);
    EXPECT_EQ(p->generation, 1u);
    // Moving without crossing a centre: no new jump.
    p = preview(&r, StripScope{}, 3, {125, 10});
    EXPECT_EQ(p->generation, 1u);
    EXPECT_EQ(p->offsets, (std::vector<float>{0, 0, 0}));
    p = preview(&r, StripScope{}, 3, {500, 10});
    EXPECT_EQ(p->order, (V{1, 2, 0}));
    EXPECT_FLOAT_EQ(p->drag_offset, 0);  // clamped to the last slot
    p = preview(&r, StripScope{}, 3, {20, 10});
    EXPECT_EQ(p->target, 0u);
    EXPECT_FLOAT_EQ(p->drag_offset, 0);
}

TEST(ReorderPreview, FiveTabsThereAndBack) {
    Reorder r = row_of(5, 100, 4, 2, 50);
    // Trailing edge past the fourth's centre (364): lead > 264.
    auto p = preview(&r, StripScope{}, 5, {50 + 265, 0});
    EXPECT_EQ(p->target, 3u);
    EXPECT_EQ(p->order, (V{0, 1, 3, 2, 4}));
    // The tab passed over moves one step (100 + 4) left, while the dragged tab's own displacement
    // is the way from its slot at 208 to the target's at 312.
    EXPECT_FLOAT_EQ(r.displacement(3, 3), -104);
    EXPECT_FLOAT_EQ(r.displacement(2, 3), 104);
    // Leading edge strictly before the second's centre (154).
    p = preview(&r, StripScope{}, 5, {50 + 153.5f, 0});
    EXPECT_EQ(p->target, 1u);
    EXPECT_FLOAT_EQ(r.displacement(1, 1), 104);
}

TEST(ReorderPreview, Displacements) {
    Reorder r = row_of(3, 100, 6, 0, 0);
    EXPECT_FLOAT_EQ(r.displacement(0, 2), 212);
    EXPECT_FLOAT_EQ(r.displacement(1, 2), -106);
    EXPECT_FLOAT_EQ(r.displacement(2, 2), -106);
    EXPECT_FLOAT_EQ(r.displacement(1, 0), 0);
    r.dragged = 2;
    EXPECT_FLOAT_EQ(r.displacement(2, 0), -212);
    EXPECT_FLOAT_EQ(r.displacement(0, 0), 106);
}

TEST(ReorderPreview, NoneForOtherScopesCountsAndFinishedDrags) {
    Reorder r = row_of(3, 100, 6, 0, 0);
    r.scope = SectionScope{GroupKey::path("/src/a/")};
    r.horizontal = false;
    // This call has to succeed for the refusals after it to mean anything, as they differ from it
    // only in scope or count. The trailing slash makes no different key.
    EXPECT_TRUE(preview(&r, SectionScope{GroupKey::path("/src/a")}, 3, {0, 0}));
    EXPECT_FALSE(preview(&r, SectionScope{GroupKey::path("/src/b")}, 3, {0, 0}));
    EXPECT_FALSE(preview(&r, SectionScope{std::nullopt}, 3, {0, 0}));
    EXPECT_FALSE(preview(&r, StripScope{}, 3, {0, 0}));
    EXPECT_FALSE(preview(&r, SectionScope{GroupKey::path("/src/a")}, 4, {0, 0}));
    // An order for another scope is dropped, so pending stays empty.
    set_pending(&r, GroupsScope{}, {2, 1, 0});
    EXPECT_FALSE(r.pending);
    set_pending(&r, SectionScope{GroupKey::path("/src/a")}, {2, 1, 0});
    EXPECT_EQ(r.pending, (V{2, 1, 0}));
    r.finished = true;
    EXPECT_FALSE(preview(&r, SectionScope{GroupKey::path("/src/a")}, 3, {0, 0}));
    EXPECT_FALSE(preview(nullptr, StripScope{}, 3, {0, 0}));
}

TEST(ReorderPreview, AnItemNeverLaidOutKeepsItsSide) {
    Reorder r = row_of(3, 100, 6, 2, 0);
    // Only the size is cleared: the slot keeps its origin at 0, and a pointer at -500 is left of
    // it, so position alone would not keep the drag out.
    r.slots[0].size = {0, 0};
    auto p = preview(&r, StripScope{}, 3, {-500, 0});
    EXPECT_EQ(p->target, 1u);  // passes the second, never the unsized first
}

std::optional<GroupKey> custom(const char* n) { return GroupKey::custom(n); }
std::optional<GroupKey> path(const char* p) { return GroupKey::path(p); }

TEST(SidebarSections, RepositoriesFoldersCustomGroupsAndScratch) {
    // /r1 and /r1/ share a section. Tabs without a key gather in Scratch at the end, although tab
    // 1 comes before the tab of work.
    const auto s = sidebar_sections({path("/r1"), std::nullopt, custom("work"), path("/r1/"), std::nullopt});
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].name, "r1");
    EXPECT_EQ(s[0].tabs, (V{0, 3}));
    EXPECT_EQ(s[1].name, "work");
    EXPECT_EQ(s[2].name, "Scratch");
    EXPECT_FALSE(s[2].key);
    EXPECT_EQ(s[2].tabs, (V{1, 4}));
    // No keys at all: one unnamed section.
    const auto flat = sidebar_sections({std::nullopt, std::nullopt});
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_FALSE(flat[0].name);
    EXPECT_EQ(concatenated(s), (V{0, 3, 2, 1, 4}));
}

TEST(SidebarSections, EqualFolderNamesTakeLeadingComponents) {
    auto names = [](std::vector<std::optional<GroupKey>> keys) {
        std::vector<std::string> out;
        for (const auto& s : sidebar_sections(keys)) out.push_back(s.name.value_or("-"));
        return out;
    };
    EXPECT_EQ(names({path("/a/x/proj"), path("/b/y/proj")}), (std::vector<std::string>{"x/proj", "y/proj"}));
    EXPECT_EQ(names({path("/a/x/proj")}), (std::vector<std::string>{"proj"}));
    // The first two still collide as x/p and take a third component; the last is already unique as
    // y/p.
    EXPECT_EQ(names({path("/a/x/p"), path("/b/x/p"), path("/c/y/p")}),
              (std::vector<std::string>{"a/x/p", "b/x/p", "y/p"}));
    EXPECT_EQ(names({path("/"), path("/srv/./www")}), (std::vector<std::string>{"/", "www"}));
}

TEST(SidebarSections, GroupAndRowOrdersBecomeTabPermutations) {
    const std::vector<std::optional<GroupKey>> keys = {path("/a"), custom("b"), path("/a"), std::nullopt, custom("b")};
    const auto s = sidebar_sections(keys);  // a: 0 2, b: 1 4, Scratch: 3
    // The order lists only the sections with a key; Scratch is not in it and its tab stays last.
    EXPECT_EQ(tabs_in_group_order(s, {1, 0}), (V{1, 4, 0, 2, 3}));
    EXPECT_EQ(tabs_in_group_order(s, {0, 1}), (V{0, 2, 1, 4, 3}));
    // Tab 2 picks the section, here a with tabs 0 and 2; {1, 0} reorders the rows inside it and
    // the other sections follow unchanged.
    EXPECT_EQ(tabs_after_row_move(keys, 2, {1, 0}), (V{2, 0, 1, 4, 3}));
    EXPECT_EQ(custom_group_names(keys), (std::vector<std::string>{"b"}));
    EXPECT_EQ(next_group_name("New Group", {"New Group", "new group", "New Group 2"}), "New Group 3");
    // The comparison minds case, so "new group" leaves "New Group" free.
    EXPECT_EQ(next_group_name("New Group", {"new group"}), "New Group");
    EXPECT_EQ(moved_order(4, 3, 0), (V{3, 0, 1, 2}));
    EXPECT_TRUE(is_identity(moved_order(4, 2, 2)));
}

}  // namespace
}  // namespace lorv_app::tab_strip
