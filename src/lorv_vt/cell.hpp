#pragma once
// One cell of the terminal grid, packed into 12 bytes. Rare data (combining
// characters, underline colour, hyperlink) lives in the row's side table.

#include <cstdint>
#include <string>

namespace lorv_vt {

// A colour as the program set it: an index into the 256-entry palette, one
// of the special named colours, or a direct RGB value.
class Color {
public:
    static constexpr uint32_t kRgbTag = 1u << 24;
    static constexpr uint16_t kForeground = 256;
    static constexpr uint16_t kBackground = 257;
    static constexpr uint16_t kCursor = 258;

    constexpr Color() = default;
    static constexpr Color indexed(uint16_t index) { return Color(index); }
    static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) {
        return Color(kRgbTag | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
    }
    static constexpr Color foreground() { return Color(kForeground); }
    static constexpr Color background() { return Color(kBackground); }
    static constexpr Color from_bits(uint32_t bits) { return Color(bits & 0x1ffffff); }

    constexpr bool is_rgb() const { return (v_ & kRgbTag) != 0; }
    // Palette index (0-255) or named colour (256 foreground, 257 background).
    constexpr uint16_t index() const { return uint16_t(v_ & 0x1ff); }
    constexpr uint8_t r() const { return uint8_t(v_ >> 16); }
    constexpr uint8_t g() const { return uint8_t(v_ >> 8); }
    constexpr uint8_t b() const { return uint8_t(v_); }
    constexpr uint32_t bits() const { return v_; }
    constexpr bool operator==(const Color&) const = default;

private:
    constexpr explicit Color(uint32_t v) : v_(v) {}
    uint32_t v_ = kForeground;
};

enum class Underline : uint8_t { None = 0,
                                 Single = 1,
                                 Double = 2,
                                 Curly = 3,
                                 Dotted = 4,
                                 Dashed = 5 };

// Flags kept in the upper bits of the cell's first word.
enum CellFlag : uint32_t {
    BOLD = 1u << 21,
    DIM = 1u << 22,
    ITALIC = 1u << 23,
    INVERSE = 1u << 24,
    HIDDEN = 1u << 25,
    STRIKE = 1u << 26,
    BLINK = 1u << 27,
    WIDE = 1u << 28,            // left half of a double-width character
    SPACER = 1u << 29,          // right half of a double-width character
    LEADING_SPACER = 1u << 30,  // blank left at a row end when a wide character wrapped
    EXTRA = 1u << 31,           // the row's side table holds data for this cell
};
constexpr uint32_t kStyleFlags = BOLD | DIM | ITALIC | INVERSE | HIDDEN | STRIKE | BLINK;
constexpr uint32_t kCodepointMask = (1u << 21) - 1;

struct Cell {
    uint32_t word = U' ';                      // code point (bits 0-20) and flags
    uint32_t fg = Color::foreground().bits();  // colour (bits 0-24), underline (bits 26-28)
    uint32_t bg = Color::background().bits();

    // A tab character is kept in the cell it started from and drawn as a blank.
    char32_t ch() const { return char32_t(word & kCodepointMask); }
    bool has(uint32_t flag) const { return (word & flag) != 0; }
    uint32_t flags() const { return word & ~kCodepointMask; }
    Color fg_color() const { return Color::from_bits(fg); }
    Color bg_color() const { return Color::from_bits(bg); }
    Underline underline() const { return Underline((fg >> 26) & 7); }
    // Blank: a space with no style, whatever its background.
    bool is_blank() const { return ch() == U' ' && (word & ~kCodepointMask & ~EXTRA) == 0 && underline() == Underline::None; }

    void set_ch(char32_t c) { word = (word & ~kCodepointMask) | (uint32_t(c) & kCodepointMask); }
    void set_flag(uint32_t f, bool on) { word = on ? (word | f) : (word & ~f); }
    void set_underline(Underline u) { fg = (fg & ~(7u << 26)) | (uint32_t(u) << 26); }
    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 12);

// Side data of one cell.
struct CellExtra {
    uint16_t col = 0;
    bool has_underline_color = false;
    Color underline_color;
    uint32_t link = 0;         // 1-based hyperlink id of the terminal, 0 none
    std::u32string zerowidth;  // combining and other zero-width characters
    bool empty() const { return !has_underline_color && link == 0 && zerowidth.empty(); }
};

}  // namespace lorv_vt
