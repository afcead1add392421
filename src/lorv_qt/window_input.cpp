// Pointer, keyboard and file-drop events of a window, translated for the
// framework.

#include "lorv_qt/convert.hpp"
#include "lorv_qt/keys.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/window.hpp"

#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWindow>

namespace lorv::qt {

namespace {

// Keeps the order of the drag's URLs and leaves out those that are not local files: one file and
// one web address give one path. Null data gives an empty list, which handle_drag refuses on
// entry.
std::vector<std::filesystem::path> local_paths(const QMimeData* mime) {
    std::vector<std::filesystem::path> paths;
    if (!mime) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths.push_back(path_from_qstring(url.toLocalFile()));
    return paths;
}

// The time stamped on the event, not the time of handling, so a busy event loop does not stretch
// the gap between two clicks.
ui::Instant event_time(const QInputEvent& e) { return ui::Instant(std::chrono::milliseconds(e.timestamp())); }

}  // namespace

// Takes whatever handle() has no case for and returns false for events it does not know, so Qt
// still handles them. Members are updated before deliver(), because the input callback may destroy
// this window; nothing after that call may touch them.
bool QtWindow::handle_mouse(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            auto button = to_mouse_button(me->button());
            // A button the framework has no name for is swallowed: true keeps it from Qt as well.
            if (!button) return true;
            ui::Point at = from_qpoint(me->position());
            last_mouse_ = at;
            int clicks = clicks_.press(*button, at, event_time(*me), platform_.double_click_interval(),
                                       float(QGuiApplication::styleHints()->mouseDoubleClickDistance()));
            // The last value marks a press that arrived while the window was not active.
            deliver(ui::MouseDownEvent{*button, at, to_modifiers(me->modifiers()), clicks, !qwindow()->isActive()});
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            auto button = to_mouse_button(me->button());
            if (!button) return true;
            last_mouse_ = from_qpoint(me->position());
            // Reads the counter without counting again, since only presses advance it.
            deliver(ui::MouseUpEvent{*button, last_mouse_, to_modifiers(me->modifiers()), clicks_.current()});
            return true;
        }
        // Clicks are counted from the presses; Qt's own double-click
        // report would count the second press twice.
        case QEvent::MouseButtonDblClick: return true;
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            last_mouse_ = from_qpoint(me->position());
            deliver(ui::MouseMoveEvent{last_mouse_, first_pressed(me->buttons()), to_modifiers(me->modifiers())});
            return true;
        }
        case QEvent::Leave:
            // A Leave event carries no position, so the last one seen stands in.
            deliver(ui::MouseExitEvent{last_mouse_, to_modifiers(QGuiApplication::keyboardModifiers())});
            return true;
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(e);
            last_mouse_ = from_qpoint(we->position());
            deliver(to_scroll_event(*we, QGuiApplication::styleHints()->wheelScrollLines()));
            return true;
        }
        default: return false;
    }
}

// The return value and the accepted flag say different things: true keeps QWindow from handling
// the key, while the flag tells Qt whether the framework used it.
bool QtWindow::handle_key(QEvent* e) {
    auto* ke = static_cast<QKeyEvent*>(e);
    // Both press and release of a modifier key are reported as a new modifier state, not as a
    // keystroke.
    if (is_modifier_key(ke->key())) {
        deliver(ui::ModifiersChangedEvent{modifiers_after(*ke)});
        return true;
    }
    auto stroke = to_keystroke(*ke);
    if (!stroke) return false;
    bool handled = e->type() == QEvent::KeyPress ? deliver(ui::KeyDownEvent{std::move(*stroke), ke->isAutoRepeat()})
                                                 : deliver(ui::KeyUpEvent{std::move(*stroke)});
    e->setAccepted(handled);
    return true;
}

// dropping_ is set from an accepted DragEnter until DragLeave or Drop, and the later events are
// passed on only while it is set. Paths go out with Entered and Submit; Pending and Exited carry
// none.
bool QtWindow::handle_drag(QEvent* e) {
    using Phase = ui::FileDropEvent::Phase;
    switch (e->type()) {
        case QEvent::DragEnter: {
            auto* de = static_cast<QDragEnterEvent*>(e);
            auto paths = local_paths(de->mimeData());
            // Only files from outside are taken; anything else is refused.
            if (paths.empty()) {
                de->ignore();
                return true;
            }
            de->acceptProposedAction();
            dropping_ = true;
            deliver(ui::FileDropEvent{Phase::Entered, from_qpoint(de->position()), std::move(paths)});
            return true;
        }
        case QEvent::DragMove: {
            auto* de = static_cast<QDragMoveEvent*>(e);
            if (!dropping_) return true;
            de->acceptProposedAction();
            deliver(ui::FileDropEvent{Phase::Pending, from_qpoint(de->position()), {}});
            return true;
        }
        case QEvent::DragLeave:
            if (!dropping_) return true;
            dropping_ = false;
            deliver(ui::FileDropEvent{Phase::Exited, last_mouse_, {}});
            return true;
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(e);
            if (!dropping_) return true;
            dropping_ = false;
            de->acceptProposedAction();
            // The paths are read again from the drop, because the list from DragEnter was moved
            // into its own event.
            deliver(ui::FileDropEvent{Phase::Submit, from_qpoint(de->position()), local_paths(de->mimeData())});
            return true;
        }
        default: return false;
    }
}

}  // namespace lorv::qt
