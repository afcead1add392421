#pragma once
// The terminal fonts compiled into the program, so that a terminal looks the
// same without any font installed: Bitstream Vera Sans Mono and Hack, each in
// regular, bold, italic and bold italic.

#include <cstdint>
#include <span>
#include <string_view>

namespace lorv::text {

struct EmbeddedFont {
    std::string_view family;
    std::string_view style;
    std::span<const std::uint8_t> data;
};

// The eight fonts in registration order.
std::span<const EmbeddedFont> embedded_terminal_fonts();

}  // namespace lorv::text
