/*
 * Cuts UTF-8 text into grapheme clusters in one pass with utf8proc; the second function turns the
 * offsets found by the first into slices of the caller's memory, so they live no longer than the
 * text.
 */
#include "lorv_text/graphemes.hpp"

#include <utf8proc.h>

namespace lorv::text {

std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
    std::vector<std::size_t> out{0};
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto n = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t i = 0;
    utf8proc_int32_t prev = -1;
    utf8proc_int32_t state = 0;
    while (i < n) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t len = utf8proc_iterate(p + i, n - i, &c);
        if (len <= 0) {  // an invalid byte: a character (and a cluster) of its own
            // Closes the cluster before the bad byte; the push below closes the byte itself, so
            // "a", a bad byte and "b" give 0, 1, 2, 3.
            if (i > 0 && out.back() != static_cast<std::size_t>(i)) out.push_back(static_cast<std::size_t>(i));
            prev = -1;
            state = 0;
            ++i;
            out.push_back(static_cast<std::size_t>(i));
            continue;
        }
        if (prev >= 0 && utf8proc_grapheme_break_stateful(prev, c, &state))
            out.push_back(static_cast<std::size_t>(i));
        prev = c;
        i += len;
    }
    // Adds the last cluster's end, already present after a trailing invalid byte or for empty
    // text.
    if (out.back() != text.size()) out.push_back(text.size());
    return out;
}

std::vector<std::string_view> grapheme_clusters(std::string_view text) {
    const auto b = grapheme_boundaries(text);
    std::vector<std::string_view> out;
    out.reserve(b.size());
    for (std::size_t k = 1; k < b.size(); ++k) out.push_back(text.substr(b[k - 1], b[k] - b[k - 1]));
    return out;
}

}  // namespace lorv::text
