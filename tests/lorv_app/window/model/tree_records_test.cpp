// Pane trees turned into session records and back, attach decisions, tab
// focus queries and directional focus with its memory, on placeholder
// leaves of the test platform.

#include "lorv_app/window/model/focus_dir.hpp"
#include "lorv_app/window/model/session_convert.hpp"
#include "lorv_app/window/model/tab.hpp"

#include "lorv_app/pane_tree/tree_fixture.hpp"

namespace {

using namespace pane_tree_testing;
namespace w = lorv_app::window::model;
using lorv_app::pane_tree::Dir;

class WindowTreeTest : public TreeTest {
protected:
    // Rebuilds a record with a placeholder per leaf named by its pane id;
    // leaves listed in `fail` do not start.
    std::optional<Pane> restore(const w::SessionPane& record, std::string fail = "") {
        return w::session_to_pane(record, [&](const w::SessionPane::Leaf& leaf, std::optional<std::uint64_t>) -> std::optional<PaneSlot> {
            const char name = char(*leaf.pane);
            if (fail.find(name) != std::string::npos) return std::nullopt;
            return slot(name);
        });
    }
};

TEST_F(WindowTreeTest, RecordsRoundTripAndFailedSidesCollapse) {
    Pane tree = parse("h(A,v(B,C))", 0.3f);
    const w::SessionPane record = w::pane_to_session(tree, app);
    ASSERT_NE(record.as_split(), nullptr);
    EXPECT_FLOAT_EQ(record.as_split()->ratio, 0.3f);
    EXPECT_EQ(record.as_split()->first->as_leaf()->pane, std::uint64_t('A'));

    const std::pair<const char*, const char*> cases[] = {
        {"", "h(A,v(B,C))"},
        {"A", "v(B,C)"},
        {"B", "h(A,C)"},
        {"BC", "A"},
        {"ABC", "-"},
    };
    for (const auto& [fail, want] : cases) {
        auto back = restore(record, fail);
        EXPECT_EQ(back ? show(*back) : "-", want) << fail;
    }
    auto back = restore(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(ratios(*back), (std::vector<float>{0.3f, 0.3f}));
}

TEST_F(WindowTreeTest, AttachDecisions) {
    const auto mine = w::WorkspaceId::new_v4();
    const auto other = w::WorkspaceId::new_v4();
    const w::SessionPane::Leaf leaf{.pane = 7};
    const w::LivePanes live{{7, mine.to_string()}, {8, std::nullopt}};
    const w::LivePanes foreign{{7, other.to_string()}};
    const w::LivePanes unparsable{{7, std::string("not-a-uuid")}};
    EXPECT_EQ(w::attach_decision(false, leaf, live, mine), 7u);
    EXPECT_EQ(w::attach_decision(false, leaf, foreign, mine), std::nullopt);
    EXPECT_EQ(w::attach_decision(false, leaf, unparsable, mine), 7u);
    EXPECT_EQ(w::attach_decision(false, {.pane = 8}, live, mine), 8u);
    // Not listed, listing failed, or an empty list: the attach decides.
    EXPECT_EQ(w::attach_decision(false, {.pane = 9}, live, mine), 9u);
    EXPECT_EQ(w::attach_decision(false, leaf, std::nullopt, mine), 7u);
    EXPECT_EQ(w::attach_decision(false, leaf, w::LivePanes{}, mine), 7u);
    EXPECT_EQ(w::attach_decision(true, leaf, live, mine), std::nullopt);
    EXPECT_EQ(w::attach_decision(false, {}, live, mine), std::nullopt);
}

TEST_F(WindowTreeTest, FocusTargetFallsBackToTheFirstLeaf) {
    w::Tab tab(parse("h(A,B)"));
    EXPECT_EQ(tab.focus_target()->id(), id('A'));
    tab.last_focused = id('B');
    EXPECT_EQ(tab.focus_target()->id(), id('B'));
    tab.last_focused = id('Z');  // a leaf that is gone
    EXPECT_EQ(tab.focus_target()->id(), id('A'));
    // A placeholder titles nothing and counts no pane.
    auto label = tab.label_view(nullptr, app);
    EXPECT_EQ(label.fallback, "");
    EXPECT_EQ(label.pane_count, 0u);
    EXPECT_FALSE(label.alive);
    EXPECT_FALSE(label.title);
    w::Tab other(parse("C"));
    EXPECT_NE(tab.id, other.id);
    EXPECT_EQ(tab.id.to_string()[14], '4');
    EXPECT_NE(std::string("89ab").find(tab.id.to_string()[19]), std::string::npos);
}

struct DirStep {
    char from;
    Dir dir;
    char want;  // '-' for no move
};

TEST_F(WindowTreeTest, DirectionalFocusRemembersWhereItCameFrom) {
    struct Case {
        const char* layout;
        std::vector<DirStep> steps;
    };
    const Case cases[] = {
        // F on the left; T1 above T2 on the right.
        {"h(F,v(T,U))", {{'F', Dir::Right, 'T'}, {'U', Dir::Left, 'F'}, {'F', Dir::Right, 'U'}, {'T', Dir::Left, 'F'}, {'F', Dir::Right, 'T'}, {'F', Dir::Left, '-'}, {'T', Dir::Down, 'U'}, {'U', Dir::Up, 'T'}}},
        {"A", {{'A', Dir::Left, '-'}, {'A', Dir::Down, '-'}}},
        {"v(h(A,B),C)", {{'C', Dir::Up, 'A'}, {'B', Dir::Down, 'C'}, {'C', Dir::Up, 'B'}}},
    };
    for (const auto& c : cases) {
        slots.clear();
        names.clear();
        w::Tab tab(parse(c.layout));
        for (const auto& s : c.steps) {
            auto to = w::directional_target(tab, id(s.from), s.dir);
            EXPECT_EQ(to ? names[to->id()] : '-', s.want) << c.layout << " from " << s.from << " dir " << int(s.dir);
        }
    }
}

TEST_F(WindowTreeTest, ARememberedPaneThatNoLongerBordersIsNotTaken) {
    w::Tab tab(parse("h(F,v(T,U))"));
    ASSERT_EQ(names[w::directional_target(tab, id('U'), Dir::Left)->id()], 'F');
    // U leaves the right column: F's right neighbour is T alone.
    tab.pane = parse("v(h(F,T),U)");
    EXPECT_EQ(names[w::directional_target(tab, id('F'), Dir::Right)->id()], 'T');
    // Memory of a departed pane is pruned on the next move.
    tab.pane = parse("h(F,T)");
    ASSERT_TRUE(w::directional_target(tab, id('T'), Dir::Left));
    for (const auto& [key, value] : tab.focus_memory) {
        EXPECT_NE(key.first, id('U'));
        EXPECT_NE(value, id('U'));
    }
}

}  // namespace
