// Cutting a row of cells into the segments the glyph pass paints.

#include <cstring>

#include "lorv_app/terminal/grid/glyphs.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_app::terminal::grid {

namespace {

// Leaves out the space, which segment_row handles separately. Every accepted character is one
// UTF-8 byte, so runs can append it as a char.
bool printable_ascii(char32_t c) { return c >= 0x21 && c <= 0x7E; }
bool regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
// THAI CHARACTER SARA AM and LAO VOWEL SIGN AM join the cell before them.
bool am_vowel(char32_t c) { return c == 0x0E33 || c == 0x0EB3; }

// Compares bytes rather than values, so 0 and -0 count as different colours; that only splits a
// run.
bool same_bits(const Hsla& a, const Hsla& b) { return std::memcmp(&a, &b, sizeof(Hsla)) == 0; }

// Covers what affects the glyphs and their lines. Background, selection and search flags are not
// compared, so a highlight does not split a run.
bool same_style(const RenderCell& a, const RenderCell& b) {
    if (!same_bits(a.fg, b.fg) || a.bold != b.bold || a.italic != b.italic || a.strikeout != b.strikeout ||
        a.link_underline != b.link_underline || a.underline != b.underline ||
        a.underline_color.has_value() != b.underline_color.has_value())
        return false;
    return !a.underline_color || same_bits(*a.underline_color, *b.underline_color);
}

bool decorated(const RenderCell& c) { return c.underline != kUnderlineNone || c.strikeout || c.link_underline; }

// A blank a run may pass over: it draws nothing.
bool quiet_blank(const RenderCell& c) {
    return c.is_blank_char() && c.zerowidth.empty() && !c.spacer && c.underline == kUnderlineNone && !c.strikeout;
}

// Each cell is compared with the first cell of the run, so one style holds for the whole run.
bool joins_run(const RenderCell& c, const RenderCell& first) {
    return printable_ascii(c.ch) && c.zerowidth.empty() && !c.spacer && same_style(c, first);
}

}  // namespace

// Walks the row from left to right, appending segments to out and their UTF-8 to text. Neither is
// cleared, and offsets count from the start of text, so earlier content stays valid. Offset and
// length are in bytes, column and cells in grid columns. The order of the tests matters: flags and
// cells with combining marks must be taken before the simpler cases.
void segment_row(std::span<const RenderCell> row, std::vector<RowSeg>& out, std::string& text) {
    const std::size_t n = row.size();
    auto begin = [&](RowSeg::Kind kind, std::size_t col) {
        RowSeg s;
        s.kind = kind;
        s.column = col;
        s.offset = text.size();
        return s;
    };
    auto finish = [&](RowSeg s) {
        s.length = text.size() - s.offset;
        out.push_back(s);
    };
    // Two cells shown as one cluster (a flag, a syllable with its vowel).
    auto pair = [&](std::size_t col) {
        RowSeg s = begin(RowSeg::Kind::Cluster, col);
        push_cell(text, row[col]);
        push_cell(text, row[col + 1]);
        s.cells = 2;
        finish(s);
        return col + 2;
    };
    auto cluster = [&](std::size_t col) {
        RowSeg s = begin(RowSeg::Kind::Cluster, col);
        push_cell(text, row[col]);
        const bool wide = col + 1 < n && row[col + 1].spacer;
        s.wide = wide;
        s.cells = wide ? 2 : 1;
        // Covers a base with its own marks, such as a Thai consonant with a tone mark, followed by
        // SARA AM: both cells become one cluster of two. A wide base already fills two cells and
        // takes no vowel.
        if (!wide && !am_vowel(row[col].ch) && col + 1 < n && am_vowel(row[col + 1].ch)) {
            push_cell(text, row[col + 1]);
            s.cells = 2;
        }
        finish(s);
        return col + s.cells;
    };

    std::size_t col = 0;
    while (col < n) {
        const RenderCell& c = row[col];
        // Wide characters step over their own spacer, so this catches those left over, such as the
        // blank before a wide character that wrapped.
        if (c.spacer) {
            ++col;
            continue;
        }
        if (c.is_blank_char()) {
            // A blank that carries combining marks still draws something and cannot be skipped.
            if (!c.zerowidth.empty()) {
                col = cluster(col);
                continue;
            }
            if (c.underline == kUnderlineNone && !c.strikeout) {
                ++col;
                continue;
            }
            // Underlined or struck blanks need a segment so that their line is drawn. A space is
            // written for each because the cell's character may be 0.
            RowSeg s = begin(RowSeg::Kind::Run, col);
            std::size_t end = col;
            while (end < n && row[end].is_blank_char() && row[end].zerowidth.empty() && !row[end].spacer &&
                   same_style(row[end], c)) {
                text.push_back(' ');
                ++end;
            }
            s.cells = end - col;
            finish(s);
            col = end;
            continue;
        }
        // Indicators are taken two at a time from the left, so four in a row give two flags and an
        // odd last one is handled further down as an ordinary character.
        if (regional_indicator(c.ch) && col + 1 < n && !row[col + 1].spacer && regional_indicator(row[col + 1].ch)) {
            col = pair(col);
            continue;
        }
        if (!c.zerowidth.empty()) {
            col = cluster(col);
            continue;
        }
        if (printable_ascii(c.ch)) {
            RowSeg s = begin(RowSeg::Kind::Run, col);
            text.push_back(char(c.ch));
            std::size_t end = col + 1;
            std::size_t resume = 0;
            // A decorated run may not bridge plain blanks, since its line would then be drawn
            // through them.
            const bool plain = !decorated(c);
            while (end < n) {
                if (joins_run(row[end], c)) {
                    text.push_back(char(row[end].ch));
                    ++end;
                    continue;
                }
                if (!plain || !quiet_blank(row[end])) break;
                // Looks past the blanks to see whether the same style resumes. In "ab  cd" the two
                // spaces are added and one run of six cells results; in "ab" followed by blanks to
                // the end, the run keeps two cells.
                std::size_t after = end;
                while (after < n && quiet_blank(row[after])) ++after;
                if (after < n && joins_run(row[after], c)) {
                    text.append(after - end, ' ');
                    end = after;
                    continue;
                }
                // The blanks draw nothing: skip them.
                resume = after;
                break;
            }
            s.cells = end - col;
            finish(s);
            // resume is 0 unless trailing blanks were passed, so the larger value continues after
            // them without counting them in the run.
            col = std::max(end, resume);
            continue;
        }
        const bool next_spacer = col + 1 < n && row[col + 1].spacer;
        if (next_spacer) {
            RowSeg s = begin(RowSeg::Kind::Wide, col);
            lorv_vt::append_utf8(text, c.ch);
            s.cells = 2;
            s.wide = true;
            finish(s);
            col += 2;
            continue;
        }
        // Comes after the wide test, so only a narrow base is paired with the vowel after it.
        if (!am_vowel(c.ch) && col + 1 < n && am_vowel(row[col + 1].ch)) {
            col = pair(col);
            continue;
        }
        RowSeg s = begin(RowSeg::Kind::Cell, col);
        lorv_vt::append_utf8(text, c.ch);
        finish(s);
        ++col;
    }
}

}  // namespace lorv_app::terminal::grid
