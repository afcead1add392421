// The framework on the Qt platform, end to end: an application whose window
// is a Qt window, events sent through Qt reaching element handlers, frames
// painted by the raster backend, and nothing drawn while nothing changes.

#include "fake_field.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/screenshot.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_ui/lorv_ui.hpp"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using namespace lorv::ui;
using testing::pixel;
using testing::wait_until;

// A view whose tree comes from a function, so a test can write its interface as a lambda next to
// its checks. The function runs again at each render.
struct FnView {
    std::function<AnyElement(Window&, Context<FnView>&)> fn;
    AnyElement render(Window& w, Context<FnView>& cx) { return fn(w, cx); }
};

// Tests pass open a function that builds the tree, then send events through Qt and look at what
// the handlers recorded or at the pixels shown.
class UiOnQt : public ::testing::Test {
protected:
    void open(std::function<AnyElement(Window&, Context<FnView>&)> fn, Size size = {240, 120}) {
        view = app.new_entity<FnView>([&](Context<FnView>&) { return FnView{std::move(fn)}; });
        WindowOptions o;
        o.size = size;
        o.title = "ui on qt";
        // The window's root is the same entity the fixture keeps in view, which lets a test notify
        // it by id and expect this window to redraw.
        id = app.open_window(o, [this](Window&, App&) { return AnyView(view); });
        // Events are sent only after a frame has been presented, because the elements they should
        // hit exist once the tree has been rendered.
        ASSERT_TRUE(wait_until([&] { return qt_window().frames_presented() > 0; }));
    }
    Window& window() { return *app.window(id); }
    QtWindow& qt_window() { return static_cast<QtWindow&>(window().platform_window()); }
    QWindow* qw() { return qt_window().qwindow(); }

    // The app is built on the platform, so the platform is declared first. Destruction runs
    // backwards: view handle, app, platform.
    QtPlatform platform;
    App app{platform};
    Entity<FnView> view;
    WindowId id = 0;
    std::vector<std::string> log;
};

TEST_F(UiOnQt, PointerAndKeysSentThroughQtReachElementHandlers) {
    FocusHandle focus = FocusHandle::make();
    open([&](Window&, Context<FnView>&) {
        // With no position of its own the button sits in the root's top left corner and covers 0
        // to 40 both ways. The point 10,12 is therefore inside it and 100,100 is not.
        auto button = div()
                          .id("button")
                          .size(px(40))
                          .bg(rgb(0xff0000))
                          .on_mouse_down(MouseButton::Left,
                                         [&](const MouseDownEvent& e, Window&, App&) {
                                             log.push_back(fmt::format("down {},{} x{}", e.position.x, e.position.y,
                                                                       e.click_count));
                                         })
                          .on_mouse_up(MouseButton::Left, [&](const MouseUpEvent&, Window&, App&) { log.push_back("up"); });
        auto root = div()
                        .id("root")
                        .size_full()
                        .bg(rgb(0x202020))
                        .track_focus(focus)
                        .on_key_down([&](const KeyDownEvent& e, Window&, App&) {
                            log.push_back("key " + e.keystroke.unparse());
                        })
                        .child(std::move(button));
        return AnyElement(std::move(root));
    });
    // The key handler sits on the element that tracks this handle, so the handle has to hold the
    // focus before the key is sent.
    window().focus(focus);
    // One call makes two press and release pairs, which gives the four lines "down 10,12 x1",
    // "up", "down 10,12 x2", "up".
    QTest::mouseDClick(qw(), Qt::LeftButton, {}, QPoint(10, 12));
    // This click must leave no trace. Had it reached the button, its lines would stand before the
    // key's and the exact comparison below would fail.
    QTest::mouseClick(qw(), Qt::LeftButton, {}, QPoint(100, 100));  // outside the button
    // Sent last, so once its line is in the log the clicks before it have been dealt with too.
    QTest::keyClick(qw(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // Waiting for at least five lines, not exactly five, leaves a surplus line to the comparison,
    // which prints the whole log.
    ASSERT_TRUE(wait_until([&] { return log.size() >= 5; }));
    EXPECT_EQ(log, (std::vector<std::string>{"down 10,12 x1", "up", "down 10,12 x2", "up", "key ctrl-shift-k"}));

    ASSERT_TRUE(wait_until([&] { return !qt_window().snapshot().isNull(); }));
    QImage frame = qt_window().snapshot();
    // The middle of the 40 pixel button, then the middle of the 240 by 120 window, where the
    // root's own colour shows.
    EXPECT_EQ(pixel(frame, 20, 20), QColor(255, 0, 0));
    EXPECT_EQ(pixel(frame, 120, 60), QColor(0x20, 0x20, 0x20));
}

TEST_F(UiOnQt, InputMethodTextReachesTheFocusedElementsHandler) {
    FocusHandle focus = FocusHandle::make();
    // Shared between the element function, which captures it by value, and the test, which reads
    // back what Qt's events did to it.
    auto field = std::make_shared<testing::FakeField>();
    open([&](Window&, Context<FnView>&) {
        // The handler is registered from the canvas callback, as part of drawing a frame, so the
        // window learns of it only through a frame drawn after the focus was set. That is why a
        // refresh follows the focus call.
        return AnyElement(div().id("field").size_full().track_focus(focus).child(
            canvas([&, field](Bounds, Window& w, App&) { w.handle_input(focus, field); })));
    });
    window().focus(focus);
    window().refresh();
    qt_window().activate();
    // Both sides must be ready: Qt has to send input to this window, and the window has to hold
    // the field as its handler. Before that the events below would have no receiver.
    ASSERT_TRUE(wait_until([&] {
        return QGuiApplication::focusObject() == qw() && window().input_handler() == field.get();
    }));
    // Text still being composed, with a visible cursor after its second character. It shows in the
    // field but stays marked, here over both UTF-16 units of "ka".
    QInputMethodEvent compose("ka", {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &compose);
    EXPECT_EQ(field->utf8(), "ka");
    EXPECT_EQ(field->marked, (Utf16Range{0, 2}));
    // This event has an empty composition and a commit string. The committed text must take the
    // place of the marked "ka", not follow it, and the mark must go.
    QInputMethodEvent commit;
    commit.setCommitString("か");
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
    EXPECT_EQ(field->utf8(), "か");
    EXPECT_FALSE(field->marked.has_value());
}

TEST_F(UiOnQt, FilesDroppedOnAWindowReachDropTargets) {
    std::vector<std::filesystem::path> dropped;
    open([&](Window&, Context<FnView>&) {
        // The handler is chosen by the type of what is dropped, and the target fills the window,
        // so the points used below all lie on it.
        return AnyElement(div().id("target").size_full().on_drop<ExternalPaths>(
            [&](const ExternalPaths& p, Window&, App&) { dropped = p.paths; }));
    });
    // The drag events keep only a pointer to this data, so it has to live until the last of them
    // has been sent. The file itself is not created: just its path travels.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/dropped.txt")});
    // The steps come in the order of a real drag: enter, move, drop.
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw(), &enter);
    QDragMoveEvent move(QPoint(40, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw(), &move);
    QDropEvent drop(QPointF(40, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw(), &drop);
    ASSERT_TRUE(wait_until([&] { return !dropped.empty(); }));
    EXPECT_EQ(dropped, (std::vector<std::filesystem::path>{"/tmp/dropped.txt"}));
}

TEST_F(UiOnQt, AnIdleWindowDrawsNothingAndANotifyDrawsOnce) {
    int renders = 0;
    open([&](Window&, Context<FnView>&) {
        // Counts calls of the view's function, apart from the frames presented. An idle window
        // must leave both numbers alone.
        ++renders;
        return AnyElement(div().size_full().bg(rgb(0x336699)));
    });
    testing::pump_for(300ms);  // let showing the window settle
    auto frames = qt_window().frames_presented();
    int rendered = renders;
    testing::pump_for(500ms);
    EXPECT_EQ(qt_window().frames_presented(), frames);
    EXPECT_EQ(renders, rendered);

    app.notify(view.id());
    // Reaching one more frame is half the check. The 200 ms that follow give a second, unwanted
    // frame time to appear.
    ASSERT_TRUE(wait_until([&] { return qt_window().frames_presented() == frames + 1; }));
    testing::pump_for(200ms);
    EXPECT_EQ(qt_window().frames_presented(), frames + 1);
}

TEST_F(UiOnQt, AStyledViewLooksRight) {
    open(
        [&](Window&, Context<FnView>&) {
            auto card = [](Hsla bg) {
                // Both cards share everything but the colour, so they differ in nothing else on
                // the screenshot.
                return div()
                    .size(px(70))
                    .rounded(px(10))
                    .bg(bg)
                    .border(2)
                    .border_color(rgb(0xffffff))
                    .shadow({BoxShadow{hsla(0, 0, 0, 0.6f), {0, 4}, 12, 0}});
            };
            // A radius of 35 on a 70 pixel square, half its side, turns it into a disc.
            auto gradient = div().size(px(70)).rounded(px(35)).bg(
                linear_gradient(90, {rgb(0xff4081), 0}, {rgb(0x3f51b5), 1}));
            // The row fills the window exactly: 25 + 70 + 20 + 70 + 20 + 70 + 25 = 300. The cards
            // span 25 to 95 and 115 to 185, and the pixels checked below follow from these
            // numbers.
            auto root = div()
                            .size_full()
                            .flex()
                            .flex_row()
                            .gap(px(20))
                            .p(px(25))
                            .bg(rgb(0xeeeeee))
                            .child(card(rgb(0x2e7d32)))
                            .child(card(rgb(0xf9a825)))
                            .child(std::move(gradient));
            return AnyElement(std::move(root));
        },
        {300, 120});
    QImage frame = qt_window().snapshot();
    testing::keep_screenshot(frame, "ui_on_qt_styled_view");
    EXPECT_EQ(pixel(frame, 60, 60), QColor(0x2e, 0x7d, 0x32));
    // The first card starts at 25 and its border is 2 wide, so column 26 is the border's inner
    // pixel.
    EXPECT_EQ(pixel(frame, 26, 60), QColor(255, 255, 255));  // the border
    // The corner's arc has its centre at 35,35 and a radius of 10, which leaves the pixel at 25,25
    // outside the card. It must still be opaque, since the root is painted there.
    EXPECT_EQ(pixel(frame, 25, 25).alpha(), 255);
    EXPECT_NE(pixel(frame, 25, 25), QColor(0x2e, 0x7d, 0x32));           // the rounded corner shows what is below
    // Both points lie 10 pixels inside the disc's edges. Red falls from 0xff towards 0x3f and blue
    // rises from 0x81 towards 0xb5, so comparing the two sides checks the direction without fixing
    // how the colours are mixed.
    QColor left = pixel(frame, 215, 60), right = pixel(frame, 265, 60);  // the disc spans 205..275
    EXPECT_GT(left.red(), right.red());
    EXPECT_LT(left.blue(), right.blue());
}

}  // namespace
}  // namespace lorv::qt
