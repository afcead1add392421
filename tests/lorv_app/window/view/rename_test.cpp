// Renaming a tab, a group or the workspace in place: the input prefilled
// and selected, Enter or the loss of the focus committing, trimmed names,
// Escape and other ends without a commit.

#include "lorv_app/actions/actions.hpp"
#include "root_fixture.hpp"

namespace {

using namespace root_testing;
namespace a = lorv_app::actions;
using lorv::kit::TextInput;

class RenameTest : public RootServerTest {
protected:
    int saves = 0;
    Subscription saved;
    // The names handed to the sender replaced in SetUp, in the order of the commits.
    std::vector<std::string> sent;

    void SetUp() override {
        RootServerTest::SetUp();
        saved = app.subscribe<w::SessionSaved, w::LorvApp>(state,
                                                           [this](const Entity<w::LorvApp>&, const w::SessionSaved&, App&) { ++saves; });
        view().send_workspace_rename = [this](App&, const w::WorkspaceId&, std::string name) { sent.push_back(name); };
    }
    // Needs a tab rename in progress: the optional is dereferenced unchecked, so tests start one
    // or assert it first.
    Entity<TextInput> tab_input() { return view().renaming->input; }
    void type_into(const Entity<TextInput>& input, std::string text) {
        input.update(app, [&](TextInput& t, Context<TextInput>& cx) { t.set_value(std::move(text), cx); });
        frame();
    }
    std::string value(const Entity<TextInput>& input) { return input.read(app)->value(); }
    std::string selected(const Entity<TextInput>& input) { return input.read(app)->buffer().selected_text(); }
    void start_tab_rename(std::size_t i) {
        on_root([i](rv::RootView& r, auto& cx) { r.start_rename(i, *cx.app().window(r.window_id()), cx); });
        // A few frames give the new input time to take the focus and be laid out before a test
        // looks at it or moves the focus away.
        for (int n = 0; n < 4; ++n) frame();
    }
};

TEST_F(RenameTest, EnterCommitsATrimmedNameAndAnEmptyOneClearsIt) {
    open_tabs(1);
    dispatch(a::RenameTab{});
    for (int n = 0; n < 4; ++n) frame();
    ASSERT_TRUE(view().renaming);
    const auto input = tab_input();
    EXPECT_TRUE(window().focused_id() == input.read(app)->focus_handle().id());
    // The prefilled label is selected whole, so typing replaces it.
    EXPECT_EQ(selected(input), value(input));
    type_into(input, "  build  ");
    saves = 0;
    key("enter");
    EXPECT_FALSE(view().renaming);
    EXPECT_EQ(st().tabs[0].name, std::optional<std::string>("build"));
    EXPECT_EQ(saves, 1);

    start_tab_rename(0);
    EXPECT_EQ(value(tab_input()), "build");
    // Spaces alone trim to an empty name, which takes "build" away again and leaves the tab
    // without a name rather than with an empty one.
    type_into(tab_input(), "   ");
    key("enter");
    EXPECT_EQ(st().tabs[0].name, std::nullopt);
}

TEST_F(RenameTest, AnUnchangedLabelChangesNothingAndSavesNothing) {
    open_tabs(1);
    start_tab_rename(0);
    const std::string label = value(tab_input());
    // Trimmed, this is the prefilled label again. The tab had no name of its own, and Enter must
    // not turn the label it merely shows into one, so the name stays unset.
    type_into(tab_input(), " " + label + " ");
    saves = 0;
    key("enter");
    EXPECT_FALSE(view().renaming);
    EXPECT_EQ(st().tabs[0].name, std::nullopt);
    EXPECT_EQ(saves, 0);
}

TEST_F(RenameTest, LosingTheFocusCommitsAsEnterDoes) {
    open_tabs(1);
    start_tab_rename(0);
    type_into(tab_input(), "logs");
    // The keyboard goes to the window's own handle with no key pressed in the input; the outcome
    // is looked at after one more frame.
    window().focus(st().focus_handle);
    frame();
    EXPECT_FALSE(view().renaming);
    EXPECT_EQ(st().tabs[0].name, std::optional<std::string>("logs"));
}

TEST_F(RenameTest, EscapePutsEachRenameAwayUnchangedAndGivesTheKeyboardBack) {
    open_tabs(1);
    const auto group = w::GroupKey::custom("infra");
    on_state([&](w::LorvApp& s, auto&) { s.tabs[0].group = group; });
    frame();
    struct Case {
        const char* what;
        std::function<void()> start;
        // Asked afresh on each call: an input while that rename is open, nothing once it has
        // ended. The same function thus checks both the start and the end.
        std::function<std::optional<Entity<TextInput>>()> input;
    };
    const Case cases[] = {
        {"tab", [&] { start_tab_rename(0); },
         [&]() -> std::optional<Entity<TextInput>> { return view().renaming ? std::optional(view().renaming->input) : std::nullopt; }},
        {"workspace", [&] { dispatch(a::RenameWorkspace{}); },
         [&]() -> std::optional<Entity<TextInput>> {
             return view().workspace_rename ? std::optional(view().workspace_rename->input) : std::nullopt;
         }},
        {"group", [&] { on_root([&](rv::RootView& r, auto& cx) { r.start_group_rename(group, *cx.app().window(r.window_id()), cx); }); },
         [&]() -> std::optional<Entity<TextInput>> {
             return view().group_rename ? std::optional(view().group_rename->input) : std::nullopt;
         }},
    };
    for (const auto& c : cases) {
        c.start();
        for (int n = 0; n < 4; ++n) frame();
        // The test holds on to this handle, so the input's focus id can still be compared after
        // the rename has let go of it.
        const auto input = c.input();
        ASSERT_TRUE(input) << c.what;
        type_into(*input, "changed");
        saves = 0;
        key("escape");
        frame();
        EXPECT_FALSE(c.input()) << c.what;
        EXPECT_TRUE(window().focused_id() != input->read(app)->focus_handle().id()) << c.what;
        EXPECT_EQ(saves, 0) << c.what;
    }
    EXPECT_EQ(st().tabs[0].name, std::nullopt);
    EXPECT_EQ(st().tabs[0].group, group);
    EXPECT_TRUE(sent.empty());
}

TEST_F(RenameTest, ANewRenameOrAClosedTabEndsTheOldOneWithoutACommit) {
    open_tabs(2);
    start_tab_rename(0);
    type_into(tab_input(), "first");
    // Starting on tab 1 replaces the rename of tab 0 and throws "first" away. The focus leaves the
    // old input here too, but this must not count as the loss of focus that commits.
    start_tab_rename(1);
    EXPECT_EQ(view().renaming->tab_id, st().tabs[1].id);
    EXPECT_EQ(st().tabs[0].name, std::nullopt);
    type_into(tab_input(), "second");
    // The tab being renamed is closed, and "second" goes with it: the tab that remains must not
    // receive the name.
    on_state([](w::LorvApp& s, auto& cx) { s.close_tab_inner(1, true, cx); });
    frame();
    EXPECT_FALSE(view().renaming);
    EXPECT_EQ(st().tabs.size(), 1u);
    EXPECT_EQ(st().tabs[0].name, std::nullopt);
}

TEST_F(RenameTest, TheRenameFollowsItsTabWhenTheTabMoves) {
    open_tabs(2);
    const auto id = st().tabs[0].id;
    // The rename starts at index 0, and the order {1, 0} then moves its tab to 1. If it held on to
    // the index, "moved" would go to the other tab, so it has to find its tab by id.
    start_tab_rename(0);
    *view().drops.reorder = rv::TabReorder{{1, 0}, std::nullopt, true, id, false};
    window().refresh();
    frame();
    ASSERT_EQ(st().tabs[1].id, id);
    type_into(tab_input(), "moved");
    key("enter");
    EXPECT_EQ(st().tabs[1].name, std::optional<std::string>("moved"));
    EXPECT_EQ(st().tabs[0].name, std::nullopt);
}

TEST_F(RenameTest, EveryWorkspaceCommitSendsARenameShownInTheTitleArea) {
    dispatch(a::RenameWorkspace{});
    for (int n = 0; n < 4; ++n) frame();
    ASSERT_TRUE(view().workspace_rename);
    const auto input = view().workspace_rename->input;
    // A workspace without a name: nothing to select.
    EXPECT_EQ(value(input), "");
    EXPECT_TRUE(window().focused_id() == input.read(app)->focus_handle().id());
    // The input is drawn in the title area, where typing is seen.
    const auto drawn = input.read(app)->layout()->bounds;
    EXPECT_GT(drawn.size.width, 0);
    EXPECT_LT(drawn.origin.y, 40);
    type_into(input, "  Backend ");
    key("enter");
    EXPECT_FALSE(view().workspace_rename);
    dispatch(a::RenameWorkspace{});
    for (int n = 0; n < 4; ++n) frame();
    // Enter without typing. A tab drops an unchanged label, but the workspace sends every commit.
    // The sender here only records, so the workspace still has no name and the second entry is
    // empty.
    key("enter");
    EXPECT_EQ(sent, (std::vector<std::string>{"Backend", ""}));
}

}  // namespace
