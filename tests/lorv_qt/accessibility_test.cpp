// A window's accessibility tree as Qt's accessibility sees it: the Qt
// window's interface as its root, each node an interface with its role,
// name, states, text and actions, and Qt's events for the focus and for
// text a live text gained.

#include "lorv_qt/accessibility.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_ui/lorv_ui.hpp"

#include <QAccessible>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>

namespace lorv::qt {
namespace {

using namespace lorv::ui;
using testing::wait_until;

// A view whose content is a function, so each test gives its own elements without a class of its
// own.
struct FnView {
    std::function<AnyElement(Window&, Context<FnView>&)> fn;
    AnyElement render(Window& w, Context<FnView>& cx) { return fn(w, cx); }
};

// What is kept of one event. The fields are copied out while the event is being delivered, so a
// test can look at them later.
struct Told {
    QAccessible::Event type;
    QString name;
    QString text;
};
// Shared by the whole process, because the sink is a plain function with no fixture to write to.
// SetUp empties it so that no test sees the events of the one before.
std::vector<Told>& told() {
    static std::vector<Told> v;
    return v;
}
// The text is read only for an insertion, as the cast holds for that type alone. An event with no
// interface is recorded with an empty name.
void record(QAccessibleEvent* e) {
    QAccessibleInterface* i = e->accessibleInterface();
    QString text;
    if (e->type() == QAccessible::TextInserted) text = static_cast<QAccessibleTextInsertEvent*>(e)->textInserted();
    told().push_back({e->type(), i ? i->text(QAccessible::Name) : QString(), text});
}

// A text that changes without a frame, as a pane's screen does.
class LiveText final : public AccessText {
public:
    std::string text() const override { return value; }
    int caret() const override { return static_cast<int>(value.size()); }
    std::uint64_t revision() const override { return revision_value; }
    std::string value = "$ ";
    // Says that the text changed, since no frame does. Write the value first and raise this after
    // it, so that whoever sees the new number finds the new text.
    std::atomic<std::uint64_t> revision_value{1};
};

class AccessibilityOnQt : public ::testing::Test {
protected:
    void SetUp() override {
        told().clear();
        // Offscreen Qt has no bridge and drops every event: they are caught
        // before it.
        set_accessibility_sink(&record);
        QAccessible::setActive(true);
    }
    // Qt's accessibility state and the sink belong to the process, not the test, so both are put
    // back. Accessibility goes off first, while the sink can still take what that causes.
    void TearDown() override {
        QAccessible::setActive(false);
        set_accessibility_sink({});
    }
    // Opens the window and waits for a presented frame. The comparison covers both cases:
    // with_tree waits until the tree has nodes, and without it the tree has to be empty.
    void open(std::function<AnyElement(Window&, Context<FnView>&)> fn, bool with_tree = true) {
        view = app.new_entity<FnView>([&](Context<FnView>&) { return FnView{std::move(fn)}; });
        WindowOptions o;
        o.size = {300, 200};
        o.title = "lorv";
        id = app.open_window(o, [this](Window&, App&) { return AnyView(view); });
        ASSERT_TRUE(wait_until([&] { return qt_window().frames_presented() > 0 && window().access_tree().empty() != with_tree; }));
    }
    Window& window() { return *app.window(id); }
    QtWindow& qt_window() { return static_cast<QtWindow&>(window().platform_window()); }
    QAccessibleInterface* root() { return QAccessible::queryAccessibleInterface(qt_window().qwindow()); }
    bool was_told(QAccessible::Event type, const QString& name) {
        for (const auto& t : told())
            if (t.type == type && t.name == name) return true;
        return false;
    }

    // Declared before app, which is built on it and has to be destroyed first. The view comes
    // after app for the same reason: its handle is let go while the app still exists.
    QtPlatform platform;
    App app{platform};
    Entity<FnView> view;
    WindowId id = 0;
};

TEST_F(AccessibilityOnQt, TheWindowIsTheRootOfItsNodesWithRolesNamesTextAndActions) {
    int presses = 0;
    FocusHandle save = FocusHandle::make();
    auto pane = std::make_shared<LiveText>();
    open([&](Window&, Context<FnView>&) -> AnyElement {
        return div()
            .size_full()
            .child(div().id("save").track_focus(save).size(px(40)).on_click([&](const ClickEvent&, Window&, App&) { ++presses; }).accessible(Accessible(AccessRole::Button, "Save")))
            .child(div().id("pane").size(px(100)).accessible(
                Accessible(AccessRole::Terminal, "bash, ~").state(access_state::Multiline).with_text(pane)));
    });
    QAccessibleInterface* w = root();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->role(), QAccessible::Window);
    EXPECT_EQ(w->text(QAccessible::Name), "lorv");
    // Two, not three: the outer div has no accessible description, so it makes no node and its
    // children hang directly from the window.
    ASSERT_EQ(w->childCount(), 2);
    QAccessibleInterface* button = w->child(0);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), "Save");
    EXPECT_TRUE(button->state().focusable);
    EXPECT_EQ(button->parent(), w);
    EXPECT_EQ(w->indexOfChild(button), 0);
    ASSERT_TRUE(button->actionInterface());
    // The action runs the click handler before it returns, so the count is checked without
    // waiting.
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);

    QAccessibleInterface* term = w->child(1);
    ASSERT_TRUE(term && term->textInterface());
    EXPECT_EQ(term->role(), QAccessible::Terminal);
    EXPECT_EQ(term->textInterface()->text(0, term->textInterface()->characterCount()), "$ ");
    // The caret stands after "$ ", two characters in.
    EXPECT_EQ(term->textInterface()->cursorPosition(), 2);

    window().focus(save);
    // The focus is told some time after the call, hence the wait. The text after << is built only
    // when the wait fails; it lists the focused node and the events that did arrive.
    ASSERT_TRUE(wait_until([&] { return was_told(QAccessible::Focus, "Save"); })) << [&] {
        std::string s = "focused " + std::to_string(window().access_tree().focused) + ":";
        for (const auto& t : told()) s += " " + std::to_string(int(t.type)) + "/" + t.name.toStdString();
        return s;
    }();
    EXPECT_EQ(w->focusChild(), button);

    // New output: told as what was inserted, once something is presented.
    pane->value = "$ ls\nnotes.txt\n$ ";
    // The revision is what marks the text as changed, and the refresh below brings the frame after
    // which it is told. Old and new text share the leading "$ ", so only the rest, "ls" and
    // onwards, is expected as inserted.
    ++pane->revision_value;
    window().refresh();
    ASSERT_TRUE(wait_until([&] {
        for (const auto& t : told())
            if (t.type == QAccessible::TextInserted && t.text == "ls\nnotes.txt\n$ ") return true;
        return false;
    }));
}

// A dialog over the window closes, or the desktop switches back: the
// keys are where they were, and the reader is told so.
TEST_F(AccessibilityOnQt, TheFocusIsToldAgainWhenTheWindowIsActiveAgain) {
    FocusHandle save = FocusHandle::make();
    open([&](Window&, Context<FnView>&) -> AnyElement {
        return div().size_full().child(div().id("save").track_focus(save).size(px(40)).accessible(Accessible(AccessRole::Button, "Save")));
    });
    window().focus(save);
    ASSERT_TRUE(wait_until([&] { return was_told(QAccessible::Focus, "Save"); }));
    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    // The first window has to have lost the activation before it can regain it, so this is waited
    // for.
    ASSERT_TRUE(wait_until([&] { return other.isActive(); }));
    // The first focus event is still in the list and would satisfy the last wait at once. Clearing
    // it leaves only an event told after the return.
    told().clear();
    qt_window().qwindow()->requestActivate();
    ASSERT_TRUE(wait_until([&] { return was_told(QAccessible::Focus, "Save"); }));
}

TEST_F(AccessibilityOnQt, NothingIsBuiltUntilQtsAccessibilityIsOn) {
    // Undoes what SetUp switched on, before the window opens, so that its first frames are drawn
    // with accessibility off.
    QAccessible::setActive(false);
    open([&](Window&, Context<FnView>&) -> AnyElement {
        return div().id("save").size(px(40)).accessible(Accessible(AccessRole::Button, "Save"));
    },
         false);
    EXPECT_FALSE(app.accessibility_active());
    QAccessible::setActive(true);
    EXPECT_TRUE(app.accessibility_active());
    // The app knows at once, but the tree comes only with a later frame. The test asks for no
    // refresh, so switching accessibility on has to bring that frame by itself.
    ASSERT_TRUE(wait_until([&] { return !window().access_tree().empty(); }));
    ASSERT_TRUE(root());
    EXPECT_EQ(root()->childCount(), 1);
}

}  // namespace
}  // namespace lorv::qt
