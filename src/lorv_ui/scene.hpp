#pragma once
// The scene: what one frame of a window draws, as a display list in painting
// order (later entries on top). A backend replays it through `Painter`; the
// frame builder has already resolved layout, opacity and the deferred layer,
// so a backend only draws. All coordinates are logical pixels of the window;
// the backend multiplies by the window's scale factor.
//
// Clipping is a stack: `ClipPush` intersects the current clip with a
// rectangle (optionally with rounded corners), `ClipPop` returns to the one
// before. Pushes and pops always pair up within one scene.

#include "lorv_ui/color.hpp"
#include "lorv_ui/geometry.hpp"
#include "lorv_text/atlas.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace lorv::ui {

// A box: background (colour or gradient), per-corner radii, per-side border.
// The border is drawn inside the bounds.
struct Quad {
    Bounds bounds;
    Fill background;
    CornerRadii corner_radii;
    EdgeWidths border_widths;
    Hsla border_color;
    float opacity = 1;
};

// A blurred shadow of a rounded box, drawn below the box it belongs to.
// `bounds` already includes the offset and spread.
struct Shadow {
    Bounds bounds;
    CornerRadii corner_radii;
    Hsla color;
    float blur_radius = 0;
    float opacity = 1;
};

// A shaped run of text in one colour. The glyphs are tiles of the text
// system's glyph atlas (`Scene::atlas`), already placed in device pixels at
// the scene's scale factor: a backend copies each tile's rectangle of its
// atlas texture to the glyph's position, tinting coverage tiles with the
// run's colour and drawing colour tiles (emoji) as they are.
struct GlyphRun {
    Point origin;  // baseline start, logical pixels
    float font_size = 0;
    Hsla color;
    std::vector<text::GlyphQuad> glyphs;
    // The text the run shows (for recordings); backends draw the glyphs.
    std::string text;
    float opacity = 1;
};

// A straight or wavy line under text.
struct Underline {
    Point origin;  // left end, top of the line
    float width = 0;
    float thickness = 1;
    Hsla color;
    bool wavy = false;
    float opacity = 1;
};

// Decoded pixels held in memory (inline pictures of a terminal): BGRA with
// premultiplied alpha, rows without padding, and a process-unique id so that
// a backend can cache its texture.
struct RenderImage {
    std::uint64_t id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;

    static std::uint64_t next_id();
};

// Where an image's pixels come from: a file (decoded and cached by the
// backend) or pixels in memory.
using ImageSource = std::variant<std::filesystem::path, std::shared_ptr<const RenderImage>>;

enum class ObjectFit : std::uint8_t {
    Fill,     // stretched to the bounds
    Contain,  // whole picture visible, aspect kept
    Cover,    // bounds covered, aspect kept, overflow cropped
    None,     // natural size, centred
};

struct Image {
    Bounds bounds;
    ImageSource source;
    ObjectFit fit = ObjectFit::Fill;
    CornerRadii corner_radii;
    bool grayscale = false;
    float opacity = 1;
};

// A monochrome vector icon from the application's assets ("icons/close.svg"),
// drawn tinted with one colour.
struct Icon {
    Bounds bounds;
    std::string asset;
    Hsla color;
    float opacity = 1;
    // Clockwise about the bounds' centre, in radians (spinners).
    float rotation = 0;
};

// A path of lines and curves, filled (stroke_width 0) or stroked.
struct PathCommand {
    enum class Kind : std::uint8_t { MoveTo,
                                     LineTo,
                                     QuadTo,
                                     CubicTo,
                                     Close };
    Kind kind = Kind::MoveTo;
    Point to;
    Point control1;
    Point control2;
};

struct Path {
    std::vector<PathCommand> commands;
    Hsla color;
    float stroke_width = 0;
    float opacity = 1;

    Path& move_to(Point p) {
        commands.push_back({PathCommand::Kind::MoveTo, p, {}, {}});
        return *this;
    }
    Path& line_to(Point p) {
        commands.push_back({PathCommand::Kind::LineTo, p, {}, {}});
        return *this;
    }
    Path& quad_to(Point control, Point p) {
        commands.push_back({PathCommand::Kind::QuadTo, p, control, {}});
        return *this;
    }
    Path& cubic_to(Point c1, Point c2, Point p) {
        commands.push_back({PathCommand::Kind::CubicTo, p, c1, c2});
        return *this;
    }
    Path& close() {
        commands.push_back({PathCommand::Kind::Close, {}, {}, {}});
        return *this;
    }
    Bounds bounds() const;
};

struct ClipPush {
    Bounds bounds;
    CornerRadii corner_radii;
};
struct ClipPop {};

using Primitive = std::variant<Quad, Shadow, GlyphRun, Underline, Image, Icon, Path, ClipPush, ClipPop>;

// What a backend implements. Calls come in painting order.
class Painter {
public:
    virtual ~Painter() = default;
    virtual void quad(const Quad& q) = 0;
    virtual void shadow(const Shadow& s) = 0;
    virtual void glyph_run(const GlyphRun& g) = 0;
    virtual void underline(const Underline& u) = 0;
    virtual void image(const Image& i) = 0;
    virtual void icon(const Icon& i) = 0;
    virtual void path(const Path& p) = 0;
    virtual void push_clip(const ClipPush& c) = 0;
    virtual void pop_clip() = 0;
};

class Scene {
public:
    // The window's content size and scale at the time of the frame.
    Size viewport;
    float scale_factor = 1;
    // The glyph atlas the scene's glyph runs point into.
    const text::AtlasView* atlas = nullptr;

    void clear();
    void push(Primitive p) { primitives_.push_back(std::move(p)); }
    const std::vector<Primitive>& primitives() const { return primitives_; }
    std::size_t size() const { return primitives_.size(); }
    // Moves primitive `i` out, for the next frame that keeps it.
    Primitive take(std::size_t i) { return std::move(primitives_[i]); }
    // Replaces the primitives [begin, end) with those from `tail` to the
    // end of the scene (pushed since), which are moved into their place.
    void replace_with_tail(std::size_t begin, std::size_t end, std::size_t tail);

    // Sends every primitive to the painter in order.
    void replay(Painter& painter) const;
    // One primitive to the painter (clips included).
    static void replay_one(const Primitive& prim, Painter& painter);

private:
    std::vector<Primitive> primitives_;
};

}  // namespace lorv::ui
