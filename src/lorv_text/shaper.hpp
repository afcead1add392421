#pragma once
// Shapes one line of styled runs with HarfBuzz: each run is cut into items of
// consecutive grapheme clusters drawn by the same face (fallback happens per
// cluster), and each item is shaped with the whole text as context.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <hb.h>

#include "lorv_text/font_resolver.hpp"
#include "lorv_text/shaped_line.hpp"

namespace lorv::text {

// A run as the shaper takes it: a byte length and an interned font.
struct RunSpec {
    std::size_t len = 0;
    std::uint32_t font = 0;
};

class Shaper {
public:
    Shaper(FontDatabase& db, FontResolver& fonts);
    ~Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    ShapedLine shape(std::string_view text, float size, std::span<const RunSpec> runs,
                     std::optional<float> forced_advance);

private:
    void shape_item(std::string_view text, std::size_t start, std::size_t end, FontId face,
                    const ResolvedFont& font, std::size_t run, float size, std::optional<float> forced,
                    ShapedLine& line, float& pen, std::size_t& glyph_no);

    FontDatabase& db_;
    FontResolver& fonts_;
    hb_buffer_t* buf_ = nullptr;
};

// End of the grapheme cluster that starts at `i` (at most `end`).
std::size_t cluster_end(std::string_view text, std::size_t i, std::size_t end);

}  // namespace lorv::text
