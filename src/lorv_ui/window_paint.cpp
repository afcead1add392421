// The primitives an element paints into the frame's scene, each under the
// clip and opacity it is painted in.

#include "lorv_ui/window.hpp"

#include "lorv_text/text_system.hpp"

namespace lorv::ui {

// --- Painting ---------------------------------------------------------------------

void Window::paint_quad(const Quad& q) {
    if (element_opacity() <= 0) return;
    // Bounds wholly outside the current clip add nothing to the scene; a quad partly inside is
    // pushed with its bounds uncut.
    if (!q.bounds.intersects(masks_.back())) return;
    Quad out = q;
    // Multiplied, not assigned, so the quad's own opacity still counts: 0.5 within an element at
    // 0.5 is pushed at 0.25.
    out.opacity *= element_opacity();
    scene_.push(std::move(out));
}

void Window::paint_shadows(Bounds bounds, CornerRadii radii, const std::vector<BoxShadow>& shadows) {
    if (element_opacity() <= 0) return;
    for (const auto& s : shadows) {
        Shadow out;
        // Moved by the offset first, then grown by the spread; the blur is left out of these
        // bounds and carried in blur_radius.
        out.bounds = bounds.translated(s.offset).dilate(s.spread_radius);
        out.corner_radii = radii;
        out.color = s.color;
        out.blur_radius = s.blur_radius;
        out.opacity = element_opacity();
        // Blur reaches past the bounds, so the test widens them: a shadow 4 outside the clip with
        // a blur of 10 is still pushed. One that misses is skipped alone, as the next may show.
        if (!out.bounds.dilate(s.blur_radius).intersects(masks_.back())) continue;
        scene_.push(std::move(out));
    }
}

void Window::paint_glyph_run(GlyphRun run) {
    if (element_opacity() <= 0) return;
    run.opacity *= element_opacity();
    scene_.push(std::move(run));
}

void Window::paint_shaped_line(const text::ShapedLine& line, Point origin, Hsla color, std::string text) {
    // Checked before the glyphs are placed, to spare that work for a line that would not show.
    if (element_opacity() <= 0) return;
    GlyphRun run;
    run.origin = origin;
    run.font_size = line.font_size;
    run.color = color;
    run.text = std::move(text);
    std::size_t glyphs = 0;
    for (const auto& r : line.runs) glyphs += r.glyphs.size();
    run.glyphs.reserve(glyphs);
    app_.text_system().place_glyphs(line, origin.x, origin.y, scale_, run.glyphs);
    // Applies the element's opacity; multiplying it in here too would count it twice.
    paint_glyph_run(std::move(run));
}

void Window::paint_underline(Underline u) {
    if (element_opacity() <= 0) return;
    u.opacity *= element_opacity();
    scene_.push(std::move(u));
}

void Window::paint_image(Image image) {
    if (element_opacity() <= 0) return;
    if (!image.bounds.intersects(masks_.back())) return;
    image.opacity *= element_opacity();
    scene_.push(std::move(image));
}

// Goes straight to the platform, whatever the clip or opacity, and leaves the scene's primitives
// as they are.
void Window::release_image(std::uint64_t image_id) { platform_->release_image(image_id); }

void Window::paint_icon(Icon icon) {
    if (element_opacity() <= 0) return;
    if (!icon.bounds.intersects(masks_.back())) return;
    icon.opacity *= element_opacity();
    scene_.push(std::move(icon));
}

void Window::paint_path(Path path) {
    if (element_opacity() <= 0) return;
    path.opacity *= element_opacity();
    scene_.push(std::move(path));
}

}  // namespace lorv::ui
