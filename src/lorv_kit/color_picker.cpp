/*
 * Draws a trigger showing the current colour and, when a change handler is set, wraps it in a
 * popover with one slider per HSL channel. The picker stores no edits: each slider builds a full
 * colour from the value it was rendered with and hands it to the handler. The caller has to pass
 * that colour back through `value` for the trigger and the sliders to follow.
 */
#include "lorv_kit/color_picker.hpp"

#include <fmt/format.h>

#include "lorv_kit/popover.hpp"
#include "lorv_kit/slider.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv::kit {

namespace {

constexpr float kSwatch = 16;
constexpr float kPanelWidth = 220;
// Wide enough for "#WWWWWW" beside the swatch, so pickers line up.
constexpr float kTriggerWidth = 104;

// One slider of the panel: its letter and the channel it moves.
struct Channel {
    const char* letter;
    // A pointer to member, so one loop can read and write whichever channel the entry names.
    float ui::Hsla::*field;
    float max;  // shown range: hue in degrees, the others in percent
};

// Channels are stored from 0 to 1; `max` only scales the printed number and chooses the slider's
// step. The order here is the order of the rows and also gives each slider its index.
constexpr Channel kChannels[] = {{"H", &ui::Hsla::h, 360}, {"S", &ui::Hsla::s, 100}, {"L", &ui::Hsla::l, 100}};

}  // namespace

std::string hex_text(const ui::Hsla& color) {
    // Alpha is set to 1 before the conversion, so a translucent colour gives the same text as its
    // opaque form. Channels of 255, 128 and 0 print as "#FF8000".
    const ui::Rgba c = color.with_alpha(1).to_rgba();
    return fmt::format("#{:02X}{:02X}{:02X}", c.r, c.g, c.b);
}

ui::AnyElement ColorPicker::render(ui::Window&, ui::App& app) {
    const Theme& t = Theme::of(app);
    auto swatch = ui::div().size(ui::px(kSwatch)).flex_none().rounded(ui::px(4)).border(1).border_color(t.color(Slot::Border));
    if (value_) swatch.bg(value_->with_alpha(1));
    auto trigger = ui::div()
                       .id("color-picker-trigger")
                       .flex()
                       .items_center()
                       .gap(ui::px(8))
                       .h(ui::px(26))
                       .w(ui::px(kTriggerWidth))
                       .p_x(ui::px(8))
                       .rounded(ui::px(t.radius))
                       .border(1)
                       .border_color(t.color(Slot::InputBorder))
                       .bg(t.color(Slot::Background))
                       .cursor_pointer()
                       .text_size(ui::rems(0.8125f))
                       .text_color(t.color(Slot::Foreground))
                       .child(std::move(swatch))
                       .child(ui::text(value_ ? hex_text(*value_) : std::string("—")));
    // Without a handler the trigger is returned bare, with no popover, so the picker only displays
    // its colour.
    if (!on_change_) return trigger;
    // With no colour set the sliders start from mid grey. Moving lightness to 0.8 then reports hue
    // 0, saturation 0, lightness 0.8.
    const ui::Hsla start = value_.value_or(ui::Hsla{0, 0, 0.5f, 1});
    auto report = on_change_;
    const ui::ElementId id = id_;
    // The callback holds copies of the colour, the handler and the id and does not capture `this`,
    // so it does not depend on the picker object still existing when the popover builds its
    // content.
    auto content = [start, report, id](PopoverHandle, ui::Window&, ui::App& a) -> ui::AnyElement {
        const Theme& th = Theme::of(a);
        auto col = ui::div().flex().flex_col().gap(ui::px(8)).p(ui::px(10)).w(ui::px(kPanelWidth));
        col.child(ui::div()
                      .flex()
                      .items_center()
                      .gap(ui::px(8))
                      .child(ui::div().h(ui::px(22)).flex_1().rounded(ui::px(4)).border(1).border_color(th.color(Slot::Border)).bg(start.with_alpha(1)))
                      .child(ui::div().text_size(ui::rems(0.8125f)).child(ui::text(hex_text(start)))));
        // The index goes into each slider's id; without it the three would share one id.
        std::size_t k = 0;
        for (const Channel& ch : kChannels) {
            const float v = start.*(ch.field);
            auto row = ui::div().flex().items_center().gap(ui::px(8));
            row.child(ui::div().w(ui::px(12)).flex_none().text_size(ui::rems(0.75f)).text_color(th.color(Slot::MutedForeground)).child(ui::text(ch.letter)));
            // The step equals one unit of the number shown in the row: 1/360 for hue, which is one
            // degree, and 0.01 for the others, which is one percent.
            row.child(ui::div().flex_1().min_w(ui::px(0)).child(
                Slider(ui::ElementId(id.name + "-channel", k))
                    .scale({0, 1, false, ch.max == 360 ? 1.f / 360 : 0.01f})
                    .value(v)
                    .on_change([report, start, field = ch.field](float low, float, ui::Window& w, ui::App& app2) {
                        // Each report starts again from the rendered colour and changes one
                        // channel. From hue 0.5, saturation 0.4, lightness 0.6, moving saturation
                        // to 0.9 reports 0.5, 0.9, 0.6 with alpha 1, whatever alpha came in.
                        ui::Hsla next = start;
                        next.*field = low;
                        next.a = 1;
                        if (report) report(next, w, app2);
                    })));
            // The readout has a fixed width so the sliders keep their length as digits change. A
            // hue of 0.5 reads 180, a saturation of 0.25 reads 25.
            row.child(ui::div()
                          .w(ui::px(30))
                          .flex_none()
                          .text_size(ui::rems(0.75f))
                          .text_color(th.color(Slot::MutedForeground))
                          .child(ui::text(fmt::format("{:.0f}", v * ch.max))));
            col.child(std::move(row));
            ++k;
        }
        return col;
    };
    return Popover(id_).trigger(std::move(trigger)).content(std::move(content));
}

}  // namespace lorv::kit
