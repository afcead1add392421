#include "lorv_vt/terminal.hpp"

#include <algorithm>
#include <utf8proc.h>

#include "lorv_vt/utf8.hpp"

namespace lorv_vt {

namespace {

static_assert(Terminal::kMaxSize <= PackedRow::kMaxCols, "history rows hold a whole row");

constexpr size_t kMaxZeroWidth = 16;
constexpr size_t kMaxKittyStack = 16;
constexpr size_t kMaxLinks = 65536;
constexpr int kMaxRepeat = 65535;

// DEC special graphics for 0x5f-0x7e.
constexpr char32_t kDecGraphics[] = {
    U' ',      U'\u25c6', U'\u2592', U'\u2409', U'\u240c', U'\u240d', U'\u240a', U'\u00b0',
    U'\u00b1', U'\u2424', U'\u240b', U'\u2518', U'\u2510', U'\u250c', U'\u2514', U'\u253c',
    U'\u23ba', U'\u23bb', U'\u2500', U'\u23bc', U'\u23bd', U'\u251c', U'\u2524', U'\u2534',
    U'\u252c', U'\u2502', U'\u2264', U'\u2265', U'\u03c0', U'\u2260', U'\u00a3', U'\u00b7',
};

std::string fmt_int(long v) { return std::to_string(v); }

std::string hex4(uint8_t v) {
    static constexpr char h[] = "0123456789abcdef";
    std::string s;
    s += h[v >> 4];
    s += h[v & 15];
    return s + s;
}

std::string osc_terminator(bool bel) { return bel ? "\x07" : "\x1b\\"; }

}  // namespace

Terminal::Terminal(int lines, int cols, Config config, std::shared_ptr<EventListener> listener)
    : config_(std::move(config)),
      listener_(std::move(listener)),
      primary_(std::clamp(lines, 1, kMaxSize), std::clamp(cols, 1, kMaxSize), config_.scrollback),
      alt_(std::clamp(lines, 1, kMaxSize), std::clamp(cols, 1, kMaxSize), 0),
      damage_(primary_.lines()) {
    bottom_ = primary_.lines() - 1;
    reset_tabs();
}

void Terminal::emit(Event ev) {
    if (listener_) listener_->send_event(std::move(ev));
}

void Terminal::reply(std::string text) { emit(event::PtyWrite{std::move(text)}); }

Cell Terminal::blank() const {
    Cell c;
    c.bg = cursor_.pen.bg & 0x1ffffff;
    return c;
}

void Terminal::reset_tabs() {
    tabs_.assign(size_t(columns()), false);
    for (int i = 8; i < columns(); i += 8) tabs_[size_t(i)] = true;
}

CursorStyle Terminal::cursor_style() const {
    if (!(mode_ & SHOW_CURSOR)) return CursorStyle{CursorShape::Hidden, false};
    CursorStyle s = cursor_style_.value_or(config_.default_cursor);
    if (blinking_override_) s.blinking = true;
    return s;
}

const Hyperlink* Terminal::hyperlink(uint32_t id) const {
    if (id == 0 || id > links_.size()) return nullptr;
    return &links_[id - 1];
}

uint8_t Terminal::keyboard_flags() const {
    const auto& st = alt_active_ ? kitty_alt_ : kitty_primary_;
    return st.empty() ? 0 : st.back();
}

// ---------------------------------------------------------------- printing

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
        if (col + k >= cols) {
            cursor_.pos.col = cols - 1;
            cursor_.wrap_pending = (mode_ & LINE_WRAP) != 0;
        } else {
            cursor_.pos.col = col + k;
        }
    }
}

namespace {

// C1 controls that came as UTF-8 do nothing, and explicit bidi embeddings,
// overrides and isolates are not kept: text copied or captured from the
// terminal must read as it was shown.
bool is_dropped(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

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
        return;
    }
    // A pictograph after a zero-width joiner belongs to the cluster before it.
    int prev = cursor_.wrap_pending ? cursor_.pos.col : cursor_.pos.col - 1;
    if (pictograph && prev >= 0) {
        const Row& row = cur_row();
        int pc = prev;
        if (row.cells[size_t(pc)].has(SPACER) && pc > 0) --pc;
        if (row.cells[size_t(pc)].has(EXTRA)) {
            const CellExtra* e = row.extra(pc);
            if (e && !e->zerowidth.empty() && e->zerowidth.back() == U'\u200D') {
                attach_zerowidth(c);
                return;
            }
        }
    }
    put_char(c, width);
}

void Terminal::attach_zerowidth(char32_t c) {
    int col = cursor_.wrap_pending ? cursor_.pos.col : cursor_.pos.col - 1;
    if (col < 0) return;
    Row& row = cur_row();
    if (row.cells[size_t(col)].has(SPACER) && col > 0) --col;
    CellExtra& e = row.extra_mut(col);
    if (e.zerowidth.size() < kMaxZeroWidth) e.zerowidth.push_back(c);
    damage_line(cursor_.pos.line);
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
    if (col + width >= cols) {
        cursor_.pos.col = cols - 1;
        cursor_.wrap_pending = (mode_ & LINE_WRAP) != 0;
    } else {
        cursor_.pos.col = col + width;
    }
}

void Terminal::wrap_line() {
    cursor_.wrap_pending = false;
    if (!(mode_ & LINE_WRAP)) return;
    cur_row().wrapped = true;
    linefeed();
    cursor_.pos.col = 0;
}

// ---------------------------------------------------------------- movement

void Terminal::linefeed() {
    cursor_.wrap_pending = false;
    if (cursor_.pos.line == bottom_) {
        scroll_up(top_, bottom_, 1);
    } else if (cursor_.pos.line < screen_lines() - 1) {
        ++cursor_.pos.line;
    }
}

void Terminal::reverse_index() {
    cursor_.wrap_pending = false;
    if (cursor_.pos.line == top_) {
        scroll_down(top_, bottom_, 1);
    } else if (cursor_.pos.line > 0) {
        --cursor_.pos.line;
    }
}

void Terminal::goto_pos(int line, int col) {
    if (mode_ & ORIGIN) {
        line = std::clamp(line + top_, top_, bottom_);
    } else {
        line = std::clamp(line, 0, screen_lines() - 1);
    }
    cursor_.pos = Point{line, std::clamp(col, 0, columns() - 1)};
    cursor_.wrap_pending = false;
}

void Terminal::goto_col(int col) {
    cursor_.pos.col = std::clamp(col, 0, columns() - 1);
    cursor_.wrap_pending = false;
}

void Terminal::move_up(int n, bool cr) {
    int limit = cursor_.pos.line >= top_ ? top_ : 0;
    cursor_.pos.line = std::max(cursor_.pos.line - n, limit);
    cursor_.wrap_pending = false;
    if (cr) cursor_.pos.col = 0;
}

void Terminal::move_down(int n, bool cr) {
    int limit = cursor_.pos.line <= bottom_ ? bottom_ : screen_lines() - 1;
    cursor_.pos.line = std::min(cursor_.pos.line + n, limit);
    cursor_.wrap_pending = false;
    if (cr) cursor_.pos.col = 0;
}

void Terminal::scroll_up(int top, int bottom, int n) {
    n = std::clamp(n, 0, bottom - top + 1);
    if (n == 0) return;
    // Text leaving the top row moves up with the grid's line numbers: into
    // history, or off the screen when there is none.
    const bool rotates =
        top == 0 && (bottom == screen_lines() - 1 || (!alt_active_ && grid().history_limit() > 0));
    int pushed = grid().scroll_up(top, bottom, n, blank(), !alt_active_);
    if (selection) {
        if (rotates) {
            // Rows below the region stay where they are.
            int lo = std::min(selection->start.point.line, selection->end.point.line);
            int hi = std::max(selection->start.point.line, selection->end.point.line);
            if (hi <= bottom) {
                if (!selection->rotate(n, -grid().history())) selection.reset();
            } else if (lo <= bottom) {
                selection.reset();
            }
        } else {
            selection_on_scroll(top, bottom, n);
        }
    }
    if (pushed > 0 && display_offset_ > 0) {
        // A view scrolled back follows its text while the history lets it.
        int want = display_offset_ + pushed;
        display_offset_ = std::min(want, history_size());
        if (display_offset_ != want) damage_.mark_all();
    }
    damage_lines(top, bottom);
}

void Terminal::scroll_down(int top, int bottom, int n) {
    n = std::clamp(n, 0, bottom - top + 1);
    if (n == 0) return;
    grid().scroll_down(top, bottom, n, blank());
    if (selection) selection_on_scroll(top, bottom, n);
    damage_lines(top, bottom);
}

void Terminal::selection_on_scroll(int top, int bottom, int) {
    int lo = std::min(selection->start.point.line, selection->end.point.line);
    int hi = std::max(selection->start.point.line, selection->end.point.line);
    if (hi >= top && lo <= bottom) selection.reset();
}

void Terminal::insert_blank(int n) {
    const int cols = columns();
    int col = cursor_.pos.col;
    n = std::clamp(n, 0, cols - col);
    if (n == 0) return;
    Row& row = cur_row();
    // Half a wide character is never left behind: not at the cursor, not
    // where the shifted cells fall off the right edge.
    row.fix_wide(col, col, blank());
    if (cols - n - 1 >= col && row.cells[size_t(cols - n - 1)].has(WIDE)) row.fill(cols - n - 1, cols - n, blank());
    std::move_backward(row.cells.begin() + col, row.cells.end() - n, row.cells.end());
    row.shift_extras(col, n, cols);
    std::fill(row.cells.begin() + col, row.cells.begin() + col + n, blank());
    cursor_.wrap_pending = false;
    damage_line(cursor_.pos.line);
}

void Terminal::delete_chars(int n) {
    const int cols = columns();
    int col = cursor_.pos.col;
    n = std::clamp(n, 0, cols - col);
    if (n == 0) return;
    Row& row = cur_row();
    row.fix_wide(col, col + n, blank());
    row.clear_extras(col, col + n);
    std::move(row.cells.begin() + col + n, row.cells.end(), row.cells.begin() + col);
    row.shift_extras(col + n, -n, cols);
    std::fill(row.cells.end() - n, row.cells.end(), blank());
    cursor_.wrap_pending = false;
    damage_line(cursor_.pos.line);
}

void Terminal::erase_chars(int n) {
    int col = cursor_.pos.col;
    cur_row().fill(col, col + std::max(n, 1), blank());
    damage_line(cursor_.pos.line);
}

void Terminal::clear_line(int mode) {
    Row& row = cur_row();
    int col = cursor_.pos.col;
    switch (mode) {
    case 0: row.fill(col, columns(), blank()); break;
    case 1: row.fill(0, col + 1, blank()); break;
    case 2: row.fill(0, columns(), blank()); break;
    default: return;
    }
    damage_line(cursor_.pos.line);
}

void Terminal::clear_screen(ClearMode mode) {
    const Cell b = blank();
    Grid& g = grid();
    switch (mode) {
    case ClearMode::Below:
        clear_line(0);
        for (int l = cursor_.pos.line + 1; l < g.lines(); ++l) g.row(l).reset(g.cols(), b);
        damage_lines(cursor_.pos.line, g.lines() - 1);
        break;
    case ClearMode::Above:
        for (int l = 0; l < cursor_.pos.line; ++l) g.row(l).reset(g.cols(), b);
        clear_line(1);
        damage_lines(0, cursor_.pos.line);
        break;
    case ClearMode::All:
        for (int l = 0; l < g.lines(); ++l) g.row(l).reset(g.cols(), b);
        damage_lines(0, g.lines() - 1);
        if (selection) {
            auto r = selection->to_range(*this);
            if (!r || r->end.line >= 0) selection.reset();
        }
        break;
    case ClearMode::Saved:
        primary_.clear_history();
        if (!alt_active_ && display_offset_ != 0) {
            display_offset_ = 0;
            damage_.mark_all();
        }
        if (selection && std::min(selection->start.point.line, selection->end.point.line) < 0) selection.reset();
        break;
    }
}

void Terminal::tab(int n) {
    // On a full row waiting to wrap there is no tab stop to the right: the
    // cursor stays, and so does the pending wrap.
    if (cursor_.wrap_pending) return;
    const int cols = columns();
    while (cursor_.pos.col < cols && n-- > 0) {
        Cell& cell = cur_row().cells[size_t(cursor_.pos.col)];
        if (cell.ch() == U' ' && !cell.has(SPACER | LEADING_SPACER)) cell.set_ch(U'\t');
        while (cursor_.pos.col + 1 < cols) {
            ++cursor_.pos.col;
            if (tabs_[size_t(cursor_.pos.col)]) break;
        }
        if (cursor_.pos.col + 1 >= cols) break;
    }
}

void Terminal::backtab(int n) {
    while (n-- > 0 && cursor_.pos.col > 0) {
        do {
            --cursor_.pos.col;
        } while (cursor_.pos.col > 0 && !tabs_[size_t(cursor_.pos.col)]);
    }
    cursor_.wrap_pending = false;
}

void Terminal::save_cursor() {
    CursorState& s = alt_active_ ? saved_alt_ : saved_primary_;
    s = cursor_;
    s.origin = (mode_ & ORIGIN) != 0;
}

void Terminal::restore_cursor() {
    const CursorState& s = alt_active_ ? saved_alt_ : saved_primary_;
    cursor_ = s;
    mode_ = s.origin ? (mode_ | ORIGIN) : (mode_ & ~ORIGIN);
    cursor_.pos.line = std::clamp(cursor_.pos.line, 0, screen_lines() - 1);
    cursor_.pos.col = std::clamp(cursor_.pos.col, 0, columns() - 1);
}

// ---------------------------------------------------------------- controls

void Terminal::execute(uint8_t b) {
    switch (b) {
    case 0x07: emit(event::Bell{}); break;
    case 0x08:
        if (cursor_.pos.col > 0) {
            --cursor_.pos.col;
            cursor_.wrap_pending = false;
        }
        break;
    case 0x09: tab(1); break;
    case 0x0a:
    case 0x0b:
    case 0x0c:
        linefeed();
        if (mode_ & LINE_FEED_NEW_LINE) carriage_return();
        break;
    case 0x0d: carriage_return(); break;
    case 0x0e: cursor_.charsets.active = 1; break;
    case 0x0f: cursor_.charsets.active = 0; break;
    default: break;
    }
}

void Terminal::esc_dispatch(std::string_view inter, uint8_t final) {
    if (inter.empty()) {
        switch (final) {
        case '7': save_cursor(); break;
        case '8': restore_cursor(); break;
        case 'D': linefeed(); break;
        case 'E': linefeed(); carriage_return(); break;
        case 'H': tabs_[size_t(cursor_.pos.col)] = true; break;
        case 'M': reverse_index(); break;
        case 'c': reset(); break;
        case '=': mode_ |= APP_KEYPAD; break;
        case '>': mode_ &= ~APP_KEYPAD; break;
        case 'Z': reply("\x1b[?6c"); break;
        default: break;
        }
        return;
    }
    if (inter.size() == 1) {
        int slot = -1;
        switch (inter[0]) {
        case '(': slot = 0; break;
        case ')': slot = 1; break;
        case '*': slot = 2; break;
        case '+': slot = 3; break;
        case '#':
            if (final == '8') {
                // DECALN: fill the screen with E for alignment checks.
                Grid& g = grid();
                Cell e;
                e.set_ch(U'E');
                for (int l = 0; l < g.lines(); ++l) {
                    g.row(l).reset(g.cols(), e);
                }
                top_ = 0;
                bottom_ = g.lines() - 1;
                goto_pos(0, 0);
                damage_.mark_all();
            }
            return;
        default: return;
        }
        cursor_.charsets.dec[slot] = (final == '0');
    }
}

void Terminal::csi_dispatch(const Params& p, std::string_view inter, uint8_t final) {
    char marker = 0;
    if (!inter.empty() && (inter[0] == '?' || inter[0] == '>' || inter[0] == '<' || inter[0] == '=')) {
        marker = inter[0];
        inter.remove_prefix(1);
    }
    const int lines = screen_lines();
    const int cols = columns();
    auto count = [&](int limit) { return std::min(int(p.arg(0, 1)), limit); };

    if (!inter.empty()) {
        if (inter == "$" && final == 'p') {
            uint16_t m = p.arg(0, 0);
            int state;
            if (marker == '?') {
                state = private_mode_state(m);
            } else {
                state = m == 4 ? ((mode_ & INSERT) ? 1 : 2) : m == 20 ? ((mode_ & LINE_FEED_NEW_LINE) ? 1 : 2) : 0;
            }
            reply("\x1b[" + std::string(marker == '?' ? "?" : "") + fmt_int(m) + ";" + fmt_int(state) + "$y");
        } else if (inter == " " && final == 'q' && marker == 0) {
            set_cursor_style(p.arg(0, 0));
        } else if (inter == "!" && final == 'p') {
            // Soft reset: modes and pen, not the screen.
            mode_ = (mode_ & ~(INSERT | ORIGIN | APP_CURSOR | APP_KEYPAD)) | SHOW_CURSOR | LINE_WRAP;
            cursor_.pen = Cell{};
            cursor_.extra = PenExtra{};
            cursor_.charsets = Charsets{};
            top_ = 0;
            bottom_ = lines - 1;
            saved_primary_ = saved_alt_ = CursorState{};
        }
        return;
    }

    switch (final) {
    case '@': if (!marker) insert_blank(count(cols)); break;
    case 'A': move_up(count(lines), false); break;
    case 'B':
    case 'e': move_down(count(lines), false); break;
    case 'C':
    case 'a': goto_col(cursor_.pos.col + count(cols)); break;
    case 'D': goto_col(cursor_.pos.col - count(cols)); break;
    case 'E': move_down(count(lines), true); break;
    case 'F': move_up(count(lines), true); break;
    case 'G':
    case '`': goto_col(int(p.arg(0, 1)) - 1); break;
    case 'H':
    case 'f': goto_pos(int(p.arg(0, 1)) - 1, int(p.arg(1, 1)) - 1); break;
    case 'I': tab(count(cols)); break;
    case 'J':
        switch (p.arg(0, 0)) {
        case 0: clear_screen(ClearMode::Below); break;
        case 1: clear_screen(ClearMode::Above); break;
        case 2: clear_screen(ClearMode::All); break;
        case 3: clear_screen(ClearMode::Saved); break;
        default: break;
        }
        break;
    case 'K': clear_line(p.arg(0, 0)); break;
    case 'L':
        if (cursor_.pos.line >= top_ && cursor_.pos.line <= bottom_) {
            scroll_down(cursor_.pos.line, bottom_, count(lines));
            cursor_.wrap_pending = false;
        }
        break;
    case 'M':
        if (cursor_.pos.line >= top_ && cursor_.pos.line <= bottom_) {
            // Deleted lines never go into history.
            int n = count(lines);
            grid().scroll_up(cursor_.pos.line, bottom_, n, blank(), false);
            if (selection) selection_on_scroll(cursor_.pos.line, bottom_, n);
            damage_lines(cursor_.pos.line, bottom_);
            cursor_.wrap_pending = false;
        }
        break;
    case 'P': delete_chars(count(cols)); break;
    case 'S': if (!marker) scroll_up(top_, bottom_, count(lines)); break;
    case 'T': if (!marker) scroll_down(top_, bottom_, count(lines)); break;
    case 'X': erase_chars(count(cols)); break;
    case 'Z': backtab(count(cols)); break;
    case 'b':
        if (last_char_ != 0) {
            int n = std::min(int(p.arg(0, 1)), kMaxRepeat);
            char32_t c = last_char_;
            for (int i = 0; i < n; ++i) print(c);
        }
        break;
    case 'c':
        if (p.arg(0, 0) != 0) break;
        if (marker == 0) reply("\x1b[?6c");
        else if (marker == '>') reply("\x1b[>0;10;1c");
        break;
    case 'd': goto_pos(int(p.arg(0, 1)) - 1, cursor_.pos.col); break;
    case 'g':
        if (p.arg(0, 0) == 0) tabs_[size_t(cursor_.pos.col)] = false;
        else if (p.arg(0, 0) == 3) std::fill(tabs_.begin(), tabs_.end(), false);
        break;
    case 'h':
    case 'l':
        for (int i = 0; i < p.groups(); ++i) {
            uint16_t m = p.group(i)[0];
            if (marker == '?') set_private_mode(m, final == 'h');
            else if (marker == 0) set_ansi_mode(m, final == 'h');
        }
        break;
    case 'm':
        if (marker == 0) sgr(p);
        break;
    case 'n':
        if (marker == 0 && p.arg(0, 0) == 5) {
            reply("\x1b[0n");
        } else if (p.arg(0, 0) == 6) {
            int line = cursor_.pos.line - ((mode_ & ORIGIN) ? top_ : 0);
            reply(std::string("\x1b[") + (marker == '?' ? "?" : "") + fmt_int(line + 1) + ";" +
                  fmt_int(cursor_.pos.col + 1) + "R");
        }
        break;
    case 'r':
        if (marker == 0) {
            int top = int(p.arg(0, 1)) - 1;
            int bottom = std::min(int(p.arg(1, uint16_t(lines))), lines) - 1;
            if (top < bottom) {
                top_ = top;
                bottom_ = bottom;
                goto_pos(0, 0);
            }
        }
        break;
    case 's': if (marker == 0) save_cursor(); break;
    case 't': if (marker == 0) window_op(p); break;
    case 'u':
        if (marker == 0) restore_cursor();
        else kitty(p, marker);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- modes

void Terminal::set_ansi_mode(uint16_t m, bool on) {
    uint32_t bit = m == 4 ? uint32_t(INSERT) : m == 20 ? uint32_t(LINE_FEED_NEW_LINE) : 0u;
    if (bit) mode_ = on ? (mode_ | bit) : (mode_ & ~bit);
}

int Terminal::private_mode_state(uint16_t m) const {
    auto st = [&](uint32_t bit) { return (mode_ & bit) ? 1 : 2; };
    switch (m) {
    case 1: return st(APP_CURSOR);
    case 6: return st(ORIGIN);
    case 7: return st(LINE_WRAP);
    case 12: return cursor_style().blinking ? 1 : 2;
    case 25: return st(SHOW_CURSOR);
    case 47:
    case 1047:
    case 1049: return st(ALT_SCREEN);
    case 1000: return st(MOUSE_REPORT_CLICK);
    case 1002: return st(MOUSE_DRAG);
    case 1003: return st(MOUSE_MOTION);
    case 1004: return st(FOCUS_IN_OUT);
    case 1005: return st(UTF8_MOUSE);
    case 1006: return st(SGR_MOUSE);
    case 1007: return st(ALTERNATE_SCROLL);
    case 1015: return st(URXVT_MOUSE);
    case 1042: return st(URGENCY_HINTS);
    case 2004: return st(BRACKETED_PASTE);
    case 2026: return st(SYNC_UPDATE);
    default: return 0;
    }
}

void Terminal::set_private_mode(uint16_t m, bool on) {
    auto flag = [&](uint32_t bit) { mode_ = on ? (mode_ | bit) : (mode_ & ~bit); };
    switch (m) {
    case 1: flag(APP_CURSOR); break;
    case 6:
        flag(ORIGIN);
        goto_pos(0, 0);
        break;
    case 7: flag(LINE_WRAP); break;
    case 12:
        if (blinking_override_ != on) {
            blinking_override_ = on;
            if (!on && cursor_style_) cursor_style_->blinking = false;
            emit(event::CursorBlinkingChange{});
        }
        break;
    case 25: flag(SHOW_CURSOR); break;
    // 1047 clears the alternate screen as it leaves it, 1049 as it enters.
    case 47: swap_alt(on, false, false); break;
    case 1047: swap_alt(on, false, !on); break;
    case 1049: swap_alt(on, true, on); break;
    case 1000:
    case 1002:
    case 1003:
        mode_ &= ~MOUSE_MODE;
        if (on) mode_ |= m == 1000 ? MOUSE_REPORT_CLICK : m == 1002 ? MOUSE_DRAG : MOUSE_MOTION;
        emit(event::MouseCursorDirty{});
        break;
    case 1004: flag(FOCUS_IN_OUT); break;
    case 1005: flag(UTF8_MOUSE); break;
    case 1006: flag(SGR_MOUSE); break;
    case 1007: flag(ALTERNATE_SCROLL); break;
    case 1015: flag(URXVT_MOUSE); break;
    case 1042: flag(URGENCY_HINTS); break;
    case 2004: flag(BRACKETED_PASTE); break;
    case 2026: set_sync(on); break;
    default: break;
    }
}

void Terminal::set_sync(bool on) {
    if (on) {
        mode_ |= SYNC_UPDATE;
        pause = true;
    } else {
        mode_ &= ~SYNC_UPDATE;
    }
}

void Terminal::swap_alt(bool enter, bool save_restore, bool clear) {
    if (enter == alt_active_) return;
    if (clear) {
        Cell b = blank();
        for (int l = 0; l < alt_.lines(); ++l) alt_.row(l).reset(alt_.cols(), b);
    }
    if (enter) {
        if (save_restore) save_cursor();
        alt_active_ = true;
        mode_ |= ALT_SCREEN;
    } else {
        alt_active_ = false;
        mode_ &= ~ALT_SCREEN;
        if (save_restore) restore_cursor();
    }
    cursor_.pos.line = std::clamp(cursor_.pos.line, 0, screen_lines() - 1);
    selection.reset();
    display_offset_ = 0;
    damage_.mark_all();
    mode_ = (mode_ & ~KITTY_KEYBOARD_PROTOCOL) | (uint32_t(keyboard_flags()) << 18);
}

void Terminal::set_cursor_style(uint16_t ps) {
    bool was = cursor_style().blinking;
    if (ps == 0) {
        cursor_style_.reset();
        blinking_override_ = false;
    } else {
        CursorStyle s;
        s.blinking = (ps % 2) == 1;
        s.shape = ps <= 2 ? CursorShape::Block : ps <= 4 ? CursorShape::Underline : CursorShape::Beam;
        if (ps > 6) return;
        cursor_style_ = s;
        blinking_override_ = false;
    }
    if (cursor_style().blinking != was) emit(event::CursorBlinkingChange{});
}

void Terminal::kitty(const Params& p, char marker) {
    auto& st = alt_active_ ? kitty_alt_ : kitty_primary_;
    switch (marker) {
    case '?': reply("\x1b[?" + fmt_int(keyboard_flags()) + "u"); return;
    case '>':
        if (st.size() >= kMaxKittyStack) st.erase(st.begin());
        st.push_back(uint8_t(p.arg(0, 0) & 0x1f));
        break;
    case '<': {
        size_t n = std::min<size_t>(p.arg(0, 1), st.size());
        st.resize(st.size() - n);
        break;
    }
    case '=': {
        uint8_t flags = uint8_t(p.arg(0, 0) & 0x1f);
        uint16_t how = p.arg(1, 1);
        if (st.empty()) st.push_back(0);
        if (how == 1) st.back() = flags;
        else if (how == 2) st.back() |= flags;
        else if (how == 3) st.back() &= uint8_t(~flags);
        break;
    }
    default: return;
    }
    mode_ = (mode_ & ~KITTY_KEYBOARD_PROTOCOL) | (uint32_t(keyboard_flags()) << 18);
}

void Terminal::window_op(const Params& p) {
    // Only size queries are answered; moving, resizing, iconifying and
    // title reports are refused.
    switch (p.arg(0, 0)) {
    case 14:
        emit(event::TextAreaSizeRequest{[](WindowSize w) {
            return "\x1b[4;" + fmt_int(long(w.lines) * w.cell_height) + ";" + fmt_int(long(w.cols) * w.cell_width) + "t";
        }});
        break;
    case 16:
        emit(event::TextAreaSizeRequest{[](WindowSize w) {
            return "\x1b[6;" + fmt_int(w.cell_height) + ";" + fmt_int(w.cell_width) + "t";
        }});
        break;
    case 18:
        emit(event::TextAreaSizeRequest{[](WindowSize w) {
            return "\x1b[8;" + fmt_int(w.lines) + ";" + fmt_int(w.cols) + "t";
        }});
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- SGR

namespace {

// A colour from "38;5;n" / "38;2;r;g;b" or their colon forms; advances i.
std::optional<Color> parse_color(const Params& p, int& i) {
    auto g = p.group(i);
    if (g.size() > 1) {
        if (g[1] == 5 && g.size() >= 3) return g[2] <= 255 ? std::optional(Color::indexed(g[2])) : std::nullopt;
        if (g[1] == 2) {
            size_t at = g.size() >= 6 ? 3 : 2;
            if (g.size() < at + 3) return std::nullopt;
            if (g[at] > 255 || g[at + 1] > 255 || g[at + 2] > 255) return std::nullopt;
            return Color::rgb(uint8_t(g[at]), uint8_t(g[at + 1]), uint8_t(g[at + 2]));
        }
        return std::nullopt;
    }
    if (i + 1 >= p.groups()) return std::nullopt;
    uint16_t kind = p.group(i + 1)[0];
    if (kind == 5 && i + 2 < p.groups()) {
        uint16_t v = p.group(i + 2)[0];
        i += 2;
        return v <= 255 ? std::optional(Color::indexed(v)) : std::nullopt;
    }
    if (kind == 2 && i + 4 < p.groups()) {
        uint16_t r = p.group(i + 2)[0], g2 = p.group(i + 3)[0], b = p.group(i + 4)[0];
        i += 4;
        if (r > 255 || g2 > 255 || b > 255) return std::nullopt;
        return Color::rgb(uint8_t(r), uint8_t(g2), uint8_t(b));
    }
    i = p.groups();
    return std::nullopt;
}

}  // namespace

void Terminal::sgr(const Params& p) {
    Cell& pen = cursor_.pen;
    auto set = [&](uint32_t f, bool on) { pen.set_flag(f, on); };
    auto set_fg = [&](Color c) { pen.fg = (pen.fg & ~0x1ffffffu) | c.bits(); };
    auto set_bg = [&](Color c) { pen.bg = c.bits(); };
    if (p.groups() == 0) {
        pen = Cell{};
        cursor_.extra.has_ul = false;
        return;
    }
    for (int i = 0; i < p.groups(); ++i) {
        auto g = p.group(i);
        uint16_t v = g[0];
        switch (v) {
        case 0:
            pen = Cell{};
            cursor_.extra.has_ul = false;
            break;
        case 1: set(BOLD, true); break;
        case 2: set(DIM, true); break;
        case 3: set(ITALIC, true); break;
        case 4: {
            Underline u = Underline::Single;
            if (g.size() > 1) u = g[1] <= 5 ? Underline(g[1]) : Underline::Single;
            pen.set_underline(u);
            break;
        }
        case 5:
        case 6: set(BLINK, true); break;
        case 7: set(INVERSE, true); break;
        case 8: set(HIDDEN, true); break;
        case 9: set(STRIKE, true); break;
        case 21: pen.set_underline(Underline::Double); break;
        case 22: set(BOLD | DIM, false); break;
        case 23: set(ITALIC, false); break;
        case 24: pen.set_underline(Underline::None); break;
        case 25: set(BLINK, false); break;
        case 27: set(INVERSE, false); break;
        case 28: set(HIDDEN, false); break;
        case 29: set(STRIKE, false); break;
        case 38: if (auto c = parse_color(p, i)) set_fg(*c); break;
        case 39: set_fg(Color::foreground()); break;
        case 48: if (auto c = parse_color(p, i)) set_bg(*c); break;
        case 49: set_bg(Color::background()); break;
        case 58:
            if (auto c = parse_color(p, i)) {
                cursor_.extra.has_ul = true;
                cursor_.extra.ul = *c;
            }
            break;
        case 59: cursor_.extra.has_ul = false; break;
        default:
            if (v >= 30 && v <= 37) set_fg(Color::indexed(v - 30));
            else if (v >= 40 && v <= 47) set_bg(Color::indexed(v - 40));
            else if (v >= 90 && v <= 97) set_fg(Color::indexed(v - 90 + 8));
            else if (v >= 100 && v <= 107) set_bg(Color::indexed(v - 100 + 8));
            break;
        }
    }
}

// ---------------------------------------------------------------- OSC

void Terminal::osc_dispatch(std::string_view data, bool bel) {
    size_t semi = data.find(';');
    std::string_view num = data.substr(0, semi);
    std::string_view rest = semi == std::string_view::npos ? std::string_view{} : data.substr(semi + 1);
    if (num == "0" || num == "2") {
        if (semi == std::string_view::npos) return;
        emit(event::Title{sanitize_utf8(rest)});
    } else if (num == "4") {
        while (!rest.empty()) {
            size_t a = rest.find(';');
            if (a == std::string_view::npos) return;
            std::string_view idx = rest.substr(0, a);
            rest.remove_prefix(a + 1);
            size_t b = rest.find(';');
            std::string_view spec = rest.substr(0, b);
            rest = b == std::string_view::npos ? std::string_view{} : rest.substr(b + 1);
            int index = 0;
            if (idx.empty() || idx.size() > 3) continue;
            bool ok = true;
            for (char c : idx) ok = ok && c >= '0' && c <= '9', index = index * 10 + (c - '0');
            if (!ok || index > 255) continue;
            if (spec == "?") osc_color_query(uint16_t(index), "4;" + fmt_int(index), bel);
        }
    } else if (num == "8") {
        size_t a = rest.find(';');
        if (a == std::string_view::npos) return;
        osc_hyperlink(rest.substr(0, a), rest.substr(a + 1));
    } else if (num == "10" || num == "11" || num == "12") {
        if (rest == "?") osc_color_query(uint16_t(256 + (num[1] - '0')), num, bel);
    } else if (num == "52") {
        size_t a = rest.find(';');
        if (a == std::string_view::npos) return;
        osc_clipboard(rest.substr(0, a), rest.substr(a + 1), bel);
    }
}

void Terminal::osc_color_query(uint16_t index, std::string_view prefix, bool bel) {
    std::string pre(prefix);
    std::string term = osc_terminator(bel);
    emit(event::ColorRequest{index, [pre, term](Rgb c) {
        return "\x1b]" + pre + ";rgb:" + hex4(c.r) + "/" + hex4(c.g) + "/" + hex4(c.b) + term;
    }});
}

void Terminal::osc_clipboard(std::string_view selector, std::string_view data, bool bel) {
    ClipboardKind kind = ClipboardKind::Clipboard;
    if (!selector.empty() && selector.find('c') == std::string_view::npos &&
        (selector.find('s') != std::string_view::npos || selector.find('p') != std::string_view::npos)) {
        kind = ClipboardKind::Selection;
    }
    if (data == "?") {
        std::string term = osc_terminator(bel);
        const char* sel = kind == ClipboardKind::Clipboard ? "c" : "s";
        emit(event::ClipboardLoad{kind, [sel, term](std::string_view text) {
            return std::string("\x1b]52;") + sel + ";" + base64_encode(text) + term;
        }});
        return;
    }
    auto decoded = base64_decode(data);
    if (!decoded || !is_valid_utf8(*decoded)) return;
    emit(event::ClipboardStore{kind, std::move(*decoded)});
}

void Terminal::osc_hyperlink(std::string_view params, std::string_view uri) {
    if (uri.empty()) {
        cursor_.extra.link = 0;
        return;
    }
    std::string id;
    while (!params.empty()) {
        size_t c = params.find(':');
        std::string_view kv = params.substr(0, c);
        params = c == std::string_view::npos ? std::string_view{} : params.substr(c + 1);
        if (kv.starts_with("id=")) id = std::string(kv.substr(3));
    }
    std::string key = id + '\x1f' + std::string(uri);
    auto it = link_index_.find(key);
    if (it != link_index_.end()) {
        cursor_.extra.link = it->second;
        return;
    }
    if (links_.size() >= kMaxLinks) {
        cursor_.extra.link = 0;
        return;
    }
    links_.push_back(Hyperlink{std::move(id), sanitize_utf8(uri)});
    uint32_t n = uint32_t(links_.size());
    link_index_.emplace(std::move(key), n);
    cursor_.extra.link = n;
}

// ---------------------------------------------------------------- whole-terminal operations

void Terminal::resize(int lines, int cols) {
    lines = std::clamp(lines, 1, kMaxSize);
    cols = std::clamp(cols, 1, kMaxSize);
    if (lines == screen_lines() && cols == columns()) return;
    selection.reset();
    const Cell b{};
    // The cursor of the screen not shown is the saved one.
    Point dummy{};
    if (alt_active_) {
        primary_.resize(lines, cols, true, saved_primary_.pos, saved_primary_.wrap_pending, dummy, b);
        alt_.resize(lines, cols, false, cursor_.pos, cursor_.wrap_pending, saved_alt_.pos, b);
    } else {
        primary_.resize(lines, cols, true, cursor_.pos, cursor_.wrap_pending, saved_primary_.pos, b);
        alt_.resize(lines, cols, false, saved_alt_.pos, saved_alt_.wrap_pending, dummy, b);
    }
    top_ = 0;
    bottom_ = lines - 1;
    std::vector<bool> old = tabs_;
    reset_tabs();
    for (size_t i = 0; i < std::min(old.size(), tabs_.size()); ++i) tabs_[i] = old[i];
    display_offset_ = std::min(display_offset_, history_size());
    damage_.resize(lines);
}

void Terminal::reset() {
    const int lines = screen_lines();
    const int cols = columns();
    primary_ = Grid(lines, cols, config_.scrollback);
    alt_ = Grid(lines, cols, 0);
    alt_active_ = false;
    mode_ = SHOW_CURSOR | LINE_WRAP | ALTERNATE_SCROLL;
    cursor_ = CursorState{};
    saved_primary_ = saved_alt_ = CursorState{};
    top_ = 0;
    bottom_ = lines - 1;
    reset_tabs();
    display_offset_ = 0;
    cursor_style_.reset();
    blinking_override_ = false;
    last_char_ = 0;
    kitty_primary_.clear();
    kitty_alt_.clear();
    links_.clear();
    link_index_.clear();
    selection.reset();
    damage_.mark_all();
    emit(event::ResetTitle{});
}

void Terminal::exit() { emit(event::Exit{}); }

Damage Terminal::take_damage() {
    // The cursor and the selection are painted over the cells: when either
    // moved, the rows it left and the rows it reached are repainted.
    const Point at{cursor_.pos.line + display_offset_, cursor_.pos.col};
    const CursorStyle style = cursor_style();
    if (at != painted_.cursor || style != painted_.style) {
        damage_.mark(painted_.cursor.line);
        damage_.mark(at.line);
        painted_.cursor = at;
        painted_.style = style;
    }
    const auto range = selection_range();
    if (range != painted_.selection) {
        for (const auto& r : {painted_.selection, range}) {
            if (r) damage_.mark(r->start.line + display_offset_, r->end.line + display_offset_);
        }
        painted_.selection = range;
    }
    return damage_.take();
}

void Terminal::scroll_display(int delta) { scroll_to(display_offset_ + delta); }

void Terminal::scroll_to(int offset) {
    offset = std::clamp(offset, 0, history_size());
    if (offset == display_offset_) return;
    display_offset_ = offset;
    damage_.mark_all();
    // What lies under the pointer changed.
    emit(event::MouseCursorDirty{});
}

// ---------------------------------------------------------------- text

bool Terminal::is_word_separator(char32_t c) const {
    if (c == U'\t') c = U' ';
    std::string_view s = config_.word_separators;
    size_t i = 0;
    while (i < s.size()) {
        int32_t cp = 0;
        auto n = utf8proc_iterate(reinterpret_cast<const uint8_t*>(s.data() + i), utf8proc_ssize_t(s.size() - i), &cp);
        if (n <= 0) break;
        if (char32_t(cp) == c) return true;
        i += size_t(n);
    }
    return false;
}

namespace {

void append_cell(std::string& out, const LineRef& row, int col) {
    const Cell c = row.cell(col);
    append_utf8(out, c.ch());
    if (c.has(EXTRA)) {
        if (const CellExtra* e = row.extra(col)) {
            for (char32_t z : e->zerowidth) append_utf8(out, z);
        }
    }
}

}  // namespace

std::string Terminal::bounds_to_string(Point start, Point end, bool block) const {
    const Grid& g = grid();
    std::string out;
    start.line = std::max(start.line, -g.history());
    end.line = std::min(end.line, g.lines() - 1);
    for (int line = start.line; line <= end.line; ++line) {
        const LineRef row = g.line(line);
        int c0 = (block || line == start.line) ? start.col : 0;
        int c1 = (block || line == end.line) ? end.col : g.cols() - 1;
        c0 = std::clamp(c0, 0, g.cols() - 1);
        c1 = std::clamp(c1, 0, g.cols() - 1);
        const bool wrapped = row.wrapped() && !block;
        int last = c1;
        if (!wrapped) {
            // Trailing blanks are dropped.
            while (last >= c0) {
                const Cell c = row.cell(last);
                if ((c.ch() == U' ' || c.has(SPACER | LEADING_SPACER)) && !c.has(EXTRA)) --last;
                else break;
            }
        }
        bool tab_mode = false;
        for (int col = c0; col <= last; ++col) {
            const Cell c = row.cell(col);
            if (c.has(SPACER | LEADING_SPACER)) continue;
            if (tab_mode) {
                if (tabs_[size_t(col)] || c.ch() != U' ') tab_mode = false;
                else continue;
            }
            if (c.ch() == U'\t') tab_mode = true;
            append_cell(out, row, col);
        }
        if (line != end.line && (!wrapped || c1 < g.cols() - 1)) out.push_back('\n');
    }
    return out;
}

std::string Terminal::full_text() const {
    return bounds_to_string(Point{-history_size(), 0}, Point{screen_lines() - 1, columns() - 1});
}

std::optional<SelectionRange> Terminal::selection_range() const {
    if (!selection) return std::nullopt;
    return selection->to_range(*this);
}

std::string Terminal::selection_to_string() const {
    auto r = selection_range();
    if (!r) return {};
    return bounds_to_string(r->start, r->end, r->is_block);
}

}  // namespace lorv_vt
