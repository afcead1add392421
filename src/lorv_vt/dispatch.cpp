// The dispatch of what the parser found onto the terminal: C0 controls,
// escape sequences, control sequences (cursor, editing, scrolling, modes,
// reports) and the graphic rendition they set.

#include <algorithm>
#include <optional>
#include <string>

#include "lorv_vt/controls.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_vt {

namespace {

// The most entries one screen's keyboard flag stack may hold. A push onto a full stack drops the
// oldest entry, so a program that pushes without popping cannot grow it further.
constexpr size_t kMaxKittyStack = 16;
// Cap for REP. Its count is not tied to the screen size as the other counts are, since repeated
// characters may wrap and scroll, and each one costs a full print.
constexpr int kMaxRepeat = 65535;

}  // namespace

// ---------------------------------------------------------------- controls

void Terminal::execute(uint8_t b) {
    // Control bytes without a case here are ignored.
    switch (b) {
        case c0::BEL: emit(event::Bell{}); break;
        case c0::BS:
            // At column 0 a backspace does nothing: it neither goes back to the line above nor
            // touches a pending wrap.
            if (cursor_.pos.col > 0) {
                --cursor_.pos.col;
                cursor_.wrap_pending = false;
            }
            break;
        case c0::HT: tab(1); break;
        case c0::LF:
        case c0::VT:
        case c0::FF:
            linefeed();
            // With LINE_FEED_NEW_LINE set (ANSI mode 20) a line feed also returns to column 0.
            // Otherwise the column is left to linefeed().
            if (mode_ & LINE_FEED_NEW_LINE) carriage_return();
            break;
        case c0::CR: carriage_return(); break;
        // SO and SI only choose which charset slot is in use. What a slot holds is set by the ESC
        // ( ) * + sequences in esc_dispatch.
        case c0::SO: cursor_.charsets.active = 1; break;
        case c0::SI: cursor_.charsets.active = 0; break;
        default: break;
    }
}

// Splits on the number of intermediate bytes: none is a plain escape, one is a charset choice or
// DECALN, and more are ignored. The split matters because final '8' means DECRC on its own but
// DECALN after '#'.
void Terminal::esc_dispatch(std::string_view inter, uint8_t final) {
    if (inter.empty()) {
        switch (final) {
            case esc::DECSC: save_cursor(); break;
            case esc::DECRC: restore_cursor(); break;
            case esc::IND: linefeed(); break;
            case esc::NEL:
                // NEL returns to column 0 whatever LINE_FEED_NEW_LINE says, unlike IND above.
                linefeed();
                carriage_return();
                break;
            case esc::HTS: tabs_[size_t(cursor_.pos.col)] = true; break;
            case esc::RI: reverse_index(); break;
            case esc::RIS: reset(); break;
            case esc::DECKPAM: mode_ |= APP_KEYPAD; break;
            case esc::DECKPNM: mode_ &= ~APP_KEYPAD; break;
            case esc::DECID: reply("\x1b[?6c"); break;
            default: break;
        }
        return;
    }
    if (inter.size() == 1) {
        // The charset slot to set. The other intermediates return from the switch, so -1 never
        // reaches the array index below.
        int slot = -1;
        switch (inter[0]) {
            case '(': slot = 0; break;
            case ')': slot = 1; break;
            case '*': slot = 2; break;
            case '+': slot = 3; break;
            case '#':
                if (final == esc::DECALN) {
                    // Fill the screen with E for alignment checks.
                    Grid& g = grid();
                    // A fresh cell, not the cursor's pen, so the pattern has default colours and
                    // no style.
                    Cell e;
                    e.set_ch(U'E');
                    for (int l = 0; l < g.lines(); ++l) {
                        g.row(l).reset(g.cols(), e);
                    }
                    // The scroll region goes back to the full screen before the cursor is homed.
                    top_ = 0;
                    bottom_ = g.lines() - 1;
                    goto_pos(0, 0);
                    damage_.mark_all();
                }
                return;
            default: return;
        }
        // Final '0' selects the DEC line drawing set, and every other final switches the slot back
        // from it. "ESC ) 0" sets slot 1, which takes effect once SO makes that slot active.
        cursor_.charsets.dec[slot] = (final == '0');
    }
}

// Separates the private marker from the intermediates first, then handles sequences with
// intermediates, and leaves the plain finals to the large switch. Parameters are 1-based on the
// wire and become 0-based positions here.
void Terminal::csi_dispatch(const Params& p, std::string_view inter, uint8_t final) {
    char marker = 0;
    // A marker, when there is one, is the first byte of `inter`. "CSI ? 2026 $ p" arrives as "?$"
    // and leaves marker '?' with "$", while "CSI ? 25 h" leaves an empty `inter`.
    if (!inter.empty() && (inter[0] == '?' || inter[0] == '>' || inter[0] == '<' || inter[0] == '=')) {
        marker = inter[0];
        inter.remove_prefix(1);
    }
    const int lines = screen_lines();
    const int cols = columns();
    // The first parameter, 1 when absent, cut to the screen's size in the direction concerned. On
    // 80 columns "CSI 9999 C" counts as 80, which is enough to reach the edge and keeps the
    // additions below small.
    auto count = [&](int limit) { return std::min(int(p.arg(0, 1)), limit); };

    // This branch always returns, so an unknown intermediate is dropped and its final is not
    // mistaken for the plain one: 'q' or 'p' mean something here only after the right byte.
    if (!inter.empty()) {
        if (inter == "$" && final == csi::DECRQM) {
            // The state in the reply is 1 for set, 2 for reset and 0 for a mode not known here.
            // The ANSI modes 4 and 20 must match those set_ansi_mode accepts.
            uint16_t m = p.arg(0, 0);
            int state;
            if (marker == '?') {
                state = private_mode_state(m);
            } else {
                state = m == 4 ? ((mode_ & INSERT) ? 1 : 2) : m == 20 ? ((mode_ & LINE_FEED_NEW_LINE) ? 1 : 2)
                                                                      : 0;
            }
            reply("\x1b[" + std::string(marker == '?' ? "?" : "") + std::to_string(m) + ";" + std::to_string(state) + "$y");
        } else if (inter == " " && final == csi::DECSCUSR && marker == 0) {
            set_cursor_style(p.arg(0, 0));
        } else if (inter == "!" && final == csi::DECSTR) {
            // Soft reset: modes and pen, not the screen.
            mode_ = (mode_ & ~(INSERT | ORIGIN | APP_CURSOR | APP_KEYPAD)) | SHOW_CURSOR | LINE_WRAP;
            // The pen, its extra data and the charsets return to their defaults, but the cursor
            // stays where it is.
            cursor_.pen = Cell{};
            cursor_.extra = PenExtra{};
            cursor_.charsets = Charsets{};
            top_ = 0;
            bottom_ = lines - 1;
            // The saved cursors of both screens are dropped, not just that of the active one.
            saved_primary_ = saved_alt_ = CursorState{};
        }
        return;
    }

    switch (final) {
        case csi::ICH:
            // With a marker this final is another sequence, so it is ignored. SU, SD and several
            // finals below are guarded in the same way.
            if (!marker) insert_blank(count(cols));
            break;
        case csi::CUU: move_up(count(lines), false); break;
        case csi::CUD:
        case csi::VPR: move_down(count(lines), false); break;
        case csi::CUF:
        case csi::HPR: goto_col(cursor_.pos.col + count(cols)); break;
        case csi::CUB: goto_col(cursor_.pos.col - count(cols)); break;
        case csi::CNL: move_down(count(lines), true); break;
        case csi::CPL: move_up(count(lines), true); break;
        case csi::CHA:
        // Column 1 on the wire is column 0 in the grid.
        case csi::HPA: goto_col(int(p.arg(0, 1)) - 1); break;
        case csi::CUP:
        case csi::HVP: goto_pos(int(p.arg(0, 1)) - 1, int(p.arg(1, 1)) - 1); break;
        case csi::CHT: tab(count(cols)); break;
        case csi::ED:
            switch (p.arg(0, 0)) {
                case 0: clear_screen(ClearMode::Below); break;
                case 1: clear_screen(ClearMode::Above); break;
                case 2: clear_screen(ClearMode::All); break;
                case 3: clear_screen(ClearMode::Saved); break;
                default: break;
            }
            break;
        case csi::EL: clear_line(p.arg(0, 0)); break;
        case csi::IL:
            // Inserting lines acts from the cursor's line to the bottom margin, and does nothing
            // when the cursor is outside the scroll region. DL keeps the same rule.
            if (cursor_.pos.line >= top_ && cursor_.pos.line <= bottom_) {
                scroll_down(cursor_.pos.line, bottom_, count(lines));
                cursor_.wrap_pending = false;
            }
            break;
        case csi::DL:
            if (cursor_.pos.line >= top_ && cursor_.pos.line <= bottom_) {
                // Deleted lines never go into history.
                int n = count(lines);
                grid().scroll_up(cursor_.pos.line, bottom_, n, blank(), false);
                // The scroll above goes straight to the grid, so the selection and the damage have
                // to be brought up to date here.
                if (selection) selection_on_scroll(cursor_.pos.line, bottom_, n);
                damage_lines(cursor_.pos.line, bottom_);
                cursor_.wrap_pending = false;
            }
            break;
        case csi::DCH: delete_chars(count(cols)); break;
        case csi::SU:
            if (!marker) scroll_up(top_, bottom_, count(lines));
            break;
        case csi::SD:
            if (!marker) scroll_down(top_, bottom_, count(lines));
            break;
        case csi::ECH: erase_chars(count(cols)); break;
        case csi::CBT: backtab(count(cols)); break;
        case csi::REP:
            // Zero means there is no character to repeat.
            if (last_char_ != 0) {
                int n = std::min(int(p.arg(0, 1)), kMaxRepeat);
                // Kept in a local so that the loop repeats one character whatever print() does to
                // last_char_.
                char32_t c = last_char_;
                for (int i = 0; i < n; ++i) print(c);
            }
            break;
        case csi::DA:
            // A request with a parameter other than 0 gets no answer.
            if (p.arg(0, 0) != 0) break;
            if (marker == 0)
                reply("\x1b[?6c");
            else if (marker == '>')
                reply("\x1b[>0;10;1c");
            break;
        case csi::VPA: goto_pos(int(p.arg(0, 1)) - 1, cursor_.pos.col); break;
        case csi::TBC:
            // 0 clears the stop at the cursor's column and 3 clears them all. Other values change
            // nothing.
            if (p.arg(0, 0) == 0)
                tabs_[size_t(cursor_.pos.col)] = false;
            else if (p.arg(0, 0) == 3)
                std::fill(tabs_.begin(), tabs_.end(), false);
            break;
        case csi::SM:
        case csi::RM:
            // One sequence may carry several modes, as in "CSI ? 1000 ; 1006 h", and they are
            // applied from left to right. The marker picks DEC private or ANSI modes, and with
            // another marker nothing is set.
            for (int i = 0; i < p.groups(); ++i) {
                uint16_t m = p.group(i)[0];
                if (marker == '?')
                    set_private_mode(m, final == csi::SM);
                else if (marker == 0)
                    set_ansi_mode(m, final == csi::SM);
            }
            break;
        case csi::SGR:
            if (marker == 0) sgr(p);
            break;
        case csi::DSR:
            if (marker == 0 && p.arg(0, 0) == 5) {
                reply("\x1b[0n");
            } else if (p.arg(0, 0) == 6) {
                int line = cursor_.pos.line - ((mode_ & ORIGIN) ? top_ : 0);
                reply(std::string("\x1b[") + (marker == '?' ? "?" : "") + std::to_string(line + 1) + ";" +
                      std::to_string(cursor_.pos.col + 1) + "R");
            }
            break;
        case csi::DECSTBM:
            if (marker == 0) {
                int top = int(p.arg(0, 1)) - 1;
                // A bottom beyond the screen is cut to the last line: "CSI 5 ; 100 r" on 24 lines
                // gives 4 to 23.
                int bottom = std::min(int(p.arg(1, uint16_t(lines))), lines) - 1;
                // A region needs at least two lines. Otherwise the old margins and the cursor's
                // position both stay.
                if (top < bottom) {
                    top_ = top;
                    bottom_ = bottom;
                    goto_pos(0, 0);
                }
            }
            break;
        case csi::SCOSC:
            if (marker == 0) save_cursor();
            break;
        case csi::XTWINOPS:
            if (marker == 0) window_op(p);
            break;
        case csi::SCORC:
            if (marker == 0)
                restore_cursor();
            else
                kitty(p, marker);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- modes

void Terminal::set_ansi_mode(uint16_t m, bool on) {
    // A bit of 0 stands for a mode not supported here, and then mode_ is left alone.
    uint32_t bit = m == 4 ? uint32_t(INSERT) : m == 20 ? uint32_t(LINE_FEED_NEW_LINE)
                                                       : 0u;
    if (bit) mode_ = on ? (mode_ | bit) : (mode_ & ~bit);
}

// Gives the state as the DECRQM reply wants it: 1 set, 2 reset, 0 unknown. A mode added to
// set_private_mode needs a case here too, or programs that ask are told it is unknown.
int Terminal::private_mode_state(uint16_t m) const {
    auto st = [&](uint32_t bit) { return (mode_ & bit) ? 1 : 2; };
    switch (m) {
        case 1: return st(APP_CURSOR);
        case 6: return st(ORIGIN);
        case 7: return st(LINE_WRAP);
        case 12: return cursor_style().blinking ? 1 : 2;
        case 25: return st(SHOW_CURSOR);
        // The three ways to the alternate screen share one bit, so they all report the same state
        // whichever was used to enter.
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
            // The cursor goes home both when origin mode is set and when it is reset.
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
            // The tracking modes exclude each other, so the old one is cleared before the new one
            // is set. Resetting any of them therefore ends mouse tracking, whichever was on.
            mode_ &= ~MOUSE_MODE;
            if (on) mode_ |= m == 1000 ? MOUSE_REPORT_CLICK : m == 1002 ? MOUSE_DRAG
                                                                        : MOUSE_MOTION;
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

// Moves between the primary and the alternate screen. `save_restore` saves the cursor on entry and
// restores it on leaving, and `clear` blanks the alternate screen.
void Terminal::swap_alt(bool enter, bool save_restore, bool clear) {
    // Entering twice must not save the cursor again over the one saved from the primary screen,
    // and leaving twice must not restore it again.
    if (enter == alt_active_) return;
    if (clear) {
        Cell b = blank();
        // Names alt_ directly, because on entry grid() would still be the primary screen.
        for (int l = 0; l < alt_.lines(); ++l) alt_.row(l).reset(alt_.cols(), b);
    }
    if (enter) {
        // Saved before the switch, while the primary screen is still active. On leaving, the
        // restore comes after the switch for the same reason.
        if (save_restore) save_cursor();
        alt_active_ = true;
        mode_ |= ALT_SCREEN;
    } else {
        alt_active_ = false;
        mode_ &= ~ALT_SCREEN;
        if (save_restore) restore_cursor();
    }
    // Keeps the line inside the screen that is now active, wherever the cursor came from.
    cursor_.pos.line = std::clamp(cursor_.pos.line, 0, screen_lines() - 1);
    // The selection belongs to the screen just left, and the view returns to the bottom instead of
    // staying scrolled back in history.
    selection.reset();
    display_offset_ = 0;
    damage_.mark_all();
    // Each screen has its own stack of keyboard flags, so the copy in mode_ is rebuilt after
    // alt_active_ has changed. The flags are five bits wide and start at bit 18.
    mode_ = (mode_ & ~KITTY_KEYBOARD_PROTOCOL) | (uint32_t(keyboard_flags()) << 18);
}

// 0 drops the program's choice and returns to the default style. From 1 to 6, odd values blink and
// each pair shares a shape: 3 is a blinking underline, 4 a steady one.
void Terminal::set_cursor_style(uint16_t ps) {
    // Read before anything changes, so that the event at the end is sent only if the blinking
    // really differs.
    bool was = cursor_style().blinking;
    if (ps == 0) {
        cursor_style_.reset();
        blinking_override_ = false;
    } else {
        CursorStyle s;
        s.blinking = (ps % 2) == 1;
        s.shape = ps <= 2 ? CursorShape::Block : ps <= 4 ? CursorShape::Underline
                                                         : CursorShape::Beam;
        // Values above 6 leave before any state is touched.
        if (ps > 6) return;
        cursor_style_ = s;
        blinking_override_ = false;
    }
    if (cursor_style().blinking != was) emit(event::CursorBlinkingChange{});
}

// The keyboard protocol on the active screen's stack: '?' asks for the flags, '>' pushes, '<' pops
// and '=' changes the top entry.
void Terminal::kitty(const Params& p, char marker) {
    auto& st = alt_active_ ? kitty_alt_ : kitty_primary_;
    switch (marker) {
        case '?': reply("\x1b[?" + std::to_string(keyboard_flags()) + "u"); return;
        case '>':
            // A full stack loses its oldest entry, at the front, so the push itself always
            // succeeds.
            if (st.size() >= kMaxKittyStack) st.erase(st.begin());
            st.push_back(uint8_t(p.arg(0, 0) & 0x1f));
            break;
        case '<': {
            // Popping more entries than there are empties the stack; without the limit the
            // subtraction below would wrap around.
            size_t n = std::min<size_t>(p.arg(0, 1), st.size());
            st.resize(st.size() - n);
            break;
        }
        case '=': {
            uint8_t flags = uint8_t(p.arg(0, 0) & 0x1f);
            uint16_t how = p.arg(1, 1);
            // An empty stack gets a zero entry first, because back() needs one to work on.
            if (st.empty()) st.push_back(0);
            // 1 replaces the flags, 2 adds to them and 3 removes from them. With flags 5 on top,
            // adding 2 gives 7 and removing 1 from that gives 6. Other values change nothing.
            if (how == 1)
                st.back() = flags;
            else if (how == 2)
                st.back() |= flags;
            else if (how == 3)
                st.back() &= uint8_t(~flags);
            break;
        }
        default: return;
    }
    // Push, pop and change all end here, so mode_ follows the new top of the stack.
    mode_ = (mode_ & ~KITTY_KEYBOARD_PROTOCOL) | (uint32_t(keyboard_flags()) << 18);
}

void Terminal::window_op(const Params& p) {
    // Only size queries are answered; moving, resizing, iconifying and
    // title reports are refused.
    switch (p.arg(0, 0)) {
        case 14:
            // The terminal does not hold the pixel size, so the event carries a function that
            // builds the reply from the WindowSize it is given. Height comes before width: 24
            // lines of 16 pixels and 80 columns of 8 give "4;384;640".
            emit(event::TextAreaSizeRequest{[](WindowSize w) {
                return "\x1b[4;" + std::to_string(long(w.lines) * w.cell_height) + ";" + std::to_string(long(w.cols) * w.cell_width) + "t";
            }});
            break;
        case 16:
            emit(event::TextAreaSizeRequest{[](WindowSize w) {
                return "\x1b[6;" + std::to_string(w.cell_height) + ";" + std::to_string(w.cell_width) + "t";
            }});
            break;
        case 18:
            emit(event::TextAreaSizeRequest{[](WindowSize w) {
                return "\x1b[8;" + std::to_string(w.lines) + ";" + std::to_string(w.cols) + "t";
            }});
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- SGR

namespace {

// A colour from "38;5;n" / "38;2;r;g;b" or their colon forms; advances i.
std::optional<Color> parse_color(const Params& p, int& i) {
    // More than one value in the group means the colon form, which is complete in itself, so `i`
    // stays put.
    auto g = p.group(i);
    if (g.size() > 1) {
        if (g[1] == 5 && g.size() >= 3) return g[2] <= 255 ? std::optional(Color::indexed(g[2])) : std::nullopt;
        if (g[1] == 2) {
            // With six or more values a colour space sits before the red: "38:2::255:0:0" has red
            // at index 3, "38:2:255:0:0" at index 2.
            size_t at = g.size() >= 6 ? 3 : 2;
            if (g.size() < at + 3) return std::nullopt;
            if (g[at] > 255 || g[at + 1] > 255 || g[at + 2] > 255) return std::nullopt;
            return Color::rgb(uint8_t(g[at]), uint8_t(g[at + 1]), uint8_t(g[at + 2]));
        }
        return std::nullopt;
    }
    // In the semicolon form the kind and the values are groups of their own. `i` ends on the last
    // one used, and the caller's loop steps past it: "38;5;208;1" leaves `i` on 208 and bold is
    // read next.
    if (i + 1 >= p.groups()) return std::nullopt;
    uint16_t kind = p.group(i + 1)[0];
    if (kind == 5 && i + 2 < p.groups()) {
        uint16_t v = p.group(i + 2)[0];
        i += 2;
        // A value above 255 gives no colour, but its groups are already skipped and so are not
        // read as renditions.
        return v <= 255 ? std::optional(Color::indexed(v)) : std::nullopt;
    }
    if (kind == 2 && i + 4 < p.groups()) {
        uint16_t r = p.group(i + 2)[0], g2 = p.group(i + 3)[0], b = p.group(i + 4)[0];
        i += 4;
        if (r > 255 || g2 > 255 || b > 255) return std::nullopt;
        return Color::rgb(uint8_t(r), uint8_t(g2), uint8_t(b));
    }
    // For an unknown kind or missing values it is unclear where the colour ends. Moving to the end
    // stops the caller's loop, so the rest is not taken for other renditions.
    i = p.groups();
    return std::nullopt;
}

}  // namespace

// Applies the parameters to the pen from left to right, so later ones win: "0;1;31" resets, then
// sets bold and red. Cells already on the screen are not changed.
void Terminal::sgr(const Params& p) {
    Cell& pen = cursor_.pen;
    auto set = [&](uint32_t f, bool on) { pen.set_flag(f, on); };
    // The upper bits of fg hold the underline style, so the colour is replaced under a mask. The
    // word for bg holds just the colour and is overwritten whole.
    auto set_fg = [&](Color c) { pen.fg = (pen.fg & ~0x1ffffffu) | c.bits(); };
    auto set_bg = [&](Color c) { pen.bg = c.bits(); };
    // "CSI m" without parameters is the same as "CSI 0 m".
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
                // The underline colour lives outside the cell and has to be cleared separately.
                // Anything else in `extra` survives the reset.
                cursor_.extra.has_ul = false;
                break;
            case 1: set(BOLD, true); break;
            case 2: set(DIM, true); break;
            case 3: set(ITALIC, true); break;
            case 4: {
                Underline u = Underline::Single;
                // The colon form picks the style: "4:3" is curly and "4:0" turns the underline
                // off. Values above 5 have no enumerator and fall back to a single line.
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
            // Bold and dim share one code to turn them off.
            case 22: set(BOLD | DIM, false); break;
            case 23: set(ITALIC, false); break;
            case 24: pen.set_underline(Underline::None); break;
            case 25: set(BLINK, false); break;
            case 27: set(INVERSE, false); break;
            case 28: set(HIDDEN, false); break;
            case 29: set(STRIKE, false); break;
            case 38:
                // parse_color may move `i` past the groups it uses. An invalid colour leaves the
                // pen as it was.
                if (auto c = parse_color(p, i)) set_fg(*c);
                break;
            case 39: set_fg(Color::foreground()); break;
            case 48:
                if (auto c = parse_color(p, i)) set_bg(*c);
                break;
            case 49: set_bg(Color::background()); break;
            case 58:
                if (auto c = parse_color(p, i)) {
                    cursor_.extra.has_ul = true;
                    cursor_.extra.ul = *c;
                }
                break;
            case 59: cursor_.extra.has_ul = false; break;
            default:
                // The basic colours map to palette entries 0 to 7 and the bright ones to 8 to 15:
                // 34 gives 4 and 94 gives 12. Codes outside these ranges are ignored.
                if (v >= 30 && v <= 37)
                    set_fg(Color::indexed(v - 30));
                else if (v >= 40 && v <= 47)
                    set_bg(Color::indexed(v - 40));
                else if (v >= 90 && v <= 97)
                    set_fg(Color::indexed(v - 90 + 8));
                else if (v >= 100 && v <= 107)
                    set_bg(Color::indexed(v - 100 + 8));
                break;
        }
    }
}

}  // namespace lorv_vt
