#pragma once
// Line wrapping and truncation with an ellipsis, on top of a shaping or
// measuring function, so that both go through the line cache.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_text/shaped_line.hpp"

namespace lorv::text {

using ShapeFn = std::function<ShapedLinePtr(std::string_view)>;
using MeasureFn = std::function<float(std::string_view)>;

// Byte offsets at which a new line may start (Unicode line breaking),
// ascending, ending with the text's length.
std::vector<std::size_t> line_break_opportunities(std::string_view text);

WrappedText wrap_lines(std::string_view text, float wrap_width, float line_height, const ShapeFn& shape);

std::string truncate_text(std::string_view text, float max_width, Truncate where, const MeasureFn& measure);

}  // namespace lorv::text
