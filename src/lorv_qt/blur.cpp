#include "lorv_qt/blur.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace lorv::qt {

namespace {

// Widths of three successive box blurs whose result approximates a
// Gaussian of `sigma` (the ideal width rounded to odd sizes around it).
std::array<int, 3> box_sizes(float sigma) {
    constexpr int n = 3;
    double ideal = std::sqrt(12.0 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    int upper = lower + 2;
    double m_ideal = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
    int m = int(std::lround(m_ideal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i) sizes[i] = i < m ? lower : upper;
    return sizes;
}

// One box blur of radius r along a line of `count` samples `stride` apart,
// from `src` into `dst`. Samples outside the line count as zero.
void box_line(const std::uint8_t* src, std::uint8_t* dst, int count, int stride, int r) {
    int window = 2 * r + 1;
    int sum = 0;
    for (int i = 0; i <= std::min(r, count - 1); ++i) sum += src[i * stride];
    for (int i = 0; i < count; ++i) {
        dst[i * stride] = std::uint8_t((sum + window / 2) / window);
        int add = i + r + 1, drop = i - r;
        if (add < count) sum += src[add * stride];
        if (drop >= 0) sum -= src[drop * stride];
    }
}

}  // namespace

void gaussian_blur_alpha(std::vector<std::uint8_t>& alpha, int width, int height, float sigma) {
    if (!(sigma > 0) || width <= 0 || height <= 0) return;
    std::vector<std::uint8_t> scratch(alpha.size());
    for (int size : box_sizes(sigma)) {
        int r = (size - 1) / 2;
        if (r <= 0) continue;
        for (int y = 0; y < height; ++y)
            box_line(alpha.data() + std::size_t(y) * width, scratch.data() + std::size_t(y) * width, width, 1, r);
        for (int x = 0; x < width; ++x) box_line(scratch.data() + x, alpha.data() + x, height, width, r);
    }
}

}  // namespace lorv::qt
