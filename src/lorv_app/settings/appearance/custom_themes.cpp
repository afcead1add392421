/*
 * Draws the block under the theme cards in one of two forms, depending on whether the window's
 * appearance state holds a theme editor. With an editor it shows colour rows, the background image
 * controls, an opacity slider when there is one, and the ANSI colours; without one it offers to
 * duplicate the theme. Drawing first reconciles the editor with the theme in force, then reads it.
 * The controls capture the window's id and hand changes to the theme editor's functions, so
 * nothing is edited here directly.
 */
#include "lorv_app/settings/appearance/custom_themes.hpp"

#include <cmath>

#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/blocks.hpp"
#include "lorv_app/settings/appearance/msg_ids.hpp"
#include "lorv_app/settings/appearance/state.hpp"
#include "lorv_app/settings/appearance/theme_editor.hpp"
#include "lorv_app/settings/appearance/values.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/color_picker.hpp"
#include "lorv_kit/slider.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace th = lorv_app::theme;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
using Kind = ThemeEdit::Kind;

namespace {

constexpr float kImageOpacityLabelWidth = 38;

// Maps an edit to the message key of its label. The five single colours return from the switch;
// the ANSI kind falls out of it to the table, where the index picks the name.
i18n::L10nKey label_of(ThemeEdit edit) {
    // The order is the terminal palette's: 0 to 7 normal, 8 to 15 bright, so index 9 reads as
    // bright red. Reordering entries would put wrong names beside the pickers.
    static constexpr i18n::L10nKey kAnsi[16] = {
        msg::AppearanceAnsiBlack,
        msg::AppearanceAnsiRed,
        msg::AppearanceAnsiGreen,
        msg::AppearanceAnsiYellow,
        msg::AppearanceAnsiBlue,
        msg::AppearanceAnsiMagenta,
        msg::AppearanceAnsiCyan,
        msg::AppearanceAnsiWhite,
        msg::AppearanceAnsiBrightBlack,
        msg::AppearanceAnsiBrightRed,
        msg::AppearanceAnsiBrightGreen,
        msg::AppearanceAnsiBrightYellow,
        msg::AppearanceAnsiBrightBlue,
        msg::AppearanceAnsiBrightMagenta,
        msg::AppearanceAnsiBrightCyan,
        msg::AppearanceAnsiBrightWhite,
    };
    switch (edit.kind) {
        case Kind::Background: return msg::AppearanceEditBackground;
        case Kind::Foreground: return msg::AppearanceEditForeground;
        case Kind::Accent: return msg::AppearanceEditAccent;
        case Kind::Cursor: return msg::AppearanceEditCursor;
        case Kind::Selection: return msg::AppearanceEditSelection;
        case Kind::Ansi: break;
    }
    // The remainder keeps the lookup inside the 16 entries; 17 would wrap to 1.
    return kAnsi[edit.index % 16];
}

// Wraps an action that needs the window's id in a small outlined button. The id is captured rather
// than the Window reference, as the click comes after this drawing is over.
AnyElement button(std::string id, std::string label, std::function<void(App&, WindowId)> f, WindowId window) {
    return AnyElement(lorv::kit::Button(std::move(id))
                          .label(std::move(label))
                          .outline()
                          .size(lorv::kit::ComponentSize::Small)
                          .on_click([f = std::move(f), window](const ClickEvent&, Window&, App& a) { f(a, window); }));
}

AnyElement open_folder_button(WindowId window) {
    return button(
        "open-themes-folder", tr(msg::AppearanceOpenThemesFolder), [](App& a, WindowId w) { open_themes_folder(a, w); }, window);
}

// Takes the buttons by value and moves them into the row, so the caller passes its vector with
// std::move.
AnyElement button_row(std::vector<AnyElement> buttons) {
    auto row = div().flex().flex_row().items_center().gap(rems(0.5f)).p_y(rems(0.5f));
    for (auto& b : buttons) row.child(std::move(b));
    return AnyElement(std::move(row));
}

// A colour row: the label beside the picker, or above it on a narrow page.
AnyElement color_row(PageScope& scope, const Picker& picker) {
    const WindowId window = scope.window.id();
    const std::string label = tr(label_of(picker.edit));
    // Gives each picker its own number under the shared name "theme-color". Single colours use
    // their kind's value and ANSI colours start at 5, so ANSI index 3 becomes 8 and the last, 15,
    // becomes 20. The five other kinds must keep values below 5, or two rows would share an id.
    const std::size_t key = picker.edit.kind == Kind::Ansi ? 5 + picker.edit.index : static_cast<std::size_t>(picker.edit.kind);
    auto control = lorv::kit::ColorPicker(ElementId("theme-color", key))
                       .value(picker.color)
                       .on_change([window, edit = picker.edit](Hsla c, Window&, App& a) { change_color(a, window, edit, c); });
    return settings_row(scope, label, std::string(), AnyElement(std::move(control)));
}

// Draws from two sources: the colours and the slider position come from the editor, while the
// image and the opacity text come from the theme in force. The caller must have reconciled the two
// beforehand.
AnyElement editor_view(PageScope& scope, const ThemeEditor& editor) {
    App& app = scope.app;
    const auto& tk = lorv::kit::Theme::of(app);
    const WindowId window = scope.window.id();
    const th::Theme theme = th::by_id(app, th::effective_preset_id(app));
    auto block = div().flex().flex_col();
    block.child(section_intro(scope, tr(msg::AppearanceEditTheme), tr(msg::AppearanceEditThemeIntro)));
    for (const Picker& p : editor.colors) block.child(color_row(scope, p));

    std::vector<AnyElement> image;
    image.push_back(button(
        "pick-theme-image", tr(theme.background_image ? msg::AppearanceChangeImage : msg::AppearanceChooseImage),
        [](App& a, WindowId w) { pick_theme_image(a, w); }, window));
    // A theme without an image gets just the choose button; with one, the file name and a remove
    // button follow.
    if (theme.background_image) {
        const auto& path = theme.background_image->path;
        // Shows the bare file name; a path that ends in a separator has none and is shown whole,
        // so the label is not left blank.
        const std::string shown = path.has_filename() ? path.filename().string() : path.string();
        image.push_back(AnyElement(div().max_w(px(160)).truncate().text_size(rems(0.75f)).text_color(tk.color(Slot::MutedForeground)).child(AnyElement(text(shown)))));
        image.push_back(button(
            "remove-theme-image", tr(msg::AppearanceRemoveImage), [](App& a, WindowId w) { remove_theme_image(a, w); }, window));
    }
    block.child(settings_row(scope, tr(msg::SettingsBackgroundImage), tr(msg::AppearanceBackgroundImageDescription), button_row(std::move(image))));

    // The slider exists when the editor holds an opacity, which is a separate condition from the
    // theme having an image. Hence the fallback to the default opacity for the text.
    if (editor.image_opacity) {
        const float shown = theme.background_image ? theme.background_image->opacity : kDefaultImageOpacity;
        auto control = div().flex().flex_row().items_center().gap(rems(0.75f)).w(px(220));
        control.child(AnyElement(div().flex_1().min_w(px(0)).child(AnyElement(
            lorv::kit::Slider("theme-image-opacity")
                .scale({0, 1, false, 0.01f})
                .value(*editor.image_opacity)
                .value_text(opacity_label(shown))
                .on_change([window](float v, float, Window&, App& a) { change_image_opacity(a, window, v); })))));
        // A fixed width with no shrinking keeps the slider's length steady while the label
        // changes, say between 5% and 100%.
        control.child(AnyElement(div()
                                     .w(px(kImageOpacityLabelWidth))
                                     .flex_none()
                                     .text_right()
                                     .whitespace_nowrap()
                                     .text_size(rems(0.875f))
                                     .child(AnyElement(text(opacity_label(shown))))));
        block.child(settings_row(scope, tr(msg::SettingsImageOpacity), tr(msg::AppearanceImageOpacityDescription), AnyElement(std::move(control))));
    }
    block.child(AnyElement(div().mt(rems(1)).child(section_header(scope, tr(msg::SettingsANSIColors)))));
    // Rows follow the order of the editor's list; the label and id come from the picker's edit,
    // not from its position here.
    for (const Picker& p : editor.ansi) block.child(color_row(scope, p));
    std::vector<AnyElement> last;
    last.push_back(open_folder_button(window));
    block.child(button_row(std::move(last)));
    return AnyElement(std::move(block));
}

}  // namespace

AnyElement render_custom_themes(PageScope& scope) {
    App& app = scope.app;
    const WindowId window = scope.window.id();
    // Another window, the palette or a reload may have put another theme
    // in force since the editor was built.
    reconcile_theme_editor(app, window);
    // Read after the reconciling call, which may change or remove the editor; a pointer to the
    // editor taken earlier could dangle.
    const AppearanceState* st = scope.state.appearance.get();
    auto block = div().flex().flex_col().mt(rems(1));
    // Missing state is treated like a missing editor and leads to the invitation below.
    if (st && st->editor) {
        block.child(editor_view(scope, *st->editor));
        return AnyElement(std::move(block));
    }
    block.child(section_intro(scope, tr(msg::SettingsCustomThemes), tr(msg::AppearanceCustomThemesIntro)));
    std::vector<AnyElement> buttons;
    // The click handler returns nothing, so the result of the duplication is dropped explicitly.
    buttons.push_back(button(
        "duplicate-theme", tr(msg::AppearanceDuplicateToEdit), [](App& a, WindowId w) { (void)duplicate_theme(a, w); }, window));
    buttons.push_back(open_folder_button(window));
    block.child(button_row(std::move(buttons)));
    return AnyElement(std::move(block));
}

}  // namespace lorv_app::settings::appearance
