// Printing: characters into cells, the clusters zero-width characters,
// joined pictographs and skin tones make, and how many cells each takes.

#include <algorithm>
#include <array>
#include <optional>
#include <utf8proc.h>

#include "lorv_vt/terminal.hpp"

namespace lorv_vt {

namespace {

constexpr size_t kMaxZeroWidth = 16;

// DEC special graphics for 0x5f-0x7e.
constexpr char32_t kDecGraphics[] = {
    U' ',
    U'\u25c6',
    U'\u2592',
    U'\u2409',
    U'\u240c',
    U'\u240d',
    U'\u240a',
    U'\u00b0',
    U'\u00b1',
    U'\u2424',
    U'\u240b',
    U'\u2518',
    U'\u2510',
    U'\u250c',
    U'\u2514',
    U'\u253c',
    U'\u23ba',
    U'\u23bb',
    U'\u2500',
    U'\u23bc',
    U'\u23bd',
    U'\u251c',
    U'\u2524',
    U'\u2534',
    U'\u252c',
    U'\u2502',
    U'\u2264',
    U'\u2265',
    U'\u03c0',
    U'\u2260',
    U'\u00a3',
    U'\u00b7',
};

constexpr char32_t kZwj = 0x200D;
constexpr char32_t kEmojiSelector = 0xFE0F;

bool is_pictograph(char32_t c) {
    return c >= 0x7f && utf8proc_get_property(utf8proc_int32_t(c))->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
}
// The five skin-tone modifiers.
bool skin_tone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
// What the emoji selector turns into an emoji: the pictographs and the
// keycap bases.
bool emoji_base(char32_t c) { return is_pictograph(c) || c == U'#' || c == U'*' || (c >= U'0' && c <= U'9'); }

// C1 controls that came as UTF-8 do nothing, and explicit bidi embeddings,
// overrides and isolates are not kept: text copied or captured from the
// terminal must read as it was shown.
bool is_dropped(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// How print() takes a character of the basic plane: 0 when it needs its
// own handling there (zero width, a pictograph that may join an emoji, a
// dropped control, an unassigned one), else the cells it takes. Looked up
// once for the whole plane, the first time a run comes: utf8proc's
// property walk was a fifth of the time of CJK text.
using PlaneWidths = std::array<uint8_t, 0x10000>;

const PlaneWidths& plane_widths() {
    static const PlaneWidths table = [] {
        PlaneWidths t{};
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (is_dropped(c)) continue;
            const utf8proc_property_t* prop = utf8proc_get_property(utf8proc_int32_t(c));
            if (prop->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC) continue;
            if (prop->charwidth == 1 || prop->charwidth == 2) t[c] = uint8_t(prop->charwidth);
        }
        return t;
    }();
    return table;
}

}  // namespace

void Terminal::print_ascii(const char* s, size_t n) {
    const bool dec = cursor_.charsets.dec[cursor_.charsets.active];
    if (dec || (mode_ & INSERT) || cursor_.extra.any()) {
        for (size_t i = 0; i < n; ++i) print(char32_t(uint8_t(s[i])));
        return;
    }
    const uint32_t pen_word = cursor_.pen.word & kStyleFlags;
    const uint32_t fg = cursor_.pen.fg;
    const uint32_t bg = cursor_.pen.bg;
    const int cols = columns();
    while (n > 0) {
        if (cursor_.wrap_pending) wrap_line();
        Row& row = cur_row();
        int col = cursor_.pos.col;
        int k = int(std::min<size_t>(n, size_t(cols - col)));
        if (!(mode_ & LINE_WRAP) && size_t(k) < n) {
            // Without autowrap the rest overwrites the last column: only its last character stays.
            if (k > 1) {
                row.fix_wide(col, col + k - 1, blank());
                row.clear_extras(col, col + k - 1);
                for (int i = 0; i < k - 1; ++i) row.cells[size_t(col + i)] = Cell{pen_word | uint8_t(s[i]), fg, bg};
            }
            row.fix_wide(cols - 1, cols, blank());
            row.clear_extras(cols - 1, cols);
            row.cells[size_t(cols - 1)] = Cell{pen_word | uint8_t(s[n - 1]), fg, bg};
            last_char_ = char32_t(uint8_t(s[n - 1]));
            cursor_.pos.col = cols - 1;
            damage_line(cursor_.pos.line);
            return;
        }
        row.fix_wide(col, col + k, blank());
        if (!row.extras.empty()) row.clear_extras(col, col + k);
        Cell* c = row.cells.data() + col;
        for (int i = 0; i < k; ++i) {
            c[i].word = pen_word | uint8_t(s[i]);
            c[i].fg = fg;
            c[i].bg = bg;
        }
        last_char_ = char32_t(uint8_t(s[k - 1]));
        damage_line(cursor_.pos.line);
        s += k;
        n -= size_t(k);
        move_past(col + k);
    }
}

void Terminal::print(char32_t c) {
    if (is_dropped(c)) return;
    if (c >= 0x5f && c <= 0x7e && cursor_.charsets.dec[cursor_.charsets.active]) c = kDecGraphics[c - 0x5f];
    int width = 1;
    bool pictograph = false;
    if (c >= 0x7f) {
        const utf8proc_property_t* prop = utf8proc_get_property(utf8proc_int32_t(c));
        width = prop->charwidth;
        if (width == 0 && prop->category == UTF8PROC_CATEGORY_CN) width = 1;  // unassigned: give it a cell
        pictograph = prop->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
    }
    if (width == 0) {
        attach_zerowidth(c);
        if (c == kEmojiSelector) widen_emoji();
        return;
    }
    // A pictograph after a zero-width joiner, and a skin tone after a
    // pictograph, belong to the cluster before it: one emoji.
    if (pictograph || skin_tone(c)) {
        const char32_t last = cluster_last_char();
        if ((pictograph && last == kZwj) || (skin_tone(c) && is_pictograph(last))) {
            attach_zerowidth(c);
            widen_emoji();
            return;
        }
    }
    put_char(c, width);
}

void Terminal::print_run(const char32_t* s, size_t n) {
    // Insert mode and a pen with side data take each character alone.
    if ((mode_ & INSERT) || cursor_.extra.any()) {
        for (size_t i = 0; i < n; ++i) print(s[i]);
        return;
    }
    const PlaneWidths& widths = plane_widths();
    const uint32_t pen_word = cursor_.pen.word & kStyleFlags;
    const uint32_t fg = cursor_.pen.fg;
    const uint32_t bg = cursor_.pen.bg;
    const int cols = columns();
    size_t i = 0;
    while (i < n) {
        const int w = s[i] < 0x10000 ? widths[s[i]] : 0;
        if (cursor_.wrap_pending && w != 0) wrap_line();
        // A character with rules of its own, or a wide one that must wrap
        // first (or cannot fit at all), takes the character's own path.
        if (w == 0 || (w == 2 && (cols < 2 || cursor_.pos.col == cols - 1))) {
            print(s[i++]);
            continue;
        }
        // As many as fit in the row from the cursor, written at once: the
        // wide pairs at the ends are mended and the side data of the cells
        // cleared once for the whole stretch, as each character would.
        Row& row = cur_row();
        const int start = cursor_.pos.col;
        int end = start;
        size_t j = i;
        while (j < n) {
            const int wj = s[j] < 0x10000 ? widths[s[j]] : 0;
            if (wj == 0 || end + wj > cols) break;
            end += wj;
            ++j;
        }
        row.fix_wide(start, end, blank());
        if (!row.extras.empty()) row.clear_extras(start, end);
        Cell* c = row.cells.data();
        for (int col = start; i < j; ++i) {
            const uint32_t ch = uint32_t(s[i]) & kCodepointMask;
            if (widths[s[i]] == 2) {
                c[col] = Cell{pen_word | WIDE | ch, fg, bg};
                c[col + 1] = Cell{pen_word | SPACER | U' ', fg, bg};
                col += 2;
            } else {
                c[col++] = Cell{pen_word | ch, fg, bg};
            }
        }
        last_char_ = s[j - 1];
        damage_line(cursor_.pos.line);
        move_past(end);
    }
}

int Terminal::cluster_column() {
    int col = cursor_.wrap_pending ? cursor_.pos.col : cursor_.pos.col - 1;
    if (col < 0) return -1;
    if (cur_row().cells[size_t(col)].has(SPACER) && col > 0) --col;
    return col;
}

char32_t Terminal::cluster_last_char() {
    const int col = cluster_column();
    if (col < 0) return 0;
    const Row& row = cur_row();
    const Cell& cell = row.cells[size_t(col)];
    const CellExtra* e = cell.has(EXTRA) ? row.extra(col) : nullptr;
    return e && !e->zerowidth.empty() ? e->zerowidth.back() : cell.ch();
}

void Terminal::attach_zerowidth(char32_t c) {
    const int col = cluster_column();
    if (col < 0) return;
    CellExtra& e = cur_row().extra_mut(col);
    if (e.zerowidth.size() < kMaxZeroWidth) e.zerowidth.push_back(c);
    damage_line(cursor_.pos.line);
}

// A narrow character that became an emoji (a pictograph with the emoji
// selector, a skin tone or a joined pictograph; a keycap) is drawn two
// cells wide, so it takes two cells, as an emoji that is wide by itself
// does; a program that counts the cluster as one wide character finds the
// cursor where it expects it.
void Terminal::widen_emoji() {
    const int col = cluster_column();
    const int cols = columns();
    if (col < 0 || cols < 2) return;
    Row& row = cur_row();
    const Cell cell = row.cells[size_t(col)];
    if (cell.has(WIDE) || !emoji_base(cell.ch())) return;
    const Cell spacer{(cell.word & kStyleFlags) | SPACER | U' ', cell.fg, cell.bg};
    if (!cursor_.wrap_pending) {
        if (mode_ & INSERT) insert_blank(1);
        row.fix_wide(col + 1, col + 2, blank());
        row.clear_extras(col + 1, col + 2);
        row.cells[size_t(col)].word |= WIDE;
        row.cells[size_t(col + 1)] = spacer;
        damage_line(cursor_.pos.line);
        move_past(col + 2);
        return;
    }
    // In the last column: the whole cluster moves to the next line, as a
    // wide character does.
    if (!(mode_ & LINE_WRAP)) return;
    const CellExtra* e = cell.has(EXTRA) ? row.extra(col) : nullptr;
    const std::optional<CellExtra> extra = e ? std::optional<CellExtra>(*e) : std::nullopt;
    row.clear_extras(col, col + 1);
    Cell lead = blank();
    lead.set_flag(LEADING_SPACER, true);
    row.cells[size_t(col)] = lead;
    damage_line(cursor_.pos.line);
    wrap_line();
    Row& next = cur_row();
    const int at = cursor_.pos.col;
    if (mode_ & INSERT) insert_blank(2);
    next.fix_wide(at, at + 2, blank());
    next.clear_extras(at, at + 2);
    next.cells[size_t(at)] = Cell{(cell.word & ~EXTRA) | WIDE, cell.fg, cell.bg};
    next.cells[size_t(at + 1)] = spacer;
    if (extra) {
        CellExtra& moved = next.extra_mut(at);
        const auto keep = moved.col;
        moved = *extra;
        moved.col = keep;
    }
    damage_line(cursor_.pos.line);
    move_past(at + 2);
}

void Terminal::move_past(int end) {
    if (end >= columns()) {
        cursor_.pos.col = columns() - 1;
        cursor_.wrap_pending = (mode_ & LINE_WRAP) != 0;
    } else {
        cursor_.pos.col = end;
    }
}

void Terminal::put_char(char32_t c, int width) {
    if (cursor_.wrap_pending) wrap_line();
    const int cols = columns();
    if (width == 2 && cols < 2) width = 1;
    if (mode_ & INSERT) insert_blank(width);
    if (width == 2 && cursor_.pos.col == cols - 1) {
        if (!(mode_ & LINE_WRAP)) return;
        Row& row = cur_row();
        row.fix_wide(cols - 1, cols, blank());
        row.clear_extras(cols - 1, cols);
        Cell lead = blank();
        lead.set_flag(LEADING_SPACER, true);
        row.cells[size_t(cols - 1)] = lead;
        damage_line(cursor_.pos.line);
        cursor_.wrap_pending = true;
        wrap_line();
    }
    Row& row = cur_row();
    int col = cursor_.pos.col;
    row.fix_wide(col, col + width, blank());
    row.clear_extras(col, col + width);
    const uint32_t pen_word = cursor_.pen.word & kStyleFlags;
    Cell cell{pen_word | (uint32_t(c) & kCodepointMask), cursor_.pen.fg, cursor_.pen.bg};
    if (width == 2) cell.word |= WIDE;
    row.cells[size_t(col)] = cell;
    if (width == 2) {
        Cell sp{pen_word | SPACER | U' ', cursor_.pen.fg, cursor_.pen.bg};
        row.cells[size_t(col + 1)] = sp;
    }
    if (cursor_.extra.any()) {
        CellExtra& e = row.extra_mut(col);
        e.has_underline_color = cursor_.extra.has_ul;
        e.underline_color = cursor_.extra.ul;
        e.link = cursor_.extra.link;
    }
    last_char_ = c;
    damage_line(cursor_.pos.line);
    move_past(col + width);
}

void Terminal::wrap_line() {
    cursor_.wrap_pending = false;
    if (!(mode_ & LINE_WRAP)) return;
    cur_row().wrapped = true;
    linefeed();
    cursor_.pos.col = 0;
}

}  // namespace lorv_vt
