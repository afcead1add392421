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
#include <unordered_map>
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
        // The same damage as at most `kMaxAreas` rectangles that `area`
        // holds: changes far apart (a search field's new letter and the
        // note below it) stay apart, so the box between them is not
        // painted again. They may overlap.
        std::vector<Bounds> areas;
    };
    static constexpr std::size_t kMaxAreas = 4;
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

    // Counts by fingerprint in one array, open addressing: clearing and
    // copying keep the room, so a frame's update allocates nothing.
    class Counts {
    public:
        // Empties the table, with room for `n` keys.
        void reset(std::size_t n);
        // The same keys and counts as `other`.
        void assign(const Counts& other);
        std::int64_t* find(std::uint64_t key);
        std::int64_t& operator[](std::uint64_t key);
        // Gives the room back when it is larger than a usual frame needs.
        void trim();

    private:
        // Counts are never negative: -1 marks a free slot.
        struct Slot {
            std::uint64_t key = 0;
            std::int64_t count = -1;
        };
        std::vector<Slot> slots_;
        std::size_t mask_ = 0;
    };
    // The update's working tables, kept for their room.
    struct Tables {
        Counts common, shared, left;
        std::vector<bool> kept_before, kept_now;
        std::vector<std::size_t> partner_before, partner_now;
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> unpaired;
        std::vector<std::uint64_t> order_before, order_now;
        // Gives back the room of a frame much larger than usual.
        void trim();
    };

    std::vector<Mark> previous_;
    Tables tables_;
    std::vector<Mark> spare_;  // the frame before's, kept for their room
    Size viewport_;
    float scale_ = 0;
    bool have_previous_ = false;
};

}  // namespace lorv::ui
