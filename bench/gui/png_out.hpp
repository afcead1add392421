#pragma once
// A captured image written as a PNG file, to look at what a terminal showed.

#include <string>

#include "x_screen.hpp"

namespace gui_probe {

bool write_png(const Image& image, const std::string& path);

}  // namespace gui_probe
