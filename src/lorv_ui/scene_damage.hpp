#pragma once
// What changed on screen from one frame of a window to the next. Each
// primitive of a scene is reduced to a fingerprint (everything that decides
// its pixels, the clip it is drawn under included) and the area it can
// touch; the damage is the area of the primitives one frame draws and the
// other does not. A backend that keeps the last frame's pixels repaints and
// sends on only that area: a key's echo repaints a cell or two, not the
// window.

#include "lorv_ui/scene.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace lorv::ui {

class SceneDamage {
public:
    struct Glyph {
        std::uint64_t print = 0;  // what it draws and where
        Bounds tile;              // logical pixels, before any clip
    };
    struct Mark {
        std::uint64_t print = 0;
        Bounds area;
        // A glyph run's: everything but its glyphs and clip (0 for other
        // primitives), the clip it is drawn under, and its glyphs.
        std::uint64_t head = 0;
        Bounds clip;
        std::vector<Glyph> glyphs;
    };
    struct Result {
        bool full = false;  // everything (first frame, new size or scale, a change of order)
        Bounds area;        // otherwise: logical pixels; empty when nothing changed
    };
    // The damage of `scene` against the scene given to the previous call,
    // which `scene` then replaces.
    Result update(const Scene& scene);
    // The next update repaints everything (the kept pixels were lost).
    void reset() { have_previous_ = false; }
    // The marks of the scene given to the last update.
    const std::vector<Mark>& marks() const { return previous_; }

    // A primitive's fingerprint and area for each drawing primitive of the
    // scene, in painting order (clips fold into the primitives under them).
    static std::vector<Mark> marks_of(const Scene& scene);

private:
    static void fill_marks(const Scene& scene, std::vector<Mark>& out);

    std::vector<Mark> previous_;
    std::vector<Mark> spare_;  // the frame before's, kept for their room
    Size viewport_;
    float scale_ = 0;
    bool have_previous_ = false;
};

}  // namespace lorv::ui
