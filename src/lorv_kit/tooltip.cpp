/*
 * Makes tooltip builders: functions that hold their text or content by value and build a new
 * element on each call. They all end in `tooltip_frame`, which adds the popover look, the optional
 * width limit and, while accessibility is active, the name. `tooltip_for_action` looks its keys up
 * first and goes through `tooltip_with_keys`.
 */
#include "lorv_kit/tooltip.hpp"

#include "lorv_kit/key_badge.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv::kit {

ui::AnyElement tooltip_frame(ui::AnyElement content, ui::App& app, std::optional<float> max_width, std::string name) {
    const Theme& t = Theme::of(app);
    auto frame = ui::div();
    if (max_width) frame.max_w(ui::px(*max_width));
    if (app.accessibility_active()) frame.accessible(ui::Accessible(ui::AccessRole::Tooltip, std::move(name)));
    return std::move(frame)
        .flex_col()
        .p_x(ui::px(8))
        .p_y(ui::px(5))
        .gap(ui::px(2))
        .rounded(ui::px(t.radius))
        .border(1)
        .border_color(t.color(Slot::Border))
        .bg(t.color(Slot::PopoverBackground))
        .text_color(t.color(Slot::PopoverForeground))
        .text_size(ui::rems(0.8125f))
        .font_family(t.font_family)
        .shadow(t.shadow_md())
        .child(std::move(content));
}

ui::TooltipBuilder tooltip(std::string text) {
    return [text = std::move(text)](ui::Window&, ui::App& app) {
        auto lines = ui::div().flex_col().gap(ui::px(2));
        std::size_t start = 0;
        // `<=` allows one more pass at the very end, so an empty text still gives one line and a
        // trailing line feed gives a last empty one. For "a", a line feed and "b" (size 3) the
        // lines start at 0 and 2, and the next start, 4, ends the loop.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.child(ui::text(text.substr(start, end - start)));
            start = end + 1;
        }
        return tooltip_frame(std::move(lines), app, 360.f, text);
    };
}

ui::TooltipBuilder tooltip_with_keys(std::string label, std::optional<std::string> keys) {
    return [label = std::move(label), keys = std::move(keys)](ui::Window&, ui::App& app) {
        auto row = ui::div().flex().items_center().gap(ui::px(8)).whitespace_nowrap().child(ui::text(label));
        if (keys) row.child(KeyBadge::from_text(*keys));
        return tooltip_frame(std::move(row), app, 360.f, keys ? label + " " + *keys : label);
    };
}

ui::TooltipBuilder tooltip_for_action(std::string label, std::string_view action_name, const ui::Window& window) {
    return tooltip_with_keys(std::move(label), window.keystroke_text_for(action_name));
}

ui::TooltipBuilder tooltip_card(std::function<ui::AnyElement(ui::Window&, ui::App&)> content) {
    // No width limit is passed, and the name stays empty, since arbitrary content offers no text
    // to take it from.
    return [content = std::move(content)](ui::Window& w, ui::App& app) { return tooltip_frame(content(w, app), app, std::nullopt); };
}

}  // namespace lorv::kit
