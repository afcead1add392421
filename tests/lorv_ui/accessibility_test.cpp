// The accessibility tree a window builds from its elements while an
// assistive client listens, and the changes it tells the platform.

#include "ui_fixture.hpp"

#include <algorithm>

namespace lorv::ui::testing {
namespace {

// What the view in open_panel() shows. The builder reads these fields afresh each time it runs, so
// a test changes one and calls redraw() to get a frame with the new value. The focus handles are
// made once here rather than in the builder, so every frame tracks the same two.
struct Panel {
    std::string button_name = "Save";
    bool checked = false;
    bool show_notice = false;
    double volume = 3;
    int pressed = 0;
    FocusHandle first = FocusHandle::make();
    FocusHandle second = FocusHandle::make();
};

class AccessibilityTest : public UiTest {
protected:
    Panel panel;

    // Draws the panel the tests look up by name: two focusable controls, a slider that can neither
    // be focused nor clicked, and a label inside a plain box. The lambda keeps only this, so later
    // changes to panel show in the next frame.
    void open_panel() {
        open([this](Window&, Context<FnView>&) -> AnyElement {
            std::vector<AnyElement> kids;
            kids.push_back(div()
                               .id("save")
                               .track_focus(panel.first)
                               .tab_stop()
                               .w(px(80))
                               .h(px(20))
                               .on_click([this](const ClickEvent& e, Window&, App&) {
                                   // Counts keyboard clicks only, so a press from a client adds to
                                   // pressed just when it arrives as a keyboard click.
                                   if (e.is_keyboard()) ++panel.pressed;
                               })
                               .accessible(Accessible(AccessRole::Button, panel.button_name)));
            kids.push_back(div()
                               .id("wrap")
                               .track_focus(panel.second)
                               .tab_stop()
                               .w(px(80))
                               .h(px(20))
                               .accessible(Accessible(AccessRole::CheckBox, "Wrap lines")
                                               .state(access_state::Checkable)
                                               .state(access_state::Checked, panel.checked)));
            // Has no focus handle and no click handler, which makes it the node that must refuse
            // both "press" and focus.
            kids.push_back(div().id("volume").w(px(80)).h(px(20)).accessible(
                Accessible(AccessRole::Slider, "Volume").with_value({panel.volume, 0, 10, 1, ""})));
            // A plain box is no node: its child hangs from the nearest one.
            kids.push_back(div().child(div().id("label").accessible(Accessible(AccessRole::Label, "Hint"))));
            // Comes last, so showing it leaves the order of the other children as it was.
            if (panel.show_notice) kids.push_back(div().id("notice").accessible(Accessible(AccessRole::Alert, "Saved")));
            return div().id("panel").accessible(Accessible(AccessRole::Group, "Settings")).children(std::move(kids));
        });
    }
    const AccessTree& tree() { return window().access_tree(); }
    // Finds a node by its exact name in the current tree; the first match wins. A missing name is
    // recorded as a failure and node 0 is returned in place of index -1, so the tree must hold at
    // least a root. ASSERT_GE can't be used here because it needs a function returning void. The
    // reference points into the tree: look the node up again after a redraw.
    const AccessNode& named(const std::string& name) {
        int i = tree().find_if([&](const AccessNode& n) { return n.info.name == name; });
        EXPECT_GE(i, 0) << name;
        return tree().nodes[static_cast<std::size_t>(std::max(i, 0))];
    }
    // Whether an event of this kind was recorded for the node that has this name now. Events carry
    // keys, not names, so after a rename the new name must be passed. A name that is not in the
    // tree gives false. Events pile up until clear_access_events(), so clear them before the step
    // under test.
    bool told(AccessEventKind kind, const std::string& name) {
        const auto& events = test_window().access_events();
        const AccessNode* node = nullptr;
        int i = tree().find_if([&](const AccessNode& n) { return n.info.name == name; });
        if (i >= 0) node = &tree().nodes[static_cast<std::size_t>(i)];
        return node && std::find(events.begin(), events.end(), AccessEvent{kind, node->key}) != events.end();
    }
    // Turns the listening client on and runs the pending work, after which the tree can be read.
    // The tests open their view first.
    void activate() {
        app.set_accessibility_active(true);
        platform.run_until_parked();
    }
};

TEST_F(AccessibilityTest, NothingIsBuiltWhileNoClientListens) {
    open_panel();
    EXPECT_TRUE(tree().empty());
    EXPECT_EQ(test_window().access_updates(), 0);
}

TEST_F(AccessibilityTest, TheTreeFollowsTheElementsWithRolesAndStates) {
    open_panel();
    // Set before the client listens, so the first tree already has the title as the root's name.
    window().set_title("lorv");
    activate();
    ASSERT_FALSE(tree().empty());
    const AccessNode& root = tree().nodes[0];
    EXPECT_EQ(root.info.role, AccessRole::Window);
    EXPECT_EQ(root.info.name, "lorv");
    ASSERT_EQ(root.children.size(), 1u);
    const AccessNode& group = named("Settings");
    // Parents and children are indices into tree().nodes, and the window's root is node 0.
    EXPECT_EQ(group.parent, 0);
    std::vector<std::string> names;
    for (int c : group.children) names.push_back(tree().nodes[static_cast<std::size_t>(c)].info.name);
    // "Hint" is listed beside the controls although a plain box lies between it and the panel. The
    // order is that in which the elements were added.
    EXPECT_EQ(names, (std::vector<std::string>{"Save", "Wrap lines", "Volume", "Hint"}));
    EXPECT_TRUE(named("Save").info.has(access_state::Focusable));
    EXPECT_FALSE(named("Volume").info.has(access_state::Focusable));
    EXPECT_TRUE(named("Wrap lines").info.has(access_state::Checkable));
    EXPECT_FALSE(named("Wrap lines").info.has(access_state::Checked));
    EXPECT_EQ(named("Volume").info.value->current, 3);
    EXPECT_EQ(named("Save").bounds.size, (Size{80, 20}));
}

TEST_F(AccessibilityTest, KeysStayTheSameAcrossFrames) {
    open_panel();
    activate();
    // The key is copied out, since the redraw below replaces the tree it was read from. Another
    // node is renamed, so "Hint" can still be found by name afterwards.
    const std::uint64_t before = named("Hint").key;
    panel.button_name = "Save All";
    redraw();
    EXPECT_EQ(named("Hint").key, before);
}

TEST_F(AccessibilityTest, FocusNameValueAndStateChangesAreTold) {
    open_panel();
    activate();
    // Drops what activation itself reported, so that the checks below see only the focus moves.
    test_window().clear_access_events();

    // Nothing has the focus yet, so the first step lands on the first tab stop, "Save", and the
    // next one on "Wrap lines".
    window().focus_next();
    platform.run_until_parked();
    EXPECT_TRUE(told(AccessEventKind::Focus, "Save"));
    EXPECT_TRUE(named("Save").info.has(access_state::Focused));
    // focused is an index into the nodes, not a key, hence the conversion through index_of().
    EXPECT_EQ(tree().focused, tree().index_of(named("Save").key));
    window().focus_next();
    platform.run_until_parked();
    EXPECT_TRUE(told(AccessEventKind::Focus, "Wrap lines"));
    EXPECT_FALSE(named("Save").info.has(access_state::Focused));

    test_window().clear_access_events();
    // Three different nodes change within a single frame, and each must get its own kind of event.
    panel.button_name = "Save All";
    panel.checked = true;
    panel.volume = 4;
    redraw();
    EXPECT_TRUE(told(AccessEventKind::NameChanged, "Save All"));
    EXPECT_TRUE(told(AccessEventKind::StateChanged, "Wrap lines"));
    EXPECT_TRUE(told(AccessEventKind::ValueChanged, "Volume"));
    // The focus did not move: no focus event again.
    EXPECT_FALSE(told(AccessEventKind::Focus, "Wrap lines"));

    test_window().clear_access_events();
    // Nothing changed since the last frame. Events come from differences between frames, so a
    // plain redraw must report none.
    redraw();
    EXPECT_TRUE(test_window().access_events().empty());
}

TEST_F(AccessibilityTest, ANewNoticeIsAnAlertAndChangesItsParentsChildren) {
    open_panel();
    activate();
    test_window().clear_access_events();
    // The notice has to appear after activation: it is the arrival of a new alert node that is
    // told, together with a change of children on the group that holds it.
    panel.show_notice = true;
    redraw();
    EXPECT_TRUE(told(AccessEventKind::Alert, "Saved"));
    EXPECT_TRUE(told(AccessEventKind::ChildrenChanged, "Settings"));
}

TEST_F(AccessibilityTest, AClientPressesAClickableBoxAndFocusesAControl) {
    open_panel();
    activate();
    // The press reaches the box's on_click as a keyboard click, which is why pressed goes to 1. It
    // is refused with false for a node without a click handler and for a key that belongs to no
    // node.
    EXPECT_TRUE(window().run_access_action(named("Save").key, "press"));
    EXPECT_EQ(panel.pressed, 1);
    EXPECT_FALSE(window().run_access_action(named("Volume").key, "press"));
    EXPECT_FALSE(window().run_access_action(12345, "press"));

    EXPECT_TRUE(window().focus_access_node(named("Wrap lines").key));
    platform.run_until_parked();
    // Asking through the node's key moves the real keyboard focus to the handle the element
    // tracks. "Volume" tracks none, so the request below returns false.
    EXPECT_TRUE(panel.second.is_focused(window()));
    EXPECT_FALSE(window().focus_access_node(named("Volume").key));
}

TEST_F(AccessibilityTest, TheTreeIsDroppedWhenTheClientGoes) {
    open_panel();
    activate();
    ASSERT_FALSE(tree().empty());
    // Dropping the tree counts as one more update, which tells the platform it is gone. After that
    // a redraw adds none, as nobody listens.
    const int updates = test_window().access_updates();
    app.set_accessibility_active(false);
    platform.run_until_parked();
    EXPECT_TRUE(tree().empty());
    EXPECT_EQ(test_window().access_updates(), updates + 1);
    redraw();
    EXPECT_EQ(test_window().access_updates(), updates + 1);
}

// The row's name stops at the nested node: "Ctrl+Shift+D" names the inner label and is not joined
// to the row's. Since named() compares whole names, a row called by both texts would not be found.
TEST_F(AccessibilityTest, ANamelessNodeIsNamedByTheTextsDrawnInside) {
    open([](Window&, Context<FnView>&) -> AnyElement {
        return div().id("row").accessible(Accessible(AccessRole::ListItem)).child(text("Split Down")).child(div().id("keys").accessible(Accessible(AccessRole::Label)).child(text("Ctrl+Shift+D")));
    });
    activate();
    EXPECT_EQ(named("Split Down").info.role, AccessRole::ListItem);
    EXPECT_EQ(named("Ctrl+Shift+D").info.role, AccessRole::Label);
}

TEST_F(AccessibilityTest, AControlWithoutANameTakesItsRowsLabel) {
    open([](Window&, Context<FnView>&) -> AnyElement {
        return div().id("row").accessible(Accessible(AccessRole::Group, "Wrap lines").describe("Long lines go on below")).child(div().id("switch").accessible(Accessible(AccessRole::Switch)));
    });
    activate();
    // Looked up by role, because the name is what the test is about.
    const AccessNode& sw = tree().nodes[static_cast<std::size_t>(
        tree().find_if([](const AccessNode& n) { return n.info.role == AccessRole::Switch; }))];
    EXPECT_EQ(sw.info.name, "Wrap lines");
    EXPECT_EQ(sw.info.description, "Long lines go on below");
}

TEST_F(AccessibilityTest, TheCurrentItemAroundTheFocusedFieldHasTheClientsFocus) {
    // A palette: the field keeps the keyboard while the arrows move the
    // highlighted row, which is what the client is told is focused.
    int lit = 0;
    // Captured by reference like lit, so the builder picks up both at the next redraw.
    std::string first_row = "New Tab";
    FocusHandle field = FocusHandle::make();
    open([&](Window&, Context<FnView>&) -> AnyElement {
        std::vector<AnyElement> rows;
        // Ids come from the position, not from the row's text. Place 0 therefore keeps its id when
        // another name is shown there, which is the case the end of this test relies on.
        for (int i = 0; i < 2; ++i)
            rows.push_back(div().id(ElementId("row", std::size_t(i))).accessible(Accessible(AccessRole::ListItem, i == 0 ? first_row : "Split Down").state(access_state::Current, i == lit)));
        return div().id("palette").accessible(Accessible(AccessRole::Dialog, "Palette")).child(div().id("field").track_focus(field).accessible(Accessible(AccessRole::TextInput, "Search"))).child(div().id("rows").accessible(Accessible(AccessRole::List)).children(std::move(rows)));
    });
    activate();
    // The keyboard focus goes to the field, yet the event names the current row. Later only lit
    // changes, and the focus told to the client moves while the field keeps the keyboard.
    window().focus(field);
    platform.run_until_parked();
    EXPECT_TRUE(told(AccessEventKind::Focus, "New Tab"));
    test_window().clear_access_events();
    lit = 1;
    redraw();
    EXPECT_TRUE(told(AccessEventKind::Focus, "Split Down"));
    EXPECT_TRUE(named("Split Down").info.has(access_state::Focused));
    // The rows filtered: the first place now holds another row.
    test_window().clear_access_events();
    // Goes back to the first row and clears the events this causes. What follows then differs from
    // the frame before only in that row's name, and the focus must still be told again.
    lit = 0;
    redraw();
    test_window().clear_access_events();
    first_row = "Close Tab";
    redraw();
    EXPECT_TRUE(told(AccessEventKind::Focus, "Close Tab"));
}

TEST_F(AccessibilityTest, AClickAroundANodeIsItsPressWhereItHasNone) {
    // A menu's trigger: the wrapper takes the click, the button inside it
    // is the node; a node further in keeps no press of the wrapper's.
    int opened = 0;
    open([&](Window&, Context<FnView>&) -> AnyElement {
        return div()
            .id("trigger")
            .on_click([&](const ClickEvent&, Window&, App&) { ++opened; })
            .child(div().id("button").w(px(20)).h(px(20)).accessible(Accessible(AccessRole::Button, "More")).child(div().id("inner").w(px(10)).h(px(10)).accessible(Accessible(AccessRole::Label, "Dots"))));
    });
    activate();
    const AccessNode& more = named("More");
    // The wrapper has no node of its own, so its click becomes the one action of the button's
    // node, and running it calls the wrapper's handler.
    ASSERT_EQ(more.info.actions.size(), 1u);
    EXPECT_TRUE(window().run_access_action(more.key, "press"));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(named("Dots").info.actions.empty());
}

// One pair of texts and the single edit that turns the first into the second; no value means they
// are equal.
struct DeltaCase {
    std::string before, after;
    std::optional<TextDelta> delta;
};

// A TextDelta gives an offset, a length to remove and the text to insert, counted in bytes. For
// "é" to "è" the texts share four bytes, "caf" and 0xc3. Cutting there would split a character, so
// the start moves back to 3 and two bytes are replaced by two.
TEST(TextDelta, FindsWhatChangedOnCharacterBoundaries) {
    const DeltaCase cases[] = {
        {"abc", "abc", std::nullopt},
        {"$ ", "$ ls\n", TextDelta{2, 0, "ls\n"}},
        {"", "x", TextDelta{0, 0, "x"}},
        {"hello", "", TextDelta{0, 5, ""}},
        {"a\nb\nc", "a\nX\nc", TextDelta{2, 1, "X"}},
        // "é" and "è" share their first byte: the change starts at the character.
        {"caf\xc3\xa9", "caf\xc3\xa8", TextDelta{3, 2, "\xc3\xa8"}},
        // A repeated tail ("aa" -> "aaa") is an insertion at the end of the common start.
        {"aa", "aaa", TextDelta{2, 0, "a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(text_delta(c.before, c.after), c.delta) << c.before << " -> " << c.after;
}

// The changes apply in order, each offset counting in the text the earlier ones left. In the
// scrolling case, removing 4 bytes at 0 takes "1\n2\n" away and leaves "3\n$ ", four bytes long;
// inserting "x\n4" at 4 then gives "3\n$ x\n4". Equal texts give an empty list.
TEST(LineTextChanges, ScrolledLinesGoFirstAndNewOutputIsAnInsertion) {
    struct Case {
        std::string before, after;
        std::vector<TextDelta> changes;
    };
    const Case cases[] = {
        {"a\nb", "a\nb", {}},
        // Output below the prompt: an insertion only.
        {"$ ls", "$ ls\nfile\n$ ", {TextDelta{4, 0, "\nfile\n$ "}}},
        // The screen scrolled by two lines and got one more.
        {"1\n2\n3\n$ ", "3\n$ x\n4", {TextDelta{0, 4, ""}, TextDelta{4, 0, "x\n4"}}},
        // Nothing of the old text leads the new one: one replacement.
        {"abc\ndef", "xyz", {TextDelta{0, 7, "xyz"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(line_text_changes(c.before, c.after), c.changes) << c.before << " -> " << c.after;
}

TEST(FixedAccessText, ItsRevisionFollowsTextAndCaret) {
    auto a = fixed_access_text("ab", 1);
    EXPECT_EQ(a->text(), "ab");
    EXPECT_EQ(a->caret(), 1);
    // Two objects made separately from the same text and caret agree, so the revision depends on
    // the content and not on the object or on a counter. Moving the caret alone is enough to
    // change it.
    EXPECT_EQ(a->revision(), fixed_access_text("ab", 1)->revision());
    EXPECT_NE(a->revision(), fixed_access_text("ab", 2)->revision());
    EXPECT_NE(a->revision(), fixed_access_text("abc", 1)->revision());
}

// A flat list's rows hang under the branch their heading heads, wherever
// the heading is: drawn before them, not drawn at all (scrolled out of the
// list: the branch is made from the rows' own copy, with the branches
// around it), or drawn after them (as a heading being dragged is). Either
// way the branch is one node, and the rows are its children.
TEST_F(AccessibilityTest, RowsHangUnderTheirBranchWhereverItsHeadingIs) {
    enum class Heading { Before,
                         Absent,
                         After };
    // The number given to heads() ties a heading to its branch: rows under a branch with the same
    // number belong to it. No row for "src" is ever drawn here, so its node always has to come
    // from this copy.
    auto src = std::make_shared<const Accessible>(Accessible(AccessRole::TreeItem, "src").state(access_state::Expanded).heads(11));
    auto in_src = std::make_shared<const AccessBranch>(AccessBranch{11, src});
    auto lib = std::make_shared<const Accessible>(
        Accessible(AccessRole::TreeItem, "lib").state(access_state::Expandable | access_state::Expanded).heads(12).under(in_src));
    // Holds lib's description, which itself says it is under src. A row that carries only in_lib
    // thus brings the whole chain: 12 for "lib", then 11 for "src".
    auto in_lib = std::make_shared<const AccessBranch>(AccessBranch{12, lib});
    Heading heading = Heading::Before;
    open([&](Window&, Context<FnView>&) -> AnyElement {
        auto list = div().id("list").accessible(Accessible(AccessRole::Tree, "Files"));
        // Builds a new element on each call from the same description the rows carry, so the drawn
        // heading and the rows' copy agree.
        auto lib_row = [&] { return AnyElement(div().id("lib").h(px(10)).accessible(Accessible(*lib))); };
        if (heading == Heading::Before) list.child(lib_row());
        for (const char* name : {"a.c", "b.c"})
            list.child(AnyElement(div().id(name).h(px(10)).accessible(Accessible(AccessRole::TreeItem, name).under(in_lib))));
        if (heading == Heading::After) list.child(lib_row());
        return AnyElement(std::move(list));
    });
    activate();
    for (Heading h : {Heading::Before, Heading::Absent, Heading::After}) {
        SCOPED_TRACE(static_cast<int>(h));
        heading = h;
        redraw();
        const auto count = [&](const std::string& name) {
            return std::count_if(tree().nodes.begin(), tree().nodes.end(), [&](const AccessNode& n) { return n.info.name == name; });
        };
        // Exactly one of each, most telling with the heading drawn last: the rows already needed
        // the branch by then, and the heading must join that node and not add a second.
        ASSERT_EQ(count("lib"), 1);
        ASSERT_EQ(count("src"), 1);
        // Looked up inside the loop, after the redraw, since each round may build new nodes.
        const AccessNode& files = named("Files");
        const AccessNode& src_node = named("src");
        const AccessNode& lib_node = named("lib");
        EXPECT_EQ(tree().nodes[static_cast<std::size_t>(src_node.parent)].key, files.key);
        EXPECT_EQ(tree().nodes[static_cast<std::size_t>(lib_node.parent)].key, src_node.key);
        // Holds in the Absent round too, where the state can only come from the copy the rows
        // carry.
        EXPECT_TRUE(lib_node.info.has(access_state::Expanded));
        for (const char* name : {"a.c", "b.c"})
            EXPECT_EQ(tree().nodes[static_cast<std::size_t>(named(name).parent)].key, lib_node.key) << name;
        // Just the two rows: the heading is the branch node itself and not a child of it.
        EXPECT_EQ(lib_node.children.size(), 2u);
    }
}

}  // namespace
}  // namespace lorv::ui::testing
