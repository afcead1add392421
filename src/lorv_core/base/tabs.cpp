/*
 * Copies text while tracking the column, which a newline resets and each decoded character, wide
 * or malformed ones included, advances by one.
 */
#include "lorv_core/base/tabs.hpp"

#include <algorithm>

#include "lorv_core/base/text.hpp"

namespace lorv_core::base::text {

std::string expand_tabs(std::string_view s, std::size_t width) {
    if (s.find('\t') == std::string_view::npos) return std::string(s);
    // A width of 0 would make the modulo below divide by zero.
    width = std::max<std::size_t>(width, 1);
    std::string out;
    out.reserve(s.size() + 2 * width);
    std::size_t column = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\t' || c == '\n') {
            // With width 4, a TAB at column 5 gets 4 - 1 = 3 spaces and one at column 4 gets all
            // 4.
            const std::size_t pad = c == '\n' ? 0 : width - column % width;
            if (c == '\n') out += c;
            out.append(pad, ' ');
            column = c == '\n' ? 0 : column + pad;
            ++i;
            continue;
        }
        std::size_t len = 0;
        decode_utf8(s.substr(i), len);
        len = std::clamp<std::size_t>(len, 1, s.size() - i);
        out.append(s.substr(i, len));
        i += len;
        ++column;
    }
    return out;
}

}  // namespace lorv_core::base::text
