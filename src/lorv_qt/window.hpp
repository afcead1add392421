#pragma once
// One interface window: a Qt window that hosts the framework's element
// tree. Qt supplies the window, its events and the
// input method; the framework draws each frame as a scene, painted here
// with the raster backend.
//
// Frames are drawn only when asked for (`request_frame`, coalesced into one
// update request of Qt) or when the window is exposed: an idle window costs
// no CPU.

#include "lorv_qt/mouse.hpp"
#include "lorv_ui/platform.hpp"
#include "lorv_ui/scene_damage.hpp"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

class QBackingStore;
class QEvent;
class QWindow;

namespace lorv::qt {

class AccessBridge;
class QtPlatform;
class Surface;
class X11Output;

class QtWindow : public ui::PlatformWindow {
public:
    QtWindow(QtPlatform& platform, const ui::WindowOptions& options);
    ~QtWindow() override;
    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    void set_callbacks(ui::WindowCallbacks callbacks) override;

    ui::Bounds bounds() const override;
    ui::Size content_size() const override;
    float scale_factor() const override;
    ui::Appearance appearance() const override;
    ui::Point mouse_position() const override;
    ui::Modifiers modifiers() const override;
    bool is_active() const override;
    bool is_maximized() const override;
    bool is_fullscreen() const override;
    bool is_minimized() const override;

    void activate() override;
    void set_title(const std::string& title) override;
    void set_app_id(const std::string& app_id) override;
    void set_background(ui::WindowBackground background) override;
    void minimize() override;
    void toggle_maximize() override;
    void toggle_fullscreen() override;
    void resize(ui::Size content_size) override;
    void title_bar_double_click() override;
    void start_system_move() override;
    void start_system_resize(ui::ResizeEdge edge) override;

    void set_cursor_style(ui::CursorStyle style) override;
    void request_frame() override;
    void present(const ui::Scene& scene) override;
    void invalidate_input_method() override;
    void release_image(std::uint64_t id) override;
    void close() override;
    void accessibility_changed(const ui::AccessTree& tree, const std::vector<ui::AccessEvent>& changes) override;

    // The Qt window (tests drive events into it).
    QWindow* qwindow() const;
    // The last presented frame, in device pixels (its pixel ratio set);
    // null where frames go straight to an X11 window, which keeps no copy.
    QImage snapshot() const;
    std::uint64_t frames_presented() const { return frames_; }
    // The part of the window the last frame repainted (empty when it
    // changed nothing).
    QRect last_repaint() const { return last_repaint_; }
    ui::CursorStyle cursor_style() const { return cursor_; }

    // From the platform: the desktop's appearance changed.
    void appearance_changed(ui::Appearance appearance);

private:
    friend class Surface;
    // Returns true when the event was handled here and Qt's own handling
    // must not run.
    bool handle(QEvent* event);
    bool deliver(const ui::InputEvent& event);
    void draw_frame();
    void follow_input_handler();
    void apply_background(ui::WindowBackground background);
    // Asks the window manager for blur behind the window while the
    // background is Blurred, where it offers that.
    void apply_blur_hint();
    bool handle_mouse(QEvent* event);
    bool handle_key(QEvent* event);
    bool handle_drag(QEvent* event);
    bool handle_close(QEvent* event);

    QtPlatform& platform_;
    Surface* surface_ = nullptr;
    // Where frames go: straight to the X11 window, or else (other platforms,
    // offscreen) into Qt's backing store, which also keeps the last frame.
    std::unique_ptr<X11Output> x11_;
    std::unique_ptr<QBackingStore> store_;
    bool output_chosen_ = false;
    ui::WindowBackground background_ = ui::WindowBackground::Opaque;
    bool blur_hinted_ = false;
    ui::WindowCallbacks callbacks_;
    ClickCounter clicks_;
    ui::Point last_mouse_;
    ui::CursorStyle cursor_ = ui::CursorStyle::Arrow;
    ui::InputHandler* last_handler_ = nullptr;
    float last_scale_ = 1;
    bool frame_requested_ = false;
    bool frame_pending_ = false;  // asked for while not exposed
    bool closing_ = false;        // close() called: should_close is not asked
    // Maximized when minimize() made it an icon: activation brings it back so.
    bool maximized_under_icon_ = false;
    bool dropping_ = false;   // a drag of files is over the window
    int dispatch_depth_ = 0;  // inside Surface::event
    std::uint64_t frames_ = 0;
    std::uint64_t flushes_ = 0;
    QRect last_repaint_;  // frames that sent pixels to the window system
    // What the window shows: the next frame repaints only what changed.
    ui::SceneDamage damage_;
    // Made when an assistive client first listens.
    std::unique_ptr<AccessBridge> access_;
};

}  // namespace lorv::qt
