#pragma once
// One connection to the X server the terminals under measurement draw on:
// finding a terminal's window, placing it, and reading back what the screen
// shows inside it.

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace gui_probe {

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Pixels of one rectangle, 0x00RRGGBB row by row.
struct Image {
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> px;

    bool operator==(const Image&) const = default;
};

class Desktop {
public:
    // The display named by DISPLAY; none when it cannot be opened or lacks
    // the XTest extension.
    static std::unique_ptr<Desktop> open();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    Display* display() const { return dpy_; }

    // The largest mapped top-level window whose _NET_WM_PID is one of `pids`.
    std::optional<Window> find_window(const std::set<int>& pids);
    // The window's rectangle on the screen; none when it is gone.
    std::optional<Rect> frame(Window w);
    // Moves and resizes the window (no window manager runs, so the request
    // takes effect as asked), gives it the keyboard focus and puts the
    // pointer in its middle.
    void place(Window w, const Rect& r);
    // The screen's pixels inside `r`, cut to the screen.
    bool capture(const Rect& r, Image& out);
    // Whether the screen's pixels inside `r` differ from `before`, a capture
    // of the same rectangle (compared where the X server put them, with no
    // copy); none when they cannot be read.
    std::optional<bool> differs(const Rect& r, const Image& before);

private:
    explicit Desktop(Display* dpy);
    bool capture_shm(const Rect& r, Image& out);
    // The pixels inside `r` (on the screen) into the shared image.
    bool grab_shm(const Rect& r);
    std::optional<Rect> on_screen(const Rect& asked) const;
    void release_shm();

    Display* dpy_ = nullptr;
    Window root_ = 0;
    bool shm_ = false;
    struct Shm;
    std::unique_ptr<Shm> shm_image_;
};

}  // namespace gui_probe
