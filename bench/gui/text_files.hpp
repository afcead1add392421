#pragma once
// The text the terminals are given to display.

#include <cstddef>
#include <string>

namespace gui_probe {

enum class TextKind {
    Plain,   // 79 printable ASCII characters a line
    Colour,  // every word in another 256-colour or direct-colour foreground
             // and background, some bold, italic or underlined
    Cjk,     // 39 double-width ideographs a line
};

// Whole lines of `kind` until the file holds at least `bytes`.
bool write_text_bytes(const std::string& path, TextKind kind, std::size_t bytes);
// Exactly `lines` plain lines.
bool write_text_lines(const std::string& path, std::size_t lines);

}  // namespace gui_probe
