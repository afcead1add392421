// Copying and pasting in a pane: the selection to the clipboard and to the
// primary selection, pastes (bracketed when the program asked for it) from
// either, and files dropped on the pane pasted as quoted paths.
#include "lorv_app/terminal/view/view.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/shell/shell_quote.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_app::terminal::view {

using lorv::ui::ClipboardItem;

namespace {

// The result may be null; selected_text then copies the selection untrimmed.
const lorv_core::config::Config* clipboard_config(App& app) {
    return app.try_global<lorv_app::config::Config>();
}

}  // namespace

// --- clipboard ---------------------------------------------------------------

namespace {

// The selection as copied: its trailing blanks dropped when the settings
// ask for it.
std::string selected_text(lorv_vt::Terminal& term, const lorv_core::config::Config* c) {
    std::string text = term.selection_to_string();
    if (c && c->clipboard_trim_trailing_spaces) {
        std::string out;
        std::size_t start = 0;
        // Trims line by line and keeps the line breaks: "ab  \ncd\t" becomes "ab\ncd". After a
        // final newline the loop runs once more on an empty line and adds nothing. A selection of
        // blanks alone ends up empty, and the callers then write nothing.
        while (true) {
            auto nl = text.find('\n', start);
            std::string_view line(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
            out += line;
            if (nl == std::string::npos) break;
            out += '\n';
            start = nl + 1;
        }
        text = std::move(out);
    }
    return text;
}

}  // namespace

void TerminalView::copy_selection(Context<TerminalView>& cx) {
    // The lock is a temporary that ends with this statement, so it is no longer held while the
    // clipboard is written. Empty text leaves the clipboard's present contents alone.
    const std::string text = selected_text(*terminal.term->lock(), clipboard_config(cx.app()));
    if (!text.empty()) cx.write_to_clipboard(ClipboardItem{{lorv::ui::ClipboardEntry::of_text(text)}});
}

// Same text and trimming as copy_selection, but for the primary selection; the clipboard is not
// touched.
void TerminalView::share_selection(Context<TerminalView>& cx) {
    const std::string text = selected_text(*terminal.term->lock(), clipboard_config(cx.app()));
    if (!text.empty()) cx.app().write_to_primary_selection(text);
}

bool TerminalView::copy_contextual(Context<TerminalView>& cx) {
    // The temporary lock is gone once the condition is evaluated, which matters because
    // copy_selection locks the terminal again. The result says whether a selection existed, not
    // whether text was written.
    if (!terminal.term->lock()->selection) return false;
    copy_selection(cx);
    return true;
}

void TerminalView::select_all_contextual(Context<TerminalView>& cx) {
    {
        auto term = terminal.term->lock();
        // Lines in the scrollback have negative numbers. With 1000 lines of history and a 24 by 80
        // screen the selection runs from {-1000, 0} to {23, 79}; the left side of the first cell
        // and the right side of the last include both.
        lorv_vt::Selection sel(lorv_vt::SelectionType::Simple, {-term->history_size(), 0}, lorv_vt::Side::Left);
        sel.update({term->screen_lines() - 1, term->columns() - 1}, lorv_vt::Side::Right);
        term->selection = sel;
    }
    // Must stay outside the scope above, as share_selection takes the terminal lock itself.
    share_selection(cx);
    cx.notify();
}

// The common path for pasted text, from either selection or a drop. Text is dropped if typing is
// blocked and cannot wait; otherwise it is converted, then held or written.
void TerminalView::paste(std::string_view text, Context<TerminalView>& cx) {
    if (text.empty() || (typing_gate_closed() && !typing_can_wait())) return;
    jump_to_prompt(cx);
    const bool bracketed = (emulator_mode() & lorv_vt::BRACKETED_PASTE) != 0;
    std::string out;
    out.reserve(text.size() + 12);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A CRLF pair must count as one line break. "a\r\nb" becomes "a\nb" when bracketed and
        // "a\rb" when not.
        const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (bracketed) {
            // Without ESC the text cannot end the bracket early and run as keys.
            if (c == '\x1b') continue;
            if (crlf) continue;  // the LF follows
            out += c;
        } else {
            if (crlf) {
                out += '\r';
                ++i;
            } else {
                // Outside brackets a line feed turns into a carriage return, the byte the Enter
                // key sends.
                out += c == '\n' ? '\r' : c;
            }
        }
    }
    if (bracketed) out = "\x1b[200~" + out + "\x1b[201~";
    // What is held is the finished text, converted and bracketed for the mode in force now, not
    // for the mode when it is released.
    if (typing_gate_closed()) return hold_typed(out, cx);
    release_hold();
    write_user_to_pty(out, cx);
    cx.notify();
}

void TerminalView::paste_from_clipboard(Context<TerminalView>& cx) {
    auto item = cx->read_from_clipboard();
    if (!item) return;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : item->entries)
        if (entry.kind == lorv::ui::ClipboardEntry::Kind::Paths) paths.insert(paths.end(), entry.paths.begin(), entry.paths.end());
    std::string text;
    // Paths win over text when the clipboard offers both. Each is quoted for the pane's shell and
    // joined with spaces, so a name with blanks stays one argument.
    if (!paths.empty()) {
        const auto style = lorv_app::shell::quoting_for(shell_program ? std::optional<std::string_view>(*shell_program) : std::nullopt);
        for (const auto& path : paths) {
            if (!text.empty()) text += ' ';
            text += lorv_app::shell::quote_as(lorv_vt::sanitize_utf8(path.string()), style);
        }
    } else if (auto t = item->text()) {
        text = *t;
    }
    if (!text.empty()) return paste(text, cx);
    // An image: the program reads it itself once it sees Ctrl+V.
    const bool image = std::ranges::any_of(item->entries, [](const auto& e) { return e.kind == lorv::ui::ClipboardEntry::Kind::Image; });
    // Unlike pasted text, this keystroke is not held when typing is blocked; it is simply dropped.
    if (!image || typing_gate_closed() || zmodem_takes_input("\x16")) return;
    send_input("\x16");
    terminal.term->lock()->selection.reset();
    cx.notify();
}

void TerminalView::paste_primary_selection(Context<TerminalView>& cx) {
    if (auto text = cx->read_from_primary_selection()) paste(*text, cx);
}

void TerminalView::on_drop(const std::vector<std::filesystem::path>& paths, Window& window, Context<TerminalView>& cx) {
    // The drop moves the focus to this pane, so typing continues where the paths landed.
    window.focus(focus_handle);
    drag_over = false;
    const auto style = lorv_app::shell::quoting_for(shell_program ? std::optional<std::string_view>(*shell_program) : std::nullopt);
    std::string text;
    for (const auto& path : paths) {
        if (!text.empty()) text += ' ';
        text += lorv_app::shell::quote_as(lorv_vt::sanitize_utf8(path.string()), style);
    }
    // The trailing space separates the paths from whatever is typed next. The redraw below happens
    // even without paths, because drag_over has changed.
    if (!text.empty()) paste(text + " ", cx);
    cx.notify();
}

}  // namespace lorv_app::terminal::view
