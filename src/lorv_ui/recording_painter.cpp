/*
 * Turns each drawing call into one line of text appended to `lines_`, in call order. The helpers
 * for optional parts return either an empty string or text with a leading space, so callers append
 * them without a check. `record` replays a scene into a new painter and returns its lines, while a
 * painter used directly keeps adding lines until `clear`.
 */
#include "lorv_ui/recording_painter.hpp"

#include <fmt/format.h>

namespace lorv::ui {

namespace {

// Short numbers: 10, 10.5, 0.25.
std::string num(float v) { return fmt::format("{:g}", v); }
// `{:g}` keeps six significant digits, so 1234.5678 prints as 1234.57 and coordinates closer than
// that look equal.
std::string rect(const Bounds& b) {
    return fmt::format("{},{} {}x{}", num(b.origin.x), num(b.origin.y), num(b.size.width), num(b.size.height));
}
std::string radii(const CornerRadii& r) {
    if (!any_nonzero(r)) return "";
    return fmt::format(" radii={},{},{},{}", num(r.top_left), num(r.top_right), num(r.bottom_right), num(r.bottom_left));
}
std::string opacity(float o) { return o < 1 ? fmt::format(" opacity={}", num(o)) : ""; }

}  // namespace

void RecordingPainter::quad(const Quad& q) {
    std::string line = "quad " + rect(q.bounds);
    if (q.background.visible()) line += " bg=" + to_string(q.background);
    line += radii(q.corner_radii);
    // One nonzero side prints all four, in the order top, right, bottom, left: a lone bottom
    // border of 2 gives "border=0,0,2,0".
    if (any_nonzero(q.border_widths)) {
        const auto& w = q.border_widths;
        line += fmt::format(" border={},{},{},{} {}", num(w.top), num(w.right), num(w.bottom), num(w.left),
                            to_string(q.border_color));
    }
    lines_.push_back(line + opacity(q.opacity));
}

void RecordingPainter::shadow(const Shadow& s) {
    lines_.push_back(fmt::format("shadow {} blur={} {}{}{}", rect(s.bounds), num(s.blur_radius), to_string(s.color),
                                 radii(s.corner_radii), opacity(s.opacity)));
}

void RecordingPainter::glyph_run(const GlyphRun& g) {
    lines_.push_back(fmt::format("text {},{} \"{}\" size={} {}{}", num(g.origin.x), num(g.origin.y), g.text,
                                 num(g.font_size), to_string(g.color), opacity(g.opacity)));
}

void RecordingPainter::underline(const Underline& u) {
    lines_.push_back(fmt::format("underline {},{} w={} t={} {}{}{}", num(u.origin.x), num(u.origin.y), num(u.width),
                                 num(u.thickness), to_string(u.color), u.wavy ? " wavy" : "", opacity(u.opacity)));
}

void RecordingPainter::image(const Image& i) {
    std::string source;
    // A null `RenderImage` pointer matches neither branch and leaves `source` empty.
    if (const auto* p = std::get_if<std::filesystem::path>(&i.source))
        source = p->string();
    else if (const auto* r = std::get_if<std::shared_ptr<const RenderImage>>(&i.source); r && *r)
        source = fmt::format("pixels#{} {}x{}", (*r)->id, (*r)->width, (*r)->height);
    // Indexed by the enum's value, so the names must stay in the order of `ObjectFit`.
    static constexpr const char* fits[] = {"fill", "contain", "cover", "none"};
    lines_.push_back(fmt::format("image {} {} fit={}{}{}{}", rect(i.bounds), source, fits[static_cast<int>(i.fit)],
                                 radii(i.corner_radii), i.grayscale ? " gray" : "", opacity(i.opacity)));
}

void RecordingPainter::icon(const Icon& i) {
    // Two decimals, so a quarter turn reads " rot=1.57".
    std::string rot = i.rotation != 0 ? fmt::format(" rot={:.2f}", i.rotation) : "";
    lines_.push_back(fmt::format("icon {} {} {}{}{}", rect(i.bounds), i.asset, to_string(i.color), rot, opacity(i.opacity)));
}

void RecordingPainter::path(const Path& p) {
    // Only the box is written, not the commands: different paths with equal box, colour, stroke
    // and opacity give equal lines.
    std::string line = fmt::format("path {} {}", rect(p.bounds()), to_string(p.color));
    if (p.stroke_width > 0) line += " stroke=" + num(p.stroke_width);
    lines_.push_back(line + opacity(p.opacity));
}

void RecordingPainter::push_clip(const ClipPush& c) { lines_.push_back("clip " + rect(c.bounds) + radii(c.corner_radii)); }

void RecordingPainter::pop_clip() { lines_.push_back("unclip"); }

std::string RecordingPainter::text() const {
    std::string out;
    for (const auto& l : lines_) {
        // No recorded line is empty, so an empty `out` means the first line, which takes no
        // separator.
        if (!out.empty()) out += '\n';
        out += l;
    }
    return out;
}

std::vector<std::string> record(const Scene& scene) {
    RecordingPainter p;
    scene.replay(p);
    return p.lines();
}

}  // namespace lorv::ui
