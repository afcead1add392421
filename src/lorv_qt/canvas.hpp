#pragma once
// What a frame is painted on.
//
// Over an image that holds the frame's device pixels one to one (a strip of
// an X11 window, a rendered image), solid rectangles and coverage glyphs are
// written straight into its pixels while the clips are rectangles, and a
// painter is begun only for the first primitive that needs one (a rounded
// box, an image, a path, a colour glyph): a key's echo repaints its cell
// without setting up a painter at all. Over a painter the caller began (a
// backing store), everything goes through that painter.

#include "lorv_qt/pixel_blit.hpp"
#include "lorv_ui/scene.hpp"

#include <QImage>
#include <QPainter>

#include <optional>
#include <vector>

namespace lorv::qt {

class Canvas {
public:
    // `image` holds the frame's device pixels from `origin` on; the frame's
    // logical pixels are its device pixels over `scale`. The image must be
    // 32 bits a pixel for the direct writes (any other format is painted).
    Canvas(QImage& image, QPoint origin, float scale);
    // Everything through `painter`, which draws in the frame's logical pixels.
    Canvas(QPainter& painter, float scale);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    float scale() const { return scale_; }
    // The painter; over an image it is begun on first use, moved to the
    // frame's origin and clipped by the clips pushed so far.
    QPainter& painter();
    // Whether a painter draws (begun, or the caller's).
    bool painting() const { return painter_ != nullptr; }
    // The painter's opacity (1 while none is begun).
    qreal opacity() const;

    void push_clip(const ui::ClipPush& clip);
    void pop_clip();
    std::size_t clip_depth() const { return clips_.size(); }
    // The clip's box in the frame's device pixels; none without a clip.
    std::optional<QRect> clip_box() const;

    // Where pixels may be written straight now (glyphs' device positions
    // land in it through its offset); none when the painter must draw.
    std::optional<BlitTarget> direct();
    // Fills the logical rectangle `rect` with `colour` at `opacity` when it
    // can be written straight (no painter is begun and the clips are
    // rectangles), source over or, on whole device pixels, replacing what
    // is there; false when the caller must paint it.
    bool fill_directly(const QRectF& rect, const QColor& colour, qreal opacity, bool replace = false);

private:
    struct Clip {
        ui::ClipPush push;
        bool rounded = false;  // it, or one it lies in, is rounded
        QRect device;          // the rectangles' intersection, device pixels of the frame
    };
    void begin_painter();
    static void clip_painter(QPainter& painter, const ui::ClipPush& clip);

    QImage* image_ = nullptr;
    QPoint origin_;
    std::uint32_t* pixels_ = nullptr;
    std::uint32_t alpha_fill_ = 0;
    QPainter* painter_ = nullptr;
    std::optional<QPainter> own_;
    float scale_ = 1;
    std::vector<Clip> clips_;
};

}  // namespace lorv::qt
