#pragma once
// A pane's indexed-colour table: the xterm layout with lorv's own first
// sixteen colours. The view answers colour queries from it and the painter
// copies it.

#include <array>

#include "lorv_vt/event.hpp"

namespace lorv_app::terminal::link {

using Palette = std::array<lorv_vt::Rgb, 256>;

const Palette& default_palette();

}  // namespace lorv_app::terminal::link
