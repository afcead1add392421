#pragma once
// The terminal: screen model and the dispatch of parsed actions onto it.
// Not thread-safe: its owner guards it with a FairMutex.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lorv_vt/cell.hpp"
#include "lorv_vt/damage.hpp"
#include "lorv_vt/event.hpp"
#include "lorv_vt/grid.hpp"
#include "lorv_vt/modes.hpp"
#include "lorv_vt/parser.hpp"
#include "lorv_vt/selection.hpp"

namespace lorv_vt {

inline constexpr const char* kDefaultWordSeparators = ",│`|:\"' ()[]{}<>\t";

struct Config {
    size_t scrollback = 10000;
    std::string word_separators = kDefaultWordSeparators;
    CursorStyle default_cursor{};
};

struct Hyperlink {
    std::string id;  // the program's id parameter, empty when it gave none
    std::string uri;
};

enum class ClearMode { Below,
                       Above,
                       All,
                       Saved };

class Terminal final : public Performer {
public:
    static constexpr int kMaxSize = 4096;  // lines and columns are clamped to this

    Terminal(int lines, int cols, Config config, std::shared_ptr<EventListener> listener);

    // ---- state ----
    uint32_t mode() const { return mode_; }
    int screen_lines() const { return grid().lines(); }
    int columns() const { return grid().cols(); }
    int history_size() const { return grid().history(); }
    int total_lines() const { return grid().total_lines(); }
    int display_offset() const { return display_offset_; }
    Point cursor() const { return cursor_.pos; }
    bool wrap_pending() const { return cursor_.wrap_pending; }
    // The shape to draw: Hidden while the program hides the cursor.
    CursorStyle cursor_style() const;
    const Grid& grid() const { return alt_active_ ? alt_ : primary_; }
    Grid& grid() { return alt_active_ ? alt_ : primary_; }
    const Hyperlink* hyperlink(uint32_t id) const;
    uint8_t keyboard_flags() const;
    const Config& config() const { return config_; }
    // Takes new options in place: a lower history limit drops the oldest
    // history lines of the primary screen at once, a higher one keeps them;
    // the whole screen is drawn again.
    void set_config(Config config);
    int scroll_top() const { return top_; }
    int scroll_bottom() const { return bottom_; }

    // ---- operations ----
    void resize(int lines, int cols);
    // A resize while a shell edits its command line: the shell answers it
    // by moving up to where it drew its prompt, counted in the rows the
    // prompt and the typed text took before, and drawing them again. Their
    // reflowed rows would stay behind that drawing, so they are blanked
    // and the cursor put as many rows below their first one as it was.
    void resize_for_redraw(int lines, int cols);
    void reset();  // full reset, as RIS
    void exit();   // the shell behind it has gone
    void clear_screen(ClearMode mode);
    void scroll_display(int delta);  // positive: back into history
    void scroll_to(int offset);
    void scroll_to_bottom() { scroll_to(0); }
    void set_sync(bool on);

    // ---- row damage ----
    // The rows of the view whose paint changed since the last call: cells,
    // the cursor, the selection, the scroll position. The record is cleared.
    Damage take_damage();

    // ---- selection and text ----
    std::optional<Selection> selection;
    std::optional<SelectionRange> selection_range() const;
    std::string selection_to_string() const;
    // Text of the cells between two points (inclusive), as extraction rules say.
    std::string bounds_to_string(Point start, Point end, bool block = false) const;
    // All text, oldest history line to the bottom screen line.
    std::string full_text() const;
    bool is_word_separator(char32_t c) const;

    // ---- Performer ----
    void print_ascii(const char* s, size_t n) override;
    void print(char32_t c) override;
    void print_run(const char32_t* s, size_t n) override;
    void execute(uint8_t byte) override;
    void esc_dispatch(std::string_view intermediates, uint8_t final) override;
    void csi_dispatch(const Params& params, std::string_view intermediates, uint8_t final) override;
    void osc_dispatch(std::string_view data, bool bel) override;

private:
    struct Charsets {
        bool dec[4] = {false, false, false, false};  // G0-G3: DEC special graphics
        uint8_t active = 0;
    };
    struct PenExtra {
        bool has_ul = false;
        Color ul;
        uint32_t link = 0;
        bool any() const { return has_ul || link != 0; }
    };
    struct CursorState {
        Point pos;
        Cell pen;
        PenExtra extra;
        bool wrap_pending = false;
        Charsets charsets;
        bool origin = false;
    };

    void emit(Event ev);
    void reply(std::string text);
    Cell blank() const;
    void write_cells(const Cell* src, int n);
    void put_char(char32_t c, int width);
    // The column of the cluster written last, which a zero-width character
    // joins (-1 when none), and its last character.
    int cluster_column();
    char32_t cluster_last_char();
    void attach_zerowidth(char32_t c);
    void widen_emoji();
    // The cursor just past column `end`, waiting to wrap at the row's end.
    void move_past(int end);
    void wrap_line();
    void linefeed();
    void reverse_index();
    void carriage_return() {
        cursor_.pos.col = 0;
        cursor_.wrap_pending = false;
    }
    void goto_pos(int line, int col);
    void goto_line(int line) { goto_pos(line, cursor_.pos.col); }
    void goto_col(int col);
    void move_up(int n, bool cr);
    void move_down(int n, bool cr);
    void scroll_up(int top, int bottom, int n);
    void scroll_down(int top, int bottom, int n);
    void insert_blank(int n);
    void delete_chars(int n);
    void erase_chars(int n);
    void clear_line(int mode);
    void tab(int n);
    void backtab(int n);
    void save_cursor();
    void restore_cursor();
    void set_private_mode(uint16_t mode, bool on);
    void set_ansi_mode(uint16_t mode, bool on);
    int private_mode_state(uint16_t mode) const;
    void swap_alt(bool enter, bool save_restore, bool clear);
    void sgr(const Params& params);
    void set_cursor_style(uint16_t ps);
    void window_op(const Params& params);
    void kitty(const Params& params, char marker);
    void osc_color_query(uint16_t index, std::string_view prefix, bool bel);
    void osc_clipboard(std::string_view selector, std::string_view data, bool bel);
    void osc_hyperlink(std::string_view params, std::string_view uri);
    void selection_on_scroll(int top, int bottom, int n);
    void reset_tabs();
    Row& cur_row() { return grid().row(cursor_.pos.line); }
    // Grid lines whose paint changed, in the view as it is scrolled now.
    void damage_line(int line) { damage_.mark(line + display_offset_); }
    void damage_lines(int first, int last) { damage_.mark(first + display_offset_, last + display_offset_); }

    Config config_;
    std::shared_ptr<EventListener> listener_;
    Grid primary_;
    Grid alt_;
    bool alt_active_ = false;
    uint32_t mode_ = SHOW_CURSOR | LINE_WRAP | ALTERNATE_SCROLL;
    CursorState cursor_;
    CursorState saved_primary_;
    CursorState saved_alt_;
    int top_ = 0, bottom_ = 0;
    std::vector<bool> tabs_;
    int display_offset_ = 0;
    std::optional<CursorStyle> cursor_style_;  // set by the program
    bool blinking_override_ = false;
    char32_t last_char_ = 0;  // for REP
    std::vector<uint8_t> kitty_primary_, kitty_alt_;
    std::vector<Hyperlink> links_;
    std::unordered_map<std::string, uint32_t> link_index_;
    RowDamage damage_;
    // What the last damage report saw, to tell when the cursor or the
    // selection moved.
    struct Painted {
        Point cursor{-1, -1};
        CursorStyle style{};
        std::optional<SelectionRange> selection;
    } painted_;
};

}  // namespace lorv_vt
