#include "lorv_kit/theme.hpp"

#include <cmath>

namespace lorv::kit {

namespace {

constexpr std::string_view kSlotNames[] = {
#define LORV_KIT_SLOT_NAME(id, name) name,
    LORV_KIT_THEME_SLOTS(LORV_KIT_SLOT_NAME)
#undef LORV_KIT_SLOT_NAME
};
static_assert(std::size(kSlotNames) == kSlotCount);

// `a` moved the fraction `t` of the way to `b`, in RGB; opaque.
ui::Hsla mix(ui::Hsla a, ui::Hsla b, float t) {
    ui::Rgba x = a.to_rgba(), y = b.to_rgba();
    auto c = [t](std::uint8_t u, std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(u + (static_cast<float>(v) - u) * t));
    };
    return ui::Rgba{c(x.r, y.r), c(x.g, y.g), c(x.b, y.b), 255}.to_hsla();
}

float luminance(ui::Hsla c) {
    ui::Rgba r = c.to_rgba();
    auto lin = [](std::uint8_t v) {
        float s = v / 255.f;
        return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(r.r) + 0.7152f * lin(r.g) + 0.0722f * lin(r.b);
}

float contrast(ui::Hsla a, ui::Hsla b) {
    float x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05f) / (std::min(x, y) + 0.05f);
}

// Whichever of the two reads better on `ink`.
ui::Hsla ink_on(ui::Hsla ink, ui::Hsla one, ui::Hsla other) {
    return contrast(ink, one) >= contrast(ink, other) ? one : other;
}

struct Palette {
    ui::Hsla base, text, accent, red, green, yellow, blue, magenta, cyan;
};

Palette palette(ThemeMode mode) {
    using ui::rgb;
    if (mode == ThemeMode::Dark)
        return {rgb(0x18181b), rgb(0xf4f4f5), rgb(0x3b82f6), rgb(0xf87171), rgb(0x4ade80),
                rgb(0xfacc15), rgb(0x60a5fa), rgb(0xe879f9), rgb(0x22d3ee)};
    return {rgb(0xffffff), rgb(0x18181b), rgb(0x2563eb), rgb(0xdc2626), rgb(0x16a34a),
            rgb(0xca8a04), rgb(0x2563eb), rgb(0xc026d3), rgb(0x0891b2)};
}

}  // namespace

const std::array<StatusSlots, 4>& status_slots() {
    using S = Slot;
    static const std::array<StatusSlots, 4> table = {{
        {S::DangerBackground, S::DangerHoverBackground, S::DangerActiveBackground, S::DangerForeground,
         S::ButtonDangerBackground, S::ButtonDangerHoverBackground, S::ButtonDangerActiveBackground, S::ButtonDangerForeground},
        {S::SuccessBackground, S::SuccessHoverBackground, S::SuccessActiveBackground, S::SuccessForeground,
         S::ButtonSuccessBackground, S::ButtonSuccessHoverBackground, S::ButtonSuccessActiveBackground, S::ButtonSuccessForeground},
        {S::WarningBackground, S::WarningHoverBackground, S::WarningActiveBackground, S::WarningForeground,
         S::ButtonWarningBackground, S::ButtonWarningHoverBackground, S::ButtonWarningActiveBackground, S::ButtonWarningForeground},
        {S::InfoBackground, S::InfoHoverBackground, S::InfoActiveBackground, S::InfoForeground,
         S::ButtonInfoBackground, S::ButtonInfoHoverBackground, S::ButtonInfoActiveBackground, S::ButtonInfoForeground},
    }};
    return table;
}

std::string_view slot_name(Slot slot) {
    auto i = static_cast<std::size_t>(slot);
    return i < kSlotCount ? kSlotNames[i] : std::string_view{};
}

std::optional<Slot> slot_by_name(std::string_view name) {
    for (std::size_t i = 0; i < kSlotCount; ++i)
        if (kSlotNames[i] == name) return static_cast<Slot>(i);
    return std::nullopt;
}

Theme Theme::stock(ThemeMode mode) {
    Theme t;
    t.apply_stock(mode);
    return t;
}

const Theme& Theme::of(ui::App& app) {
    if (const Theme* t = app.try_global<Theme>()) return *t;
    static const Theme fallback = stock(ThemeMode::Dark);
    return fallback;
}

void Theme::apply_stock(ThemeMode m) {
    mode = m;
    const Palette p = palette(m);
    const bool dark = m == ThemeMode::Dark;
    auto tint = [&](float f) { return mix(p.base, p.text, f); };
    const ui::Hsla lighter = luminance(p.base) > luminance(p.text) ? p.base : p.text;
    const ui::Hsla white = ui::rgb(0xffffff);
    using S = Slot;

    set(S::Background, p.base);
    set(S::Foreground, p.text);
    set(S::Border, tint(dark ? 0.16f : 0.12f));
    set(S::Caret, p.text);
    set(S::Ring, p.accent);
    set(S::DragBorder, p.accent);
    set(S::SelectionBackground, p.accent.with_alpha(dark ? 0.4f : 0.25f));
    set(S::AccentBackground, tint(0.1f));
    set(S::AccentForeground, p.text);
    set(S::MutedBackground, tint(0.06f));
    set(S::MutedForeground, tint(dark ? 0.58f : 0.64f));
    set(S::PopoverBackground, dark ? tint(0.05f) : p.base);
    set(S::PopoverForeground, p.text);
    set(S::InputBorder, tint(dark ? 0.22f : 0.18f));
    set(S::ListActiveBackground, tint(0.12f));
    set(S::ListActiveBorder, p.accent);
    set(S::ListHoverBackground, tint(0.07f));

    const ui::Hsla primary = mix(p.text, p.base, 0.1f);
    set(S::PrimaryBackground, primary);
    set(S::PrimaryHoverBackground, mix(p.text, p.base, 0.25f));
    set(S::PrimaryActiveBackground, mix(p.text, p.base, 0.02f));
    set(S::PrimaryForeground, p.base);
    set(S::ButtonPrimaryBackground, primary);
    set(S::ButtonPrimaryHoverBackground, mix(p.text, p.base, 0.25f));
    set(S::ButtonPrimaryActiveBackground, mix(p.text, p.base, 0.02f));
    set(S::ButtonPrimaryForeground, p.base);

    set(S::SecondaryBackground, tint(0.1f));
    set(S::SecondaryForeground, p.text);
    set(S::SecondaryHoverBackground, tint(0.15f));
    set(S::SecondaryActiveBackground, tint(0.2f));
    set(S::ButtonBackground, p.base);
    set(S::ButtonForeground, p.text);
    set(S::ButtonHoverBackground, tint(0.08f));
    set(S::ButtonActiveBackground, tint(0.14f));
    set(S::ButtonSecondaryBackground, tint(0.1f));
    set(S::ButtonSecondaryForeground, p.text);
    set(S::ButtonSecondaryHoverBackground, tint(0.15f));
    set(S::ButtonSecondaryActiveBackground, tint(0.2f));

    set(S::SidebarBackground, tint(0.03f));
    set(S::SidebarForeground, tint(0.85f));
    set(S::SidebarBorder, tint(0.1f));
    set(S::SidebarAccentBackground, tint(0.1f));
    set(S::SidebarAccentForeground, p.text);
    set(S::SidebarPrimaryBackground, p.accent);
    set(S::SidebarPrimaryForeground, white);

    set(S::ScrollbarBackground, ui::transparent_black());
    set(S::ScrollbarThumbBackground, tint(0.28f));
    set(S::ScrollbarThumbHoverBackground, tint(0.42f));
    set(S::SliderBackground, p.accent);
    set(S::SliderThumbBackground, lighter);
    set(S::SwitchBackground, tint(0.22f));
    set(S::SwitchThumbBackground, lighter);

    set(S::Link, p.blue);
    set(S::LinkHover, mix(p.blue, p.text, 0.25f));
    set(S::LinkActive, mix(p.blue, p.base, 0.2f));

    const ui::Hsla status_inks[] = {p.red, p.green, p.yellow, p.cyan};
    for (std::size_t i = 0; i < status_slots().size(); ++i) {
        const StatusSlots& st = status_slots()[i];
        const ui::Hsla ink = status_inks[i];
        ui::Hsla on = ink_on(ink, ui::rgb(0x18181b), white);
        for (S s : {st.background, st.button_background}) set(s, ink);
        for (S s : {st.hover, st.button_hover}) set(s, mix(ink, p.base, 0.15f));
        for (S s : {st.active, st.button_active}) set(s, mix(ink, p.text, 0.15f));
        for (S s : {st.foreground, st.button_foreground}) set(s, on);
    }

    const std::pair<S, ui::Hsla> bases[] = {{S::BaseRed, p.red}, {S::BaseGreen, p.green}, {S::BaseYellow, p.yellow}, {S::BaseBlue, p.blue}, {S::BaseMagenta, p.magenta}, {S::BaseCyan, p.cyan}};
    const S lights[] = {S::BaseRedLight, S::BaseGreenLight, S::BaseYellowLight, S::BaseBlueLight, S::BaseMagentaLight,
                        S::BaseCyanLight};
    for (std::size_t i = 0; i < std::size(bases); ++i) {
        set(bases[i].first, bases[i].second);
        set(lights[i], mix(bases[i].second, p.base, dark ? 0.7f : 0.85f));
    }

    set(S::AccordionBackground, p.base);
    set(S::AccordionHoverBackground, tint(0.06f));
    set(S::GroupBoxBackground, tint(0.03f));
    set(S::GroupBoxForeground, p.text);
    set(S::Chart1, p.blue);
    set(S::Chart2, p.green);
    set(S::Chart3, p.yellow);
    set(S::Chart4, p.magenta);
    set(S::Chart5, p.cyan);
    set(S::ChartBullish, p.green);
    set(S::ChartBearish, p.red);
    set(S::DescriptionListLabelBackground, tint(0.05f));
    set(S::DescriptionListLabelForeground, tint(0.6f));
    set(S::DropTargetBackground, p.accent.with_alpha(0.15f));
    set(S::ListBackground, p.base);
    set(S::ListEvenBackground, tint(0.02f));
    set(S::ListHeadBackground, tint(0.04f));
    set(S::ProgressBarBackground, p.accent);
    set(S::SkeletonBackground, tint(0.1f));
    set(S::TabBackground, p.base);
    set(S::TabActiveBackground, tint(0.1f));
    set(S::TabActiveForeground, p.text);
    set(S::TabBarBackground, tint(0.03f));
    set(S::TabBarSegmentedBackground, tint(0.08f));
    set(S::TabForeground, tint(0.6f));
    set(S::TableBackground, p.base);
    set(S::TableActiveBackground, p.accent.with_alpha(0.15f));
    set(S::TableActiveBorder, p.accent);
    set(S::TableEvenBackground, tint(0.02f));
    set(S::TableHeadBackground, tint(0.04f));
    set(S::TableHeadForeground, tint(0.6f));
    set(S::TableFootBackground, tint(0.04f));
    set(S::TableFootForeground, tint(0.6f));
    set(S::TableHoverBackground, tint(0.06f));
    set(S::TableRowBorder, tint(0.1f));
    set(S::TitleBarBackground, tint(0.03f));
    set(S::TitleBarBorder, tint(0.1f));
    set(S::StatusBarBackground, tint(0.03f));
    set(S::StatusBarBorder, tint(0.1f));
    set(S::TilesBackground, tint(0.04f));
    set(S::Overlay, ui::black().with_alpha(dark ? 0.55f : 0.35f));
    set(S::WindowBorder, tint(0.15f));
}

std::vector<ui::BoxShadow> Theme::shadow_md() const {
    if (!shadow) return {};
    return {ui::BoxShadow{ui::black().with_alpha(is_dark() ? 0.35f : 0.12f), {0, 2}, 8, 0}};
}
std::vector<ui::BoxShadow> Theme::shadow_lg() const {
    if (!shadow) return {};
    return {ui::BoxShadow{ui::black().with_alpha(is_dark() ? 0.45f : 0.16f), {0, 6}, 18, 0}};
}
std::vector<ui::BoxShadow> Theme::shadow_xl() const {
    if (!shadow) return {};
    return {ui::BoxShadow{ui::black().with_alpha(is_dark() ? 0.55f : 0.22f), {0, 12}, 32, 0}};
}

float control_height(ComponentSize size) {
    switch (size) {
        case ComponentSize::XSmall: return 20;
        case ComponentSize::Small: return 26;
        case ComponentSize::Medium: return 32;
        case ComponentSize::Large: return 40;
    }
    return 32;
}

ui::Length control_text_size(ComponentSize size) {
    switch (size) {
        case ComponentSize::XSmall: return ui::rems(0.75f);
        case ComponentSize::Small: return ui::rems(0.875f);
        case ComponentSize::Medium: return ui::rems(0.875f);
        case ComponentSize::Large: return ui::rems(1);
    }
    return ui::rems(0.875f);
}

}  // namespace lorv::kit
