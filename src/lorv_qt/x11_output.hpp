#pragma once
// A window's pixels sent straight to its X11 window, with no backing store.
//
// Qt's backing store keeps a copy of the whole window in memory shared with
// the X server, and before painting into it again waits for the server to
// have read the last frame out of it: a round trip that queues behind every
// request the server has from other clients. Here each frame paints only
// the area that changed into a buffer and puts it into the window in one
// request (so nothing on screen shows half a frame); nothing waits on the
// server, and no copy of the window is kept: a buffer as large as a whole
// repaint is returned to the system once the window rests (an expose
// repaints from the frame's scene).

#include "lorv_qt/frame_buffers.hpp"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QImage;
class QTimer;
class QWindow;
typedef struct xcb_connection_t xcb_connection_t;

namespace lorv::qt {

class Canvas;

// Qt's connection to the X server; null on any other platform.
xcb_connection_t* x11_connection();

// Paints the logical rectangle `area` of the window on `canvas`, which
// holds the window's pixels there.
using PaintArea = std::function<void(Canvas& canvas, QRect area)>;

// The device pixels of the window that a logical `area` covers.
QRect device_area(QRect area, QSize window_size, float scale);
// The fewest device rows at `scale` that make a whole number of logical
// pixels (3 at 1.5): strips that start on such rows paint exactly what the
// whole frame would, clips and all.
int rows_per_logical_step(float scale);
// The strips (device pixels) a repaint of `px` goes out in: whole rows, top
// to bottom, none larger than `max_bytes` at 4 bytes a pixel, each but the
// last a multiple of `row_step` rows; none when `row_step` rows are larger.
std::vector<QRect> strips_of(QRect px, std::size_t max_bytes, int row_step = 1);
// Paints the device-pixel rectangle `strip` of a window at `scale` into
// `image`, which has the strip's size.
void paint_strip(QImage& image, QRect strip, float scale, const PaintArea& paint);

class X11Output {
public:
    // The output of `window` when it is an X11 window whose pixels are 32
    // bits, least significant byte first, in the usual RGB layout (what the
    // painter writes); null otherwise (another platform, an unusual
    // visual), and the caller keeps a backing store.
    static std::unique_ptr<X11Output> open(QWindow& window);
    ~X11Output();
    X11Output(const X11Output&) = delete;
    X11Output& operator=(const X11Output&) = delete;

    // Paints each of `areas` (logical pixels; the whole window when it is
    // not on whole device pixels) at the window's `scale` and sends them.
    void put(std::span<const QRect> areas, QSize window_size, float scale, const PaintArea& paint);

private:
    X11Output() = default;
    // Returns a large frame's buffer once no large frame came for a while.
    void rest_later();

    void* connection_ = nullptr;  // xcb_connection_t*, owned by Qt
    std::uint32_t window_ = 0;
    std::uint32_t gc_ = 0;
    std::uint8_t depth_ = 24;
    std::size_t max_put_bytes_ = 0;  // image bytes one request may carry
    FrameBuffers buffers_;
    std::unique_ptr<QTimer> rest_;
};

}  // namespace lorv::qt
