/*
 * Builds the byte sequence that reports one mouse event to a program, in the encoding read from
 * the emulator's mode bits.
 */
#include "lorv_app/terminal/view/mouse_report.hpp"

#include "lorv_vt/modes.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_app::terminal::view {

namespace {

// The largest value (after the +32 offset) each byte form can carry.
constexpr std::uint32_t kX10Max = 255;
constexpr std::uint32_t kUtf8Max = 2047;

}  // namespace

MouseEncoding mouse_encoding_from_mode(std::uint32_t mode) {
    // SGR is tested first, so it wins when both bits are set.
    if (mode & lorv_vt::SGR_MOUSE) return MouseEncoding::Sgr;
    if (mode & lorv_vt::UTF8_MOUSE) return MouseEncoding::Utf8;
    return MouseEncoding::X10;
}

std::string mouse_report(std::uint8_t button, const lorv::ui::Modifiers& mods, std::uint32_t column,
                         std::uint32_t line, bool pressed, MouseEncoding encoding) {
    const std::uint8_t modifier_bits = std::uint8_t((mods.shift ? 4 : 0) + (mods.alt ? 8 : 0) + (mods.control ? 16 : 0));
    if (encoding == MouseEncoding::Sgr) {
        const std::uint8_t b = std::uint8_t(button + modifier_bits);
        // The last letter tells press from release, so the button survives a release: left
        // released at cell 0,0 gives ESC [<0;1;1m.
        return "\x1b[<" + std::to_string(b) + ";" + std::to_string(column + 1) + ";" + std::to_string(line + 1) +
               (pressed ? "M" : "m");
    }
    const std::uint32_t limit = encoding == MouseEncoding::X10 ? kX10Max : kUtf8Max;
    // 33 is the offset of 32 plus one for 1-based cells: column 222 gives 255 and fits X10, 223
    // does not.
    if (column + 33 > limit || line + 33 > limit) return {};
    // The byte forms have one final letter, so a release is told by button 3.
    const std::uint32_t cb = modifier_bits + (pressed ? button : kNoButton) + 32;
    std::string out = "\x1b[M";
    for (std::uint32_t v : {cb, column + 33, line + 33}) {
        if (encoding == MouseEncoding::X10)
            out.push_back(char(v));
        else
            lorv_vt::append_utf8(out, char32_t(v));
    }
    return out;
}

}  // namespace lorv_app::terminal::view
