#pragma once
// Key badges: a keystroke (or a sequence) drawn as the kit formats keys,
// "Ctrl+Shift+T", in a small cap beside labels, tooltips and menu items.

#include "lorv_kit/component.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lorv::kit {

// "Ctrl+Shift+T" for ctrl-shift-t.
std::string format_keystroke(const ui::Keystroke& keystroke);
// "Ctrl+K Ctrl+W" for the binding text "ctrl-k ctrl-w" (a stroke that does
// not parse shows as written); nothing for an empty text.
std::optional<std::string> format_binding(std::string_view binding);

class KeyBadge : public Component<KeyBadge> {
public:
    explicit KeyBadge(ui::Keystroke keystroke) : text_(format_keystroke(keystroke)) {}
    // Already formatted text (a sequence, or what a keymap lookup gave).
    static KeyBadge from_text(std::string text) { return KeyBadge(std::move(text), 0); }
    // A binding's text ("ctrl-shift-t"); nothing when it is empty.
    static std::optional<KeyBadge> parse(std::string_view binding);
    // Drawn without its frame (inside menus).
    KeyBadge&& plain(bool p = true) {
        plain_ = p;
        return std::move(*this);
    }
    const std::string& text() const { return text_; }

    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    KeyBadge(std::string text, int) : text_(std::move(text)) {}
    std::string text_;
    bool plain_ = false;
};

}  // namespace lorv::kit
