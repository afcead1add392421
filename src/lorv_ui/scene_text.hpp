#pragma once
// What a window's frames say, for whole sessions that check a window's
// words without reading its pixels: with LORV_SCENE_TEXT naming a folder,
// each presented frame's texts go to "{folder}/{window}.txt", one glyph
// run a line in painting order. The file is replaced whole (a reader never
// sees half a frame) and only when the words changed. A last line says
// where the keyboard is: "focus: whole" when the focused element showed
// whole inside the boxes that clip it, "focus: cut" when it did not. Read
// once per process; off, a frame costs one read of a flag.

#include <cstdint>
#include <optional>

#include "lorv_ui/scene.hpp"

namespace lorv::ui::scene_text {

bool enabled();
void write(const Scene& scene, std::uint64_t window, std::optional<bool> focus_whole = std::nullopt);

}  // namespace lorv::ui::scene_text
