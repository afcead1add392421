#pragma once
// The ring a focused control draws around itself: a 2 px line in the
// theme's ring colour, `gap` pixels outside the box it is put in (which is
// positioned relative), with corners of `radius`. Standing off the control,
// it stays apart from a border or a fill in the accent the ring also uses.

#include "lorv_ui/lorv_ui.hpp"

namespace lorv::kit {

ui::AnyElement focus_ring(ui::App& app, float gap, float radius);

}  // namespace lorv::kit
