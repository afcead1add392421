#pragma once
// A Gaussian blur of an alpha mask, approximated by three box blurs per
// axis (within a few percent of the true curve, linear in the radius).

#include <cstdint>
#include <vector>

namespace lorv::qt {

// Blurs `alpha` (width × height bytes, rows without padding) in place with
// the given standard deviation in pixels. Nothing happens for sigma <= 0.
void gaussian_blur_alpha(std::vector<std::uint8_t>& alpha, int width, int height, float sigma);

}  // namespace lorv::qt
