/*
 * Runs one framework window on top of a Qt raster window. Qt events enter through Surface::event,
 * are sorted by QtWindow::handle and leave through the callbacks the framework set. Frames go the
 * other way: request_frame posts one update request, draw_frame calls the frame callback, and
 * present paints the changed areas to an X11 output or a Qt backing store. The output, the damage
 * record and the blur hint belong to the native window, so all are dropped when a change of alpha
 * channel remakes it. The Surface can outlive its QtWindow, so lambdas reach the window only
 * through owner_.
 */
#include "lorv_qt/window.hpp"
#include "lorv_qt/x11_blur.hpp"

#include "lorv_qt/accessibility.hpp"
#include "lorv_qt/convert.hpp"
#include "lorv_qt/input_method.hpp"
#include "lorv_qt/keys.hpp"
#include "lorv_ui/log.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/raster_painter.hpp"
#include "lorv_qt/x11_output.hpp"

#include <QAccessible>
#include <QBackingStore>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>

#include <cmath>

namespace lorv::qt {

// The Qt window; every event goes to its QtWindow first. The QtWindow may
// be destroyed by a callback while an event is being handled: it then
// detaches itself (`owner_` null) and the surface deletes itself later.
class Surface : public QWindow {
public:
    explicit Surface(QtWindow* owner) : owner_(owner) { setSurfaceType(QSurface::RasterSurface); }

    // Not owned. Null once the QtWindow is gone, so lambdas that hold the surface check it first.
    QtWindow* owner_;

    // What the application's accessibility lists as this window: a plain
    // Qt window has none, so an assistive client would see no window.
    QAccessibleInterface* accessibleRoot() const override {
        return QAccessible::queryAccessibleInterface(const_cast<Surface*>(this));
    }

protected:
    // Counts how deep event handling is nested, so the destructor can tell whether it runs beneath
    // a handler. A handled event stops here; any other goes on to QWindow.
    bool event(QEvent* e) override {
        if (QtWindow* owner = owner_) {
            ++owner->dispatch_depth_;
            bool handled = owner->handle(e);
            // The local pointer may dangle after handle(); owner_ is null in that case and the
            // counter is left alone.
            if (owner_) --owner->dispatch_depth_;
            if (handled) return true;
        }
        return QWindow::event(e);
    }
};

namespace {

struct CursorShape {
    ui::CursorStyle style;
    Qt::CursorShape shape;
};

// Searched by set_cursor_style: a style needs a row here to change the visible cursor.
constexpr CursorShape kCursors[] = {
    {ui::CursorStyle::Arrow, Qt::ArrowCursor},
    {ui::CursorStyle::IBeam, Qt::IBeamCursor},
    {ui::CursorStyle::PointingHand, Qt::PointingHandCursor},
    {ui::CursorStyle::OpenHand, Qt::OpenHandCursor},
    {ui::CursorStyle::ClosedHand, Qt::ClosedHandCursor},
    {ui::CursorStyle::ResizeLeftRight, Qt::SizeHorCursor},
    {ui::CursorStyle::ResizeUpDown, Qt::SizeVerCursor},
    {ui::CursorStyle::ResizeUpLeftDownRight, Qt::SizeFDiagCursor},
    {ui::CursorStyle::ResizeUpRightDownLeft, Qt::SizeBDiagCursor},
    {ui::CursorStyle::ResizeColumn, Qt::SplitHCursor},
    {ui::CursorStyle::ResizeRow, Qt::SplitVCursor},
    {ui::CursorStyle::Crosshair, Qt::CrossCursor},
    {ui::CursorStyle::OperationNotAllowed, Qt::ForbiddenCursor},
    {ui::CursorStyle::DragCopy, Qt::DragCopyCursor},
    {ui::CursorStyle::None, Qt::BlankCursor},
};

Qt::Edges to_edges(ui::ResizeEdge edge) {
    switch (edge) {
        case ui::ResizeEdge::Top: return Qt::TopEdge;
        case ui::ResizeEdge::TopRight: return Qt::TopEdge | Qt::RightEdge;
        case ui::ResizeEdge::Right: return Qt::RightEdge;
        case ui::ResizeEdge::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
        case ui::ResizeEdge::Bottom: return Qt::BottomEdge;
        case ui::ResizeEdge::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
        case ui::ResizeEdge::Left: return Qt::LeftEdge;
        case ui::ResizeEdge::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    }
    // Reached for a value that matches no case; the bottom right corner is then the one that
    // moves.
    return Qt::BottomEdge | Qt::RightEdge;
}

// Opaque leaves the alpha size unset, which Qt reports as -1, so set_background can tell the two
// kinds apart by testing for more than 0.
QSurfaceFormat format_for(ui::WindowBackground background) {
    QSurfaceFormat format;
    if (background != ui::WindowBackground::Opaque) format.setAlphaBufferSize(8);
    return format;
}

// Rounds to whole logical pixels and keeps each side at 1 or more: 640.5 by 0 becomes 641 by 1.
QSize qsize_of(ui::Size s) { return QSize(int(std::lround(std::max(s.width, 1.f))), int(std::lround(std::max(s.height, 1.f)))); }

}  // namespace

// Flags and format are set before show() creates the native window, because the format is read at
// that moment; changing it later takes the remake in apply_background.
QtWindow::QtWindow(QtPlatform& platform, const ui::WindowOptions& options) : platform_(platform) {
    surface_ = new Surface(this);
    Qt::WindowFlags flags = Qt::Window;
    if (options.client_side_title) flags |= Qt::FramelessWindowHint;
    surface_->setFlags(flags);
    surface_->setFormat(format_for(options.background));
    surface_->setTitle(to_qstring(options.title));
    if (const QIcon* icon = platform.window_icon(); icon && !icon->isNull()) surface_->setIcon(*icon);
    if (!options.app_id.empty()) QGuiApplication::setDesktopFileName(to_qstring(options.app_id));
    surface_->setMinimumSize(qsize_of(options.minimum_size));

    QSize size = qsize_of(options.size);
    QPoint origin;
    if (options.origin) {
        origin = QPoint(int(std::lround(options.origin->x)), int(std::lround(options.origin->y)));
    } else {
        // Without a given origin the window is centred on the screen under the pointer, else on
        // the primary one. On a 1920 by 1080 area at 0,0 the centre is 959,539, so an 800 by 600
        // window starts at 559,239.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        QRect area = screen ? screen->availableGeometry() : QRect(0, 0, size.width(), size.height());
        origin = area.center() - QPoint(size.width() / 2, size.height() / 2);
    }
    surface_->setGeometry(QRect(origin, size));
    last_scale_ = float(surface_->devicePixelRatio());

    // The surface is the context object, so the connection ends with it. The lambda captures the
    // surface and not this, because the surface may live on after the QtWindow.
    QObject::connect(surface_, &QWindow::activeChanged, surface_, [s = surface_] {
        if (!s->owner_) return;
        if (s->owner_->callbacks_.active_changed) s->owner_->callbacks_.active_changed(s->isActive());
        if (s->isActive() && s->owner_->access_) s->owner_->access_->activated();
    });
    // A move between screens of equal scale needs nothing. From scale 1 to 2 the logical size can
    // stay the same while the device pixels double, so a frame is requested and the new scale
    // reported.
    QObject::connect(surface_, &QWindow::screenChanged, surface_, [s = surface_] {
        QtWindow* w = s->owner_;
        if (!w) return;
        float scale = float(s->devicePixelRatio());
        if (scale == w->last_scale_) return;
        w->last_scale_ = scale;
        w->request_frame();
        if (w->callbacks_.resized) w->callbacks_.resized(from_qsize(s->size()), scale);
    });
    platform_.register_window(this);
    track_window(surface_, true);

    background_ = options.background;
    if (options.show) {
        // Full screen wins when both are asked for.
        if (options.fullscreen)
            surface_->showFullScreen();
        else if (options.maximized)
            surface_->showMaximized();
        else
            surface_->show();
        if (options.focus) surface_->requestActivate();
        // Comes after showing, because the hint is skipped for a window that is not visible, and
        // after background_ is set, which it reads.
        apply_blur_hint();
    }
}

// The platform's registrations are undone first; the bridge and both outputs then go while the
// surface they were made for still exists.
QtWindow::~QtWindow() {
    platform_.unregister_window(this);
    track_window(surface_, false);
    access_.reset();
    x11_.reset();
    store_.reset();
    // Cleared before destroy(), which can send events to the surface: with owner_ null they no
    // longer reach this half-destroyed object.
    surface_->owner_ = nullptr;
    // Takes the native window down at once, even if the Qt object has to wait for deleteLater.
    surface_->destroy();
    // Deleting the Qt window under its own event handler would pull the
    // floor from under it.
    if (dispatch_depth_ > 0)
        surface_->deleteLater();
    else
        delete surface_;
}

// The bridge may already exist when callbacks are replaced, so it gets the new handlers here; one
// made later gets them in accessibility_changed.
void QtWindow::set_callbacks(ui::WindowCallbacks callbacks) {
    callbacks_ = std::move(callbacks);
    if (access_) access_->set_handlers(callbacks_.access_action, callbacks_.access_focus);
}

// The bridge is made with the first tree that has content. Once it exists, an empty tree is passed
// on too, so it hears that the content is gone.
void QtWindow::accessibility_changed(const ui::AccessTree& tree, const std::vector<ui::AccessEvent>& changes) {
    if (!access_) {
        if (tree.empty()) return;
        access_ = std::make_unique<AccessBridge>(surface_);
        access_->set_handlers(callbacks_.access_action, callbacks_.access_focus);
    }
    access_->update(tree, changes);
}

// Includes the window manager's frame, while content_size is the area inside it.
ui::Bounds QtWindow::bounds() const { return from_qrect(QRectF(surface_->frameGeometry())); }
ui::Size QtWindow::content_size() const { return from_qsize(QSizeF(surface_->size())); }
float QtWindow::scale_factor() const { return float(surface_->devicePixelRatio()); }
ui::Appearance QtWindow::appearance() const { return platform_.appearance(); }

// Asks where the pointer is now instead of using last_mouse_, so the point can lie outside the
// window.
ui::Point QtWindow::mouse_position() const { return from_qpoint(QPointF(surface_->mapFromGlobal(QCursor::pos()))); }
// Queries the window system for the keys held now; keyboardModifiers would give the state as of
// the last event Qt received.
ui::Modifiers QtWindow::modifiers() const { return to_modifiers(QGuiApplication::queryKeyboardModifiers()); }
bool QtWindow::is_active() const { return surface_->isActive(); }
bool QtWindow::is_maximized() const { return surface_->windowStates().testFlag(Qt::WindowMaximized); }
bool QtWindow::is_fullscreen() const { return surface_->windowStates().testFlag(Qt::WindowFullScreen); }
bool QtWindow::is_minimized() const { return surface_->windowStates().testFlag(Qt::WindowMinimized); }

void QtWindow::activate() {
    // A minimized window is brought back first: raising one leaves it an
    // icon, and the desktop gives no keyboard to a window it does not show.
    if (is_minimized()) {
        Qt::WindowStates states = surface_->windowStates() & ~Qt::WindowMinimized;
        if (maximized_under_icon_) states |= Qt::WindowMaximized;
        surface_->setWindowStates(states);
    }
    surface_->raise();
    surface_->requestActivate();
}

void QtWindow::set_title(const std::string& title) { surface_->setTitle(to_qstring(title)); }

// Qt names the application, not each window, to the desktop.
void QtWindow::set_app_id(const std::string& app_id) { QGuiApplication::setDesktopFileName(to_qstring(app_id)); }

// Only a change between opaque and not opaque remakes the native window; between two other kinds
// just the hint can change. The hint comes last, since a remake loses it.
void QtWindow::set_background(ui::WindowBackground background) {
    background_ = background;
    bool has_alpha = surface_->requestedFormat().alphaBufferSize() > 0;
    if (has_alpha != (background != ui::WindowBackground::Opaque)) apply_background(background);
    apply_blur_hint();
}

// Acts only when the wanted state differs from the one set. Where blur is not offered the call
// returns false, so blur_hinted_ stays false and a later call tries again.
void QtWindow::apply_blur_hint() {
    const bool wanted = background_ == ui::WindowBackground::Blurred;
    if (wanted == blur_hinted_ || !surface_->isVisible()) return;
    blur_hinted_ = x11_set_blur_behind(*surface_, wanted);
}

void QtWindow::apply_background(ui::WindowBackground background) {
    // The alpha channel is chosen when the native window is made: make it anew.
    bool visible = surface_->isVisible();
    // Both outputs are tied to the old native window. Clearing output_chosen_ makes present()
    // choose again, and the damage reset makes the next frame a full one.
    x11_.reset();
    store_.reset();
    output_chosen_ = false;
    damage_.reset();
    // This also hides the window, which is why visible was read earlier.
    surface_->destroy();
    // The hint went with the native window.
    blur_hinted_ = false;
    surface_->setFormat(format_for(background));
    if (visible) surface_->show();
    request_frame();
}

void QtWindow::minimize() {
    // Read before the window becomes an icon, because activate() needs the state it had until
    // then.
    maximized_under_icon_ = is_maximized();
    surface_->showMinimized();
}

void QtWindow::toggle_maximize() {
    if (is_maximized())
        surface_->showNormal();
    else
        surface_->showMaximized();
}

void QtWindow::toggle_fullscreen() {
    if (is_fullscreen())
        surface_->showNormal();
    else
        surface_->showFullScreen();
}

void QtWindow::resize(ui::Size size) { surface_->resize(qsize_of(size)); }

void QtWindow::title_bar_double_click() { toggle_maximize(); }

void QtWindow::start_system_move() {
    if (!surface_->startSystemMove()) ui::log_warn("the window system did not take the window move");
}

void QtWindow::start_system_resize(ui::ResizeEdge edge) {
    if (!surface_->startSystemResize(to_edges(edge))) ui::log_warn("the window system did not take the window resize");
}

void QtWindow::set_cursor_style(ui::CursorStyle style) {
    // cursor_ starts as Arrow, which is also Qt's default cursor, so skipping an equal style is
    // right from the first call.
    if (style == cursor_) return;
    cursor_ = style;
    for (const auto& c : kCursors)
        if (c.style == style) surface_->setCursor(QCursor(c.shape));
}

void QtWindow::request_frame() {
    // Three requests before the event arrives still give one frame. handle() clears the flag
    // before drawing, so a request made during a frame posts a new event.
    if (frame_requested_) return;
    frame_requested_ = true;
    // The framework paces its frames itself; QWindow::requestUpdate would
    // add a timer of its own (5 ms on X11) to every frame, including the one
    // that shows a key's echo.
    QCoreApplication::postEvent(surface_, new QEvent(QEvent::UpdateRequest));
}

void QtWindow::draw_frame() {
    frame_pending_ = false;
    if (callbacks_.frame) callbacks_.frame();
}

// Counts two things: frames_ goes up for a frame that changed nothing as well, flushes_ only when
// pixels were sent. The expose handler relies on that difference.
void QtWindow::present(const ui::Scene& scene) {
    if (access_) access_->presented();
    if (!surface_->isExposed()) {
        // Nothing is painted, so the record of what the window shows is dropped and the next
        // exposed frame is painted whole.
        damage_.reset();
        return;
    }
    if (!output_chosen_) {
        // Chosen once the native window exists: its visual decides.
        output_chosen_ = true;
        x11_ = X11Output::open(*surface_);
        if (!x11_) store_ = std::make_unique<QBackingStore>(surface_);
    }
    QSize size = surface_->size();
    // A resized store cannot be relied on to hold the last frame, so everything is painted again.
    if (store_ && store_->size() != size) {
        store_->resize(size);
        damage_.reset();
    }
    QRect rect(QPoint(0, 0), size);
    auto damage = damage_.update(scene);
    // At a fractional scale a logical rectangle does not fall on whole
    // device pixels; such windows repaint whole.
    float scale = scene.scale_factor;
    // True for 1 and 2, false for 1.25 and for 0.
    bool whole_pixels = scale > 0 && std::floor(scale) == scale;
    std::vector<QRect> areas;
    if (!damage.full && whole_pixels) {
        if (damage.area.empty()) {
            // Nothing on screen changed: the window already shows this frame.
            last_repaint_ = QRect();
            ++frames_;
            follow_input_handler();
            return;
        }
        // Grows an area outward to whole logical pixels and clips it to the window: x 10.2 with
        // width 10.5 ends at 20.7 and becomes x 10, width 11.
        const auto aligned = [&](const ui::Bounds& a) {
            return rect & QRectF(a.origin.x, a.origin.y, a.size.width, a.size.height).toAlignedRect();
        };
        for (const ui::Bounds& a : damage.areas)
            if (QRect r = aligned(a); !r.isEmpty()) areas.push_back(r);
        // The X11 output takes the separate pieces; the backing store repaints this one combined
        // rectangle.
        rect = aligned(damage.area);
    }
    // A full or fractional-scale frame leaves the list empty, and rect is then still the whole
    // window.
    if (areas.empty()) areas.push_back(rect);
    const auto& marks = damage_.marks();
    if (x11_) {
        x11_->put(areas, size, scale, [&](Canvas& canvas, QRect strip) {
            paint_scene_area(scene, marks, strip, canvas, platform_.raster_cache(), platform_.assets());
        });
    } else {
        store_->beginPaint(rect);
        if (QPaintDevice* device = store_->paintDevice()) {
            // The painter has to end before endPaint(), which this inner scope sees to. Pixels
            // outside rect stay in the store from earlier frames, so painting a part is enough.
            QPainter painter(device);
            Canvas canvas(painter, scale);
            if (rect.size() == size)
                paint_scene(scene, canvas, platform_.raster_cache(), platform_.assets());
            else
                paint_scene_area(scene, marks, rect, canvas, platform_.raster_cache(), platform_.assets());
        }
        store_->endPaint();
        store_->flush(rect);
    }
    last_repaint_ = rect;
    ++flushes_;
    ++frames_;
    follow_input_handler();
}

void QtWindow::follow_input_handler() {
    // The input method asks the focused element's handler; after a frame
    // that changed which handler that is, or moved its caret, it must ask
    // again.
    ui::InputHandler* handler = callbacks_.input_handler ? callbacks_.input_handler() : nullptr;
    // Without the keyboard focus the handler is only remembered; the input method is serving
    // another window or none.
    if (QGuiApplication::focusWindow() != surface_) {
        last_handler_ = handler;
        return;
    }
    // The pointers are compared, not followed. A change of handler, also to or from null,
    // refreshes every query; the same handler refreshes only the caret rectangle.
    if (handler != last_handler_)
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    else if (handler)
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    last_handler_ = handler;
}

void QtWindow::invalidate_input_method() {
    if (QGuiApplication::focusWindow() == surface_) QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void QtWindow::release_image(std::uint64_t id) { platform_.raster_cache().release_image(id); }

void QtWindow::close() {
    closing_ = true;
    surface_->close();
}

QWindow* QtWindow::qwindow() const { return surface_; }

// Returns a deep copy, since later frames paint over the store's image. The device type is checked
// before the cast, because a backing store need not paint on a QImage.
QImage QtWindow::snapshot() const {
    if (!store_) return {};
    QPaintDevice* device = store_->paintDevice();
    if (!device || device->devType() != QInternal::Image) return {};
    return static_cast<QImage*>(device)->copy();
}

// The frame is drawn later from the event loop, so it sees whatever the callback changed.
void QtWindow::appearance_changed(ui::Appearance appearance) {
    if (callbacks_.appearance_changed) callbacks_.appearance_changed(appearance);
    request_frame();
}

// False without an input callback; handle_key then leaves the key unaccepted.
bool QtWindow::deliver(const ui::InputEvent& event) { return callbacks_.input ? callbacks_.input(event) : false; }

// True ends the event here. False lets QWindow handle it as well, which Resize, Move and an agreed
// close need.
bool QtWindow::handle(QEvent* e) {
    switch (e->type()) {
        case QEvent::Expose: {
            if (!surface_->isExposed()) return true;
            // Sent straight to the window, pixels are kept nowhere: the
            // uncovered window is painted again from the frame.
            if (x11_) damage_.reset();
            // If flushes_ is 7 both before and after, the scene had not changed and nothing was
            // sent to the exposed window. The store still holds the pixels when its size matches,
            // so it is flushed whole.
            auto before = flushes_;
            draw_frame();
            // Without new pixels the last frame's are shown again.
            if (flushes_ == before && store_ && store_->size() == surface_->size())
                store_->flush(QRect(QPoint(0, 0), surface_->size()));
            return true;
        }
        case QEvent::UpdateRequest:
            frame_requested_ = false;
            if (surface_->isExposed())
                draw_frame();
            else
                frame_pending_ = true;
            return true;
        case QEvent::Resize:
            request_frame();
            if (callbacks_.resized) callbacks_.resized(from_qsize(QSizeF(surface_->size())), scale_factor());
            return false;
        case QEvent::Move:
            if (callbacks_.moved) callbacks_.moved();
            return false;
        case QEvent::Close: return handle_close(e);
        case QEvent::InputMethodQuery: {
            ui::InputHandler* handler = callbacks_.input_handler ? callbacks_.input_handler() : nullptr;
            answer_input_method_query(*static_cast<QInputMethodQueryEvent*>(e), handler);
            return true;
        }
        case QEvent::InputMethod: {
            ui::InputHandler* handler = callbacks_.input_handler ? callbacks_.input_handler() : nullptr;
            if (handler) apply_input_method_event(*static_cast<QInputMethodEvent*>(e), *handler);
            // Accepted even when there is no handler to apply it to.
            e->accept();
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: return handle_key(e);
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop: return handle_drag(e);
        default: return handle_mouse(e);
    }
}

bool QtWindow::handle_close(QEvent* e) {
    // A refused close returns true, so QWindow does not see the event and the window stays open.
    // With closing_ set the question is skipped; the flag is cleared as the close goes ahead, so a
    // later one asks again.
    if (!closing_ && callbacks_.should_close && !callbacks_.should_close()) {
        e->ignore();
        return true;
    }
    closing_ = false;
    // Qt closes the native window after this; the framework hears of it
    // once that is done.
    QMetaObject::invokeMethod(
        surface_,
        [s = surface_] {
            // The QtWindow may be gone by the time this queued call runs.
            if (s->owner_ && s->owner_->callbacks_.closed) s->owner_->callbacks_.closed();
        },
        Qt::QueuedConnection);
    return false;
}

}  // namespace lorv::qt
