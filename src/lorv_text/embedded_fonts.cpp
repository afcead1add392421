/*
 * Presents font files linked in as byte arrays as one fixed table of family, style and data. The
 * arrays and their sizes come from the build, and the table only points at them.
 */
#include "lorv_text/embedded_fonts.hpp"

#include <array>
#include <cstddef>

#include "embedded_font_sizes.hpp"

// Bytes generated at build time from the installed font files
// (cmake/EmbedFonts.cmake).
namespace lorv::embedded {
// Declares an array without its length, so `sizeof` cannot be used on it; each size comes from the
// generated header instead. A new font needs a declaration here and a row in the table below.
#define LORV_EMBEDDED_FONT(name) extern const unsigned char name[];
LORV_EMBEDDED_FONT(font_vera_mono_regular)
LORV_EMBEDDED_FONT(font_vera_mono_bold)
LORV_EMBEDDED_FONT(font_vera_mono_oblique)
LORV_EMBEDDED_FONT(font_vera_mono_bold_oblique)
LORV_EMBEDDED_FONT(font_hack_regular)
LORV_EMBEDDED_FONT(font_hack_bold)
LORV_EMBEDDED_FONT(font_hack_italic)
LORV_EMBEDDED_FONT(font_hack_bold_italic)
#undef LORV_EMBEDDED_FONT
}  // namespace lorv::embedded

namespace lorv::text {

std::span<const EmbeddedFont> embedded_terminal_fonts() {
    using namespace lorv::embedded;
    auto bytes = [](const unsigned char* p, std::size_t n) { return std::span<const std::uint8_t>(p, n); };
    // Built on the first call and kept until the program ends, so the returned span stays valid;
    // no font bytes are copied.
    static const std::array<EmbeddedFont, 8> fonts{{
        {"Bitstream Vera Sans Mono", "Roman", bytes(font_vera_mono_regular, font_vera_mono_regular_size)},
        {"Bitstream Vera Sans Mono", "Bold", bytes(font_vera_mono_bold, font_vera_mono_bold_size)},
        {"Bitstream Vera Sans Mono", "Oblique", bytes(font_vera_mono_oblique, font_vera_mono_oblique_size)},
        {"Bitstream Vera Sans Mono", "Bold Oblique",
         bytes(font_vera_mono_bold_oblique, font_vera_mono_bold_oblique_size)},
        {"Hack", "Regular", bytes(font_hack_regular, font_hack_regular_size)},
        {"Hack", "Bold", bytes(font_hack_bold, font_hack_bold_size)},
        {"Hack", "Italic", bytes(font_hack_italic, font_hack_italic_size)},
        {"Hack", "Bold Italic", bytes(font_hack_bold_italic, font_hack_bold_italic_size)},
    }};
    return fonts;
}

}  // namespace lorv::text
