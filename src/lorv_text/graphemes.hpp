#pragma once
// Extended grapheme clusters (Unicode default segmentation) of UTF-8 text.

#include <cstddef>
#include <string_view>
#include <vector>

namespace lorv::text {

// Byte offsets of the cluster boundaries, starting with 0 and ending with the
// text's length ({0} for the empty text). Invalid UTF-8 bytes count as one
// character each.
std::vector<std::size_t> grapheme_boundaries(std::string_view text);

// The clusters themselves, as slices of the text.
std::vector<std::string_view> grapheme_clusters(std::string_view text);

}  // namespace lorv::text
