#pragma once
// The text of one row as search reads it, shared by screen rows and packed
// history rows (see LineRef::append_text).

#include <cstddef>
#include <cstdint>
#include <string>

#include "lorv_vt/cell.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_vt::row_text {

// `word(i)`: code point and shape flags of cell i (i < stored; the cells
// past it are blank). `extra(i)`: the cell's side data, or null. Extras are
// asked for in increasing column order.
template <class Word, class Extra>
void append(std::string& out, int stored, int cols, bool wrapped, Word word, Extra extra) {
    int end = stored < cols ? stored : cols;
    if (!wrapped) {
        while (end > 0 && (word(end - 1) & kCodepointMask) == U' ' && extra(end - 1) == nullptr) --end;
    }
    for (int col = 0; col < end; ++col) {
        const uint32_t w = word(col);
        if (w & (SPACER | LEADING_SPACER)) continue;
        const char32_t ch = char32_t(w & kCodepointMask);
        if (ch < 0x80) {
            out.push_back(char(ch));
        } else {
            append_utf8(out, ch);
        }
        if (const CellExtra* e = extra(col)) {
            for (char32_t z : e->zerowidth) append_utf8(out, z);
        }
    }
    if (wrapped && end < cols) out.append(size_t(cols - end), ' ');
}

}  // namespace lorv_vt::row_text
