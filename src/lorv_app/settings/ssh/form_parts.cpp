/*
 * Turns texts, flags and callbacks into ready-made elements, keeping no state of its own between
 * calls. Colours come from the app's theme, and the pixel widths of a field row are multiplied by
 * ui_scale so that they grow with the text, which is sized in rems. The prompts work in two
 * layers: ask hands a callback to the platform, and confirm wraps ask and treats one button index
 * as consent.
 */
#include "lorv_app/settings/ssh/form_parts.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/toggles.hpp"

namespace lorv_app::settings::ssh {

using namespace lorv::ui;
using lorv::kit::Slot;

namespace {

// Pixels at an interface font size of 16; ssh_field_row scales all three. With a font size of 20
// the scale is 1.25, so a row turns narrow below 525 px.
constexpr float kNarrowForm = 420;
constexpr float kLabelColumn = 104;
constexpr float kControlColumn = 320;

Hsla color(App& app, Slot slot) { return theme_color(app, slot); }

}  // namespace

std::string tr(lorv_app::i18n::L10nKey id) { return std::string(lorv_app::i18n::t(id)); }
Hsla theme_color(App& app, Slot slot) { return lorv::kit::Theme::of(app).color(slot); }
std::string value_of(const Entity<lorv::kit::TextInput>& input, App& app) {
    // An input that reads as null gives an empty string, so a caller can't tell it from an empty
    // field.
    const auto* t = input.read(app);
    return t ? t->value() : std::string();
}

float ui_scale(App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    // Without a Config the size counts as 16, which gives a scale of 1.
    return (c ? c->ui_font_size : 16.f) / 16.f;
}

AnyElement field_error(std::string t, App& app) {
    return AnyElement(div().flex().flex_row().child(AnyElement(styled_text(std::move(t), rems(0.75f), 400, color(app, Slot::DangerBackground)))));
}

AnyElement field_note(std::string t, App& app) {
    return AnyElement(div().flex().flex_row().child(AnyElement(styled_text(std::move(t), rems(0.75f), 400, color(app, Slot::MutedForeground)))));
}

AnyElement subgroup_header(std::string t, App& app) {
    return AnyElement(div().pt(rems(0.75f)).pb(rems(0.25f)).child(AnyElement(styled_text(std::move(t), rems(0.8125f), 500, color(app, Slot::MutedForeground)))));
}

AnyElement disclosure_header(std::string id, bool expanded, std::string title, std::string summary, Toggle on_toggle, App& app) {
    const Hsla hover = color(app, Slot::ListHoverBackground);
    // The negative side margin equals the side padding, so the text stays in line with the rows
    // around it while the hover background reaches 0.625 rem further out on both sides.
    auto row = div()
                   .id(id)
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(rems(0.5f))
                   .m_x(rems(-0.625f))
                   .p_x(rems(0.625f))
                   .p_y(rems(0.5f))
                   .mt(rems(0.75f))
                   .rounded(rems(0.5f))
                   .cursor_pointer()
                   .hover([hover](Style& s) { s.background = Fill(hover.opacity(1)); })
                   .on_mouse_down(MouseButton::Left, [f = std::move(on_toggle)](const MouseDownEvent&, Window& w, App& a) { f(w, a); });
    row.child(AnyElement(styled_text(expanded ? "▾" : "▸", rems(0.875f), 400, color(app, Slot::MutedForeground))));
    row.child(AnyElement(styled_text(std::move(title), rems(0.875f), 500, color(app, Slot::Foreground))));
    // The zero minimum width lets this item shrink below the width of its text, so a long summary
    // is cut short instead of widening the row.
    row.child(AnyElement(div().min_w(px(0)).truncate().child(AnyElement(styled_text(std::move(summary), rems(0.75f), 400, color(app, Slot::MutedForeground))))));
    return AnyElement(std::move(row));
}

AnyElement ssh_field_row(PageScope& scope, std::string label, AnyElement control, std::vector<AnyElement> notes) {
    App& app = scope.app;
    const float s = ui_scale(app);
    const bool narrow = scope.state.content_width < kNarrowForm * s;
    // The id copies the label here, before the next line moves it away; two rows with the same
    // label would get the same id.
    auto row = div().id("ssh-field-" + label).flex().p_y(rems(0.375f));
    auto name = div().flex_none().child(AnyElement(styled_text(std::move(label), rems(0.875f), 500, color(app, Slot::Foreground))));
    auto column = div().flex().flex_col().gap(rems(0.25f)).w(px(kControlColumn * s)).max_w(relative(1)).min_w(px(0));
    column.child(std::move(control));
    for (auto& n : notes) column.child(std::move(n));
    if (narrow) {
        row.flex_col().gap(rems(0.25f));
    } else {
        row.flex_row().items_start().gap(rems(0.75f));
        // The row aligns its items at the top, so the padding lowers the label towards the text
        // inside the control.
        name.w(px(kLabelColumn * s)).pt(px(6));
    }
    row.child(AnyElement(std::move(name)));
    row.child(AnyElement(std::move(column)));
    return AnyElement(std::move(row));
}

AnyElement boxed(const Entity<lorv::kit::TextInput>& input, float width, std::vector<AnyElement> notes) {
    // The width is used as given, without ui_scale; notes take the order of the vector.
    auto box = div().flex().flex_col().gap(rems(0.25f)).w(px(width)).max_w(relative(1)).min_w(px(0)).child(input);
    for (auto& n : notes) box.child(std::move(n));
    return AnyElement(std::move(box));
}

AnyElement switch_control(std::string id, bool on, std::function<void(bool, Window&, App&)> f, App&) {
    return AnyElement(lorv::kit::Toggle::switch_(ElementId(std::move(id))).checked(on).on_change(std::move(f)));
}

void ask(Window& window, App& app, std::string message, std::string detail, std::vector<std::string> buttons,
         std::function<void(std::optional<std::size_t>, App&)> then) {
    Prompt prompt;
    prompt.level = PromptLevel::Warning;
    prompt.message = std::move(message);
    prompt.detail = std::move(detail);
    prompt.buttons = std::move(buttons);
    // The answer arrives after this function has returned, so the callback owns `then` and keeps a
    // pointer to the App, which has to outlive the prompt.
    App* a = &app;
    app.platform().prompt(&window.platform_window(), prompt, [a, then = std::move(then)](std::optional<std::size_t> answer) {
        then(answer, *a);
    });
}

void confirm(Window& window, App& app, std::string message, std::string detail, std::string proceed, std::function<void(App&)> then) {
    ask(window, app, std::move(message), std::move(detail), {std::string(i18n::t(i18n::msg::Cancel)), std::move(proceed)},
        [then = std::move(then)](std::optional<std::size_t> answer, App& a) {
            // Index 1 is `proceed` in the button list above, so the two must change together. An
            // empty answer never equals 1, so dismissing the prompt ends like Cancel.
            if (answer == 1) then(a);
        });
}

}  // namespace lorv_app::settings::ssh
