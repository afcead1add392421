// The input method through Qt: composing text arrives as QInputMethodEvents
// at the window and becomes marked text and commits on the framework's
// input handler; Qt's questions are answered from the handler.

#include "fake_field.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/window.hpp"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using testing::FakeField;
using testing::wait_until;

class InputMethodTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::WindowOptions o;
        o.size = {200, 100};
        // release gives up the returned owner and window takes the object over under its concrete
        // type.
        window.reset(static_cast<QtWindow*>(platform.open_window(o).release()));
        ui::WindowCallbacks cb;
        // Reads the member at each call, so a test can set handler to null later and the window
        // sees it without new callbacks.
        cb.input_handler = [this]() -> ui::InputHandler* { return handler; };
        window->set_callbacks(std::move(cb));
        window->activate();
        // Events and queries go to the focus object, so no test may start before the window holds
        // the focus.
        ASSERT_TRUE(wait_until([&] { return QGuiApplication::focusObject() == window->qwindow(); }));
    }

    // Delivered where Qt's input contexts deliver: to the focus object.
    void send(QInputMethodEvent& e) { QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e); }

    // The caret is an offset within the preedit text, and the attribute's length of 1 makes the
    // cursor visible; Qt takes 0 as hidden.
    QInputMethodEvent preedit(const QString& text, int caret) {
        return QInputMethodEvent(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, caret, 1)});
    }

    // Declared before the window so that the window is destroyed first, while its platform still
    // exists.
    QtPlatform platform;
    std::unique_ptr<QtWindow> window;
    FakeField field;
    ui::InputHandler* handler = &field;
};

TEST_F(InputMethodTest, PreeditIsMarkedTextAndCommitReplacesIt) {
    field.text = u"ab";
    field.selection = {1, 1};
    auto e1 = preedit("n", 1);
    send(e1);
    EXPECT_EQ(field.utf8(), "anb");
    EXPECT_EQ(field.marked, (ui::Utf16Range{1, 2}));
    // Each preedit event carries the whole composition, not an addition. "ni" therefore replaces
    // the marked "n" at 1 to 2 and the text becomes "anib", not "annib".
    auto e2 = preedit("ni", 2);
    send(e2);
    EXPECT_EQ(field.utf8(), "anib");
    EXPECT_EQ(field.marked, (ui::Utf16Range{1, 3}));
    EXPECT_EQ(field.selection, (ui::Utf16Range{3, 3}));  // the caret inside the marked text

    QInputMethodEvent commit;
    commit.setCommitString("你");
    send(commit);
    EXPECT_EQ(field.utf8(), "a你b");
    EXPECT_FALSE(field.marked.has_value());
    // The commit replaced units 1 to 3 with one character of a single UTF-16 unit, so the caret
    // stands at 1 + 1 = 2, although that character takes three bytes in UTF-8.
    EXPECT_EQ(field.selection, (ui::Utf16Range{2, 2}));
}

TEST_F(InputMethodTest, CancelledCompositionRemovesTheMarkedText) {
    field.text = u"xy";
    field.selection = {2, 2};
    auto e = preedit("ka", 2);
    send(e);
    EXPECT_EQ(field.utf8(), "xyka");
    // An event with neither preedit nor commit text is how a composition ends without a result.
    QInputMethodEvent cancel;
    send(cancel);
    EXPECT_EQ(field.utf8(), "xy");
    EXPECT_FALSE(field.marked.has_value());
}

TEST_F(InputMethodTest, ReplacementRangesAreRelativeToTheCaretInUtf16) {
    field.text = u"😀ab";  // the emoji is two UTF-16 units
    field.selection = {4, 4};
    QInputMethodEvent e;
    // The range starts two units before the caret at 4 and covers units 2 to 4. Counted in whole
    // characters the caret would be at 3, and the range would begin in the middle of the emoji.
    e.setCommitString("Z", -2, 2);  // replace "ab"
    send(e);
    EXPECT_EQ(field.utf8(), "😀Z");
}

TEST_F(InputMethodTest, QueriesAreAnsweredFromTheHandler) {
    field.text = u"hello";
    field.selection = {1, 3};
    QInputMethod* im = QGuiApplication::inputMethod();
    EXPECT_TRUE(QInputMethod::queryFocusObject(Qt::ImEnabled, {}).toBool());
    EXPECT_EQ(QInputMethod::queryFocusObject(Qt::ImSurroundingText, {}).toString(), "hello");
    // The cursor is the end of the selection and the anchor its start; units 1 to 3 of "hello" are
    // "el".
    EXPECT_EQ(QInputMethod::queryFocusObject(Qt::ImCursorPosition, {}).toInt(), 3);
    EXPECT_EQ(QInputMethod::queryFocusObject(Qt::ImAnchorPosition, {}).toInt(), 1);
    EXPECT_EQ(QInputMethod::queryFocusObject(Qt::ImCurrentSelection, {}).toString(), "el");
    QRectF caret = QInputMethod::queryFocusObject(Qt::ImCursorRectangle, {}).toRectF();
    // The rectangle belongs to the cursor at 3, giving x = 31; taken from the anchor at 1 it would
    // be 17.
    EXPECT_EQ(caret.topLeft(), QPointF(10 + 7 * 3, 20));
    EXPECT_EQ(caret.height(), 14);
    (void)im;

    handler = nullptr;
    // With no handler the window reports that it takes no text, so Qt knows that input methods do
    // not apply.
    EXPECT_FALSE(QInputMethod::queryFocusObject(Qt::ImEnabled, {}).toBool());
}

TEST_F(InputMethodTest, EventsWithoutAHandlerAreDropped) {
    handler = nullptr;
    auto e = preedit("n", 1);
    send(e);
    // The field still exists and is merely no longer handed out, so an empty log shows that no
    // edit reached it.
    EXPECT_TRUE(field.calls.empty());
}

}  // namespace
}  // namespace lorv::qt
