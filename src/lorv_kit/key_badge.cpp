/*
 * Turns keystrokes and binding texts into display text through the UI library and draws it as a
 * small badge; the text is formatted before the badge is built, so rendering only styles it.
 */
#include "lorv_kit/key_badge.hpp"

#include "lorv_kit/theme.hpp"

namespace lorv::kit {

std::string format_keystroke(const ui::Keystroke& keystroke) { return keystroke.display(); }

std::optional<std::string> format_binding(std::string_view binding) {
    std::string out = ui::display_sequence(std::string(binding));
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<KeyBadge> KeyBadge::parse(std::string_view binding) {
    auto text = format_binding(binding);
    if (!text) return std::nullopt;
    return from_text(std::move(*text));
}

ui::AnyElement KeyBadge::render(ui::Window&, ui::App& app) {
    const Theme& t = Theme::of(app);
    auto badge = ui::div().flex().flex_none().items_center().text_xs().whitespace_nowrap().text_color(t.color(Slot::MutedForeground));
    // A plain badge also loses the fixed height and padding, so it sits like ordinary text.
    if (!plain_)
        badge.h(ui::px(18)).p_x(ui::px(5)).rounded(ui::px(4)).border(1).border_color(t.color(Slot::Border)).bg(t.color(Slot::MutedBackground));
    return badge.child(ui::text(text_));
}

}  // namespace lorv::kit
