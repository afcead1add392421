// Operating system commands: titles, palette and colour queries, the
// clipboard and hyperlinks.

#include <string>

#include "lorv_vt/terminal.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_vt {

namespace {

constexpr size_t kMaxLinks = 65536;

// Widens an 8-bit channel to 16 bits by repeating its two digits: 0x1f gives 1f1f and 0xff gives
// ffff, so full intensity stays full.
std::string hex4(uint8_t v) {
    static constexpr char h[] = "0123456789abcdef";
    std::string s;
    s += h[v >> 4];
    s += h[v & 15];
    return s + s;
}

std::string osc_terminator(bool bel) { return bel ? "\x07" : "\x1b\\"; }

}  // namespace

void Terminal::osc_dispatch(std::string_view data, bool bel) {
    size_t semi = data.find(';');
    std::string_view num = data.substr(0, semi);
    std::string_view rest = semi == std::string_view::npos ? std::string_view{} : data.substr(semi + 1);
    if (num == "0" || num == "2") {
        if (semi == std::string_view::npos) return;
        emit(event::Title{sanitize_utf8(rest)});
    } else if (num == "4") {
        // Takes index and spec in pairs, so 4;1;?;7;? asks for two colours. Both parts are
        // consumed before the checks, which lets `continue` skip one bad pair and go on with the
        // next.
        while (!rest.empty()) {
            size_t a = rest.find(';');
            if (a == std::string_view::npos) return;
            std::string_view idx = rest.substr(0, a);
            rest.remove_prefix(a + 1);
            size_t b = rest.find(';');
            std::string_view spec = rest.substr(0, b);
            rest = b == std::string_view::npos ? std::string_view{} : rest.substr(b + 1);
            int index = 0;
            // Three digits at most keep `index` from overflowing before the 255 check.
            if (idx.empty() || idx.size() > 3) continue;
            bool ok = true;
            for (char c : idx) ok = ok && c >= '0' && c <= '9', index = index * 10 + (c - '0');
            if (!ok || index > 255) continue;
            if (spec == "?") osc_color_query(uint16_t(index), "4;" + std::to_string(index), bel);
        }
    } else if (num == "8") {
        // Split at the first semicolon only, so the address may contain more.
        size_t a = rest.find(';');
        if (a == std::string_view::npos) return;
        osc_hyperlink(rest.substr(0, a), rest.substr(a + 1));
    } else if (num == "10" || num == "11" || num == "12") {
        // The second digit picks the index: 10, 11 and 12 become 256, 257 and 258.
        if (rest == "?") osc_color_query(uint16_t(256 + (num[1] - '0')), num, bel);
    } else if (num == "52") {
        size_t a = rest.find(';');
        if (a == std::string_view::npos) return;
        osc_clipboard(rest.substr(0, a), rest.substr(a + 1), bel);
    }
}

void Terminal::osc_color_query(uint16_t index, std::string_view prefix, bool bel) {
    // The callback may run after the parsed data is gone, so it captures copies instead of the
    // view.
    std::string pre(prefix);
    std::string term = osc_terminator(bel);
    emit(event::ColorRequest{index, [pre, term](Rgb c) {
                                 return "\x1b]" + pre + ";rgb:" + hex4(c.r) + "/" + hex4(c.g) + "/" + hex4(c.b) + term;
                             }});
}

void Terminal::osc_clipboard(std::string_view selector, std::string_view data, bool bel) {
    ClipboardKind kind = ClipboardKind::Clipboard;
    // An empty or unknown selector means the clipboard, and a c wins over s or p, so "pc" is the
    // clipboard and "p" the selection.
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
    // Bad base64 or text that is not UTF-8 is dropped without an event.
    if (!decoded || !is_valid_utf8(*decoded)) return;
    emit(event::ClipboardStore{kind, std::move(*decoded)});
}

void Terminal::osc_hyperlink(std::string_view params, std::string_view uri) {
    // An empty address ends the link: 0 stands for none, so link numbers start at 1 and link n is
    // links_[n - 1].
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
    // The separator keeps id "a" with "bc" apart from "ab" with "c". The key holds the address as
    // received, while links_ gets the sanitized text.
    std::string key = id + '\x1f' + std::string(uri);
    auto it = link_index_.find(key);
    if (it != link_index_.end()) {
        cursor_.extra.link = it->second;
        return;
    }
    // Once the table is full, known links still resolve above; new ones leave the cursor without a
    // link.
    if (links_.size() >= kMaxLinks) {
        cursor_.extra.link = 0;
        return;
    }
    links_.push_back(Hyperlink{std::move(id), sanitize_utf8(uri)});
    uint32_t n = uint32_t(links_.size());
    link_index_.emplace(std::move(key), n);
    cursor_.extra.link = n;
}

}  // namespace lorv_vt
