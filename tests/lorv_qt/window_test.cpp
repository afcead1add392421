// Windows on Qt's offscreen platform: events sent through Qt's own paths
// reach the framework's callbacks in the framework's terms, and frames are
// drawn only when asked for.

#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/raster_painter.hpp"
#include "lorv_qt/screenshot.hpp"
#include "lorv_qt/window.hpp"

#include "testing/support.hpp"

#include <QGuiApplication>
#include <QMimeData>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using testing::pixel;
using testing::wait_until;

// The window's callbacks write into the fixture's members and take their answers from them. A test
// sets the members it cares about, sends events through Qt, and reads what was recorded.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { open({}); }

    // Size and title are overwritten, so a test's window starts at 200 by 100 whatever else its
    // options ask for. A second call replaces the window that SetUp opened.
    void open(ui::WindowOptions options) {
        window.reset();
        options.size = {200, 100};
        options.title = "test window";
        // The platform hands out an owning pointer to the general window type. Releasing it and
        // casting moves the ownership into a pointer that also reaches what only the Qt window
        // offers.
        window.reset(static_cast<QtWindow*>(platform.open_window(options).release()));
        ui::WindowCallbacks cb;
        // Draws one quad over the whole viewport and then the boxes, so the boxes come out on top.
        // The counter goes up once per call, which lets tests count the frames drawn.
        cb.frame = [this] {
            ++frames;
            ui::Scene scene;
            scene.viewport = window->content_size();
            scene.scale_factor = window->scale_factor();
            ui::Quad q;
            q.bounds = {{0, 0}, scene.viewport};
            q.background = frame_colour;
            scene.push(q);
            for (const auto& box : boxes) scene.push(box);
            // A copy of exactly what was presented, so a test can render the same scene on its own
            // and compare.
            last_scene = scene;
            window->present(scene);
        };
        cb.input = [this](const ui::InputEvent& e) {
            events.push_back(e);
            return handled;
        };
        cb.should_close = [this] { return allow_close; };
        cb.closed = [this] { ++closed; };
        cb.resized = [this](ui::Size s, float) { last_size = s; };
        cb.input_handler = [this]() -> ui::InputHandler* { return input_handler; };
        window->set_callbacks(std::move(cb));
        // The callbacks are in place before this wait, so the frame drawn for the first expose
        // already goes through them.
        ASSERT_TRUE(wait_until([&] { return window->qwindow()->isExposed(); }));
    }

    QWindow* qw() { return window->qwindow(); }

    template <class T>
    std::vector<T> of_kind() {
        // Picks the events of one type and keeps their order of arrival. The record is not emptied
        // between calls, so the result covers the whole test so far.
        std::vector<T> out;
        for (const auto& e : events)
            if (auto* x = std::get_if<T>(&e)) out.push_back(*x);
        return out;
    }

    // Declared before the window so that it outlives it.
    QtPlatform platform;
    std::unique_ptr<QtWindow> window;
    std::vector<ui::InputEvent> events;
    ui::Hsla frame_colour = ui::rgb(0xff0000);
    ui::InputHandler* input_handler = nullptr;
    bool handled = true;
    // The answer given when the window asks whether it may close.
    bool allow_close = true;
    int frames = 0;
    std::vector<ui::Quad> boxes;  // drawn over the background
    ui::Scene last_scene;
    int closed = 0;
    ui::Size last_size;
};

TEST_F(WindowTest, MousePressMoveAndReleaseArriveWithPositionsButtonsAndModifiers) {
    QTest::mousePress(qw(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 20));
    // The call names no button, yet the event must report the left one as held, because of the
    // press before it.
    QTest::mouseMove(qw(), QPoint(30, 40));
    QTest::mouseRelease(qw(), Qt::LeftButton, Qt::ControlModifier, QPoint(30, 40));
    auto downs = of_kind<ui::MouseDownEvent>();
    auto moves = of_kind<ui::MouseMoveEvent>();
    auto ups = of_kind<ui::MouseUpEvent>();
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].button, ui::MouseButton::Left);
    EXPECT_EQ(downs[0].position, (ui::Point{10, 20}));
    EXPECT_TRUE(downs[0].modifiers.control);
    EXPECT_EQ(downs[0].click_count, 1);
    // How many moves arrive is left open, and only the last one is checked.
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().position, (ui::Point{30, 40}));
    EXPECT_EQ(moves.back().pressed_button, ui::MouseButton::Left);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].position, (ui::Point{30, 40}));
}

TEST_F(WindowTest, ClickCountsGrowWithQuickPressesAndRestartWhenSlowOrFar) {
    int t = 100000;  // the event times Qt takes are ints
    // Passing the event times by hand lets the test skip over the double-click interval without
    // waiting for it. The release comes 1 ms after its press, and events are processed at once so
    // that the pairs stay apart.
    auto press = [&](QPoint at, int when) {
        qt_handleMouseEvent(qw(), at, qw()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, when);
        qt_handleMouseEvent(qw(), at, qw()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, when + 1);
        QCoreApplication::processEvents();
    };
    // The interval comes from the system, so the times are built around it. If it were 400, the
    // presses would fall at 0, 50, 100, 550 and 600 ms after t.
    int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    press({10, 10}, t);
    // A pixel of movement still counts as the same place.
    press({11, 10}, t + 50);
    press({11, 11}, t + 100);
    press({11, 11}, t + 100 + interval + 50);  // too slow: a new first click
    // Only 50 ms after the press before it, whatever the interval is, so distance alone can
    // restart the count here.
    press({80, 80}, t + 200 + interval);       // too far
    std::vector<int> counts;
    for (const auto& d : of_kind<ui::MouseDownEvent>()) counts.push_back(d.click_count);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1, 1}));
    std::vector<int> up_counts;
    for (const auto& u : of_kind<ui::MouseUpEvent>()) up_counts.push_back(u.click_count);
    // A release carries the count of the press it belongs to.
    EXPECT_EQ(up_counts, counts);
}

TEST_F(WindowTest, AllButtonsAreTold) {
    // The order here is the order expected below. The left button is covered by the tests above.
    for (auto b : {Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton})
        QTest::mouseClick(qw(), b, {}, QPoint(5, 5));
    std::vector<ui::MouseButton> got;
    for (const auto& d : of_kind<ui::MouseDownEvent>()) got.push_back(d.button);
    EXPECT_EQ(got, (std::vector<ui::MouseButton>{ui::MouseButton::Right, ui::MouseButton::Middle,
                                                 ui::MouseButton::Back, ui::MouseButton::Forward}));
}

TEST_F(WindowTest, WheelDeltasAreLinesForNotchesAndPixelsForTouchpads) {
    // Qt counts 120 for one wheel notch, so -240 is two notches, and the empty pixel delta marks a
    // plain wheel. With 3 lines to a notch the result is -6 lines, the sign kept.
    QWheelEvent notch(QPointF(20, 30), qw()->mapToGlobal(QPointF(20, 30)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(qw(), &notch);
    // Here the pixel delta is filled in, so it is passed on as it is, and the beginning of the
    // scroll becomes the Started phase.
    QWheelEvent pad(QPointF(20, 30), qw()->mapToGlobal(QPointF(20, 30)), QPoint(3, 12), QPoint(0, 0), Qt::NoButton,
                    Qt::NoModifier, Qt::ScrollBegin, false);
    QCoreApplication::sendEvent(qw(), &pad);
    auto wheels = of_kind<ui::ScrollWheelEvent>();
    ASSERT_EQ(wheels.size(), 2u);
    int lines = QGuiApplication::styleHints()->wheelScrollLines();
    EXPECT_EQ(wheels[0].delta.unit, ui::ScrollDelta::Unit::Lines);
    EXPECT_EQ(wheels[0].delta.delta, (ui::Point{0, -2.f * lines}));
    // Two notches, whatever a notch is worth in lines.
    EXPECT_EQ(wheels[0].delta.delta.y / wheels[0].delta.lines_per_notch, -2.f);
    EXPECT_TRUE(wheels[0].modifiers.shift);
    EXPECT_EQ(wheels[0].position, (ui::Point{20, 30}));
    EXPECT_EQ(wheels[1].delta.unit, ui::ScrollDelta::Unit::Pixels);
    EXPECT_EQ(wheels[1].delta.delta, (ui::Point{3, 12}));
    EXPECT_EQ(wheels[1].touch_phase, ui::TouchPhase::Started);
}

TEST_F(WindowTest, LeavingTheWindowIsAnExit) {
    QTest::mouseMove(qw(), QPoint(50, 50));
    // A leave event has no position of its own. The exit must report the last place the pointer
    // was seen, which is why a move comes first.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(qw(), &leave);
    auto exits = of_kind<ui::MouseExitEvent>();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].position, (ui::Point{50, 50}));
}

TEST_F(WindowTest, KeysArriveByNameWithTheirText) {
    QTest::keyClick(qw(), Qt::Key_A);  // NOLINT(clang-analyzer-cplusplus.NewDelete): the analyzer loses count of QPointer's shared reference inside Qt
    // Shift changes the text but not the key's name: the key stays "a" while the text is "A".
    QTest::keyClick(qw(), 'A', Qt::ShiftModifier);
    QTest::keyClick(qw(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    // The exclamation mark is reported under the key that types it, "1" with shift held.
    QTest::keyClick(qw(), Qt::Key_Exclam, Qt::ShiftModifier);
    // Enter has a name but no text, so the optional character must be empty.
    QTest::keyClick(qw(), Qt::Key_Return);
    QTest::keyClick(qw(), Qt::Key_F5);
    QTest::keyClick(qw(), Qt::Key_BracketLeft, Qt::AltModifier);
    auto downs = of_kind<ui::KeyDownEvent>();
    ASSERT_EQ(downs.size(), 7u);
    EXPECT_EQ(downs[0].keystroke.key, "a");
    EXPECT_EQ(downs[0].keystroke.key_char, "a");
    EXPECT_EQ(downs[1].keystroke.key, "a");
    EXPECT_EQ(downs[1].keystroke.key_char, "A");
    EXPECT_TRUE(downs[1].keystroke.modifiers.shift);
    EXPECT_EQ(downs[2].keystroke.unparse(), "ctrl-shift-t");
    EXPECT_EQ(downs[3].keystroke.key, "1");
    EXPECT_TRUE(downs[3].keystroke.modifiers.shift);
    EXPECT_EQ(downs[4].keystroke.key, "enter");
    EXPECT_FALSE(downs[4].keystroke.key_char.has_value());
    EXPECT_EQ(downs[5].keystroke.key, "f5");
    EXPECT_EQ(downs[6].keystroke.key, "[");
    EXPECT_TRUE(downs[6].keystroke.modifiers.alt);
    // Each of the seven clicks must also give its release.
    EXPECT_EQ(of_kind<ui::KeyUpEvent>().size(), 7u);
}

TEST_F(WindowTest, AutoRepeatIsHeld) {
    // The last argument marks the event as a repeat made by holding the key, and it must come out
    // as is_held.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(qw(), &repeat);
    auto downs = of_kind<ui::KeyDownEvent>();
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].keystroke.key, "left");
    EXPECT_TRUE(downs[0].is_held);
}

TEST_F(WindowTest, ModifierKeysAreModifierChanges) {
    // As X11 reports them: the modifiers held before the key changed them.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    // The event tells of Shift alone, so Control has to be added from the key itself. The release
    // below works the other way: Shift and Control were held, Shift is taken away, Control
    // remains.
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier);
    QKeyEvent shift_up(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier);
    for (QKeyEvent* e : {&shift, &control, &shift_up}) QCoreApplication::sendEvent(qw(), e);
    auto changes = of_kind<ui::ModifiersChangedEvent>();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].modifiers, (ui::Modifiers{.shift = true}));
    EXPECT_EQ(changes[1].modifiers, (ui::Modifiers{.control = true, .shift = true}));
    EXPECT_EQ(changes[2].modifiers, (ui::Modifiers{.control = true}));
    // Modifier keys must not show up as ordinary key presses as well.
    EXPECT_TRUE(of_kind<ui::KeyDownEvent>().empty());
}

// The caller owns the result and has to keep it until the events built from it have been sent,
// since those hold only a pointer.
std::unique_ptr<QMimeData> files_mime(const std::vector<std::string>& paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    mime->setUrls(urls);
    return mime;
}

TEST_F(WindowTest, FilesDroppedFromOutsideArriveAsPaths) {
    // A space in a name is worth a test: the path travels as a URL and must come back with a plain
    // space.
    auto mime = files_mime({"/tmp/a b.txt", "/tmp/c.png"});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw(), &enter);
    // Acceptance is how Qt tells the drag's source that the window will take the files.
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(20, 15), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw(), &move);
    QDropEvent drop(QPointF(25, 16), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    auto drops = of_kind<ui::FileDropEvent>();
    // One event for each of the three steps, with the phases Entered, Pending and Submit. The
    // paths come with the drop as well as with the enter.
    ASSERT_EQ(drops.size(), 3u);
    using Phase = ui::FileDropEvent::Phase;
    EXPECT_EQ(drops[0].phase, Phase::Entered);
    EXPECT_EQ(drops[0].paths, (std::vector<std::filesystem::path>{"/tmp/a b.txt", "/tmp/c.png"}));
    EXPECT_EQ(drops[1].phase, Phase::Pending);
    EXPECT_EQ(drops[1].position, (ui::Point{20, 15}));
    EXPECT_EQ(drops[2].phase, Phase::Submit);
    EXPECT_EQ(drops[2].paths.size(), 2u);
}

TEST_F(WindowTest, DragsWithoutFilesAreRefusedAndLeavingIsAnExit) {
    QMimeData text;
    text.setText("just text");
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw(), &refused);
    // Refused at the door: the drag is not accepted, and the framework hears nothing of it.
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_TRUE(of_kind<ui::FileDropEvent>().empty());

    auto mime = files_mime({"/tmp/x"});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw(), &enter);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(qw(), &leave);
    auto drops = of_kind<ui::FileDropEvent>();
    // The enter and the leave of the second drag. The refused one added nothing, so the leave is
    // at index 1.
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[1].phase, ui::FileDropEvent::Phase::Exited);
}

TEST_F(WindowTest, FramesAreDrawnWhenAskedForAndCoalesced) {
    ASSERT_TRUE(wait_until([&] { return window->frames_presented() > 0; }));  // the first expose
    // The count below is a fair starting point only after these early frames have been drawn.
    testing::pump_for(200ms);                                                 // and whatever showing the window asked for
    int before = frames;
    // The three requests are made without the event loop running in between, so they must merge
    // into a single frame.
    window->request_frame();
    window->request_frame();
    window->request_frame();
    ASSERT_TRUE(wait_until([&] { return frames == before + 1; }));
    // Nothing asked for: nothing drawn.
    testing::pump_for(300ms);
    EXPECT_EQ(frames, before + 1);
}

TEST_F(WindowTest, AFrameRepaintsOnlyWhatChangedAndShowsWhatAWholeRepaintWould) {
    if (qw()->devicePixelRatio() != 1) GTEST_SKIP() << "whole repaints at this scale";
    // A blue box 20 pixels square, 10 below the top edge, small enough for its repaint to stand
    // out from one of the whole window.
    auto box_at = [](float x) {
        ui::Quad q;
        q.bounds = {{x, 10}, {20, 20}};
        q.background = ui::rgb(0x0000ff);
        return q;
    };
    boxes = {box_at(10)};
    window->request_frame();
    // Seeing blue at 15,15 proves that the box at 10 is on screen, so the next frame really starts
    // from it.
    ASSERT_TRUE(wait_until([&] { return pixel(window->snapshot(), 15, 15) == QColor(0, 0, 255); }));
    // The box moves: the frame repaints where it was and where it is, not the window.
    boxes = {box_at(60)};
    window->request_frame();
    ASSERT_TRUE(wait_until([&] { return pixel(window->snapshot(), 65, 15) == QColor(0, 0, 255); }));
    QRect area = window->last_repaint();
    // The box leaves 10 to 30 and arrives at 60 to 80, so both places fit in a rectangle 70 by 20,
    // or 1400 pixels. The limit of 5000 leaves room for a margin, while a repaint of the whole
    // window would be 20000.
    EXPECT_TRUE(area.contains(QRect(10, 10, 70, 20))) << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    EXPECT_LT(area.width() * area.height(), 200 * 100 / 4);
    // A fresh cache and a full rendering of the same scene give the reference. Both images are
    // brought to one format first, because QImage counts images of different formats as unequal.
    RasterCache cache;
    QImage whole = render_scene(last_scene, cache).convertToFormat(QImage::Format_RGB32);
    QImage shown = window->snapshot().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(whole.size(), shown.size());
    EXPECT_TRUE(whole == shown);
    // A frame that changes nothing repaints nothing.
    window->request_frame();
    // Reading the count after the request is fine: the frame is drawn when the event loop next
    // runs, inside the wait below.
    int before = frames;
    ASSERT_TRUE(wait_until([&] { return frames > before; }));
    // The frame callback did run, but its scene matches the one before, so the area to repaint is
    // empty.
    EXPECT_TRUE(window->last_repaint().isEmpty());
}

TEST_F(WindowTest, PresentedFramesCanBeReadBackAndSaved) {
    // A colour other than the fixture's red, so the wait cannot be met by a frame drawn earlier.
    frame_colour = ui::rgb(0x00ff00);
    window->request_frame();
    ASSERT_TRUE(wait_until([&] {
        QImage img = window->snapshot();
        return !img.isNull() && pixel(img, 5, 5) == QColor(0, 255, 0);
    }));
    QImage img = window->snapshot();
    // The snapshot is in device pixels: at a ratio of 2 it would measure 400 by 200.
    EXPECT_EQ(img.size(), QSize(200, 100) * qw()->devicePixelRatio());
    lorv_testing::TempDir dir;
    ASSERT_TRUE(write_window_png(*window, dir.path() / "w.png").has_value());
    // Reading the file back proves that it is an image Qt can load, not just that something was
    // written.
    EXPECT_FALSE(QImage(QString::fromStdString((dir.path() / "w.png").string())).isNull());
}

TEST_F(WindowTest, ShouldCloseCanKeepTheWindowOpen) {
    allow_close = false;
    qw()->close();
    // Gives a close that should not happen the time to happen.
    testing::pump_for(100ms);
    EXPECT_TRUE(qw()->isVisible());
    EXPECT_EQ(closed, 0);
    allow_close = true;
    qw()->close();
    // From here the same request goes through, and the closed callback must have run once.
    ASSERT_TRUE(wait_until([&] { return closed == 1; }));
    EXPECT_FALSE(qw()->isVisible());
}

TEST_F(WindowTest, ClosingFromTheInterfaceDoesNotAsk) {
    allow_close = false;
    // Closing through the window's own method skips the question, so it succeeds although the
    // answer would have been no.
    window->close();
    ASSERT_TRUE(wait_until([&] { return closed == 1; }));
    EXPECT_FALSE(qw()->isVisible());
}

TEST_F(WindowTest, TheWindowMayBeDroppedFromInsideItsOwnEvent) {
    // Replaces the fixture's callbacks with a single one that destroys the window while its event
    // is still being handled. Nothing of the window may be used after the callback returns, and
    // the callback touches nothing more itself.
    ui::WindowCallbacks cb;
    cb.input = [this](const ui::InputEvent&) {
        window.reset();
        return true;
    };
    window->set_callbacks(std::move(cb));
    QTest::mousePress(qw(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(window, nullptr);
    // Runs the event loop once more, so that work still queued for the destroyed window would show
    // up within this test.
    testing::pump_for(50ms);
}

TEST_F(WindowTest, StateTitleCursorAndSize) {
    window->set_title("renamed");
    EXPECT_EQ(qw()->title(), "renamed");
    const std::pair<ui::CursorStyle, Qt::CursorShape> cursors[] = {
        {ui::CursorStyle::IBeam, Qt::IBeamCursor},
        {ui::CursorStyle::ResizeUpLeftDownRight, Qt::SizeFDiagCursor},
        {ui::CursorStyle::ResizeUpRightDownLeft, Qt::SizeBDiagCursor},
        // The pointer hidden while typing.
        {ui::CursorStyle::None, Qt::BlankCursor},
    };
    for (auto [style, shape] : cursors) {
        // The shape is read from the Qt window and the style from the framework's, so both must
        // follow the call.
        window->set_cursor_style(style);
        EXPECT_EQ(qw()->cursor().shape(), shape);
        EXPECT_EQ(window->cursor_style(), style);
    }

    window->resize({320, 160});
    // The new size has to arrive through the resized callback, not just be remembered by the
    // window.
    ASSERT_TRUE(wait_until([&] { return last_size == ui::Size{320, 160}; }));
    EXPECT_EQ(window->content_size(), (ui::Size{320, 160}));

    // The first double click maximizes and the second restores. Each change is waited for before
    // the next is asked for, and full screen below is toggled in the same way.
    window->title_bar_double_click();
    ASSERT_TRUE(wait_until([&] { return window->is_maximized(); }));
    window->title_bar_double_click();
    ASSERT_TRUE(wait_until([&] { return !window->is_maximized(); }));
    window->toggle_fullscreen();
    ASSERT_TRUE(wait_until([&] { return window->is_fullscreen(); }));
    window->toggle_fullscreen();
    ASSERT_TRUE(wait_until([&] { return !window->is_fullscreen(); }));
}

// The tray's "Show lorv" and a second launch activate the window: one
// minimized comes back, maximized still when it was.
TEST_F(WindowTest, ActivatingAMinimizedWindowBringsItBack) {
    // The first round ends with the window restored and not maximized, so a single toggle at the
    // start of the second is enough to maximize it.
    for (bool maximized : {false, true}) {
        if (maximized) window->toggle_maximize();
        ASSERT_TRUE(wait_until([&] { return window->is_maximized() == maximized; }));
        window->minimize();
        ASSERT_TRUE(wait_until([&] { return window->is_minimized(); }));
        window->activate();
        ASSERT_TRUE(wait_until([&] { return !window->is_minimized(); })) << "maximized " << maximized;
        // Coming back must not change the state the window had before it was minimized.
        EXPECT_EQ(window->is_maximized(), maximized);
    }
}

TEST_F(WindowTest, OptionsShapeTheQtWindow) {
    ui::WindowOptions o;
    o.client_side_title = true;
    o.background = ui::WindowBackground::Transparent;
    o.minimum_size = {150, 80};
    o.origin = ui::Point{40, 30};
    // Opens a second window in place of the one from SetUp. Frame, background, minimum size and
    // origin pass through open unchanged.
    open(o);
    EXPECT_TRUE(qw()->flags().testFlag(Qt::FramelessWindowHint));
    // Transparency needs an alpha channel, asked for here as 8 bits.
    EXPECT_EQ(qw()->requestedFormat().alphaBufferSize(), 8);
    EXPECT_EQ(qw()->minimumSize(), QSize(150, 80));
    EXPECT_EQ(qw()->position(), QPoint(40, 30));
    window->set_background(ui::WindowBackground::Opaque);
    // Qt reports -1 for an alpha size that was not set, so zero or less stands for no alpha
    // channel.
    EXPECT_LE(qw()->requestedFormat().alphaBufferSize(), 0);
}

}  // namespace
}  // namespace lorv::qt
