#pragma once
// The kit's theme: a global of the application with a light or dark mode,
// the 140 colour slots (each a colour and, beside it, a fill token: the
// solid fill that surfaces of that slot paint with), the interface font,
// the corner radius, a shadow switch, whether selected list rows take
// `list.active.background`, and how scroll bars show.
//
// Which side of a slot a component reads: boxes of buttons, switches and
// sliders paint with the fill token, everything else (text, lines, list
// rows, panels) with the colour. Stock configurations set both sides alike.

#include "lorv_kit/theme_slots.hpp"
#include "lorv_ui/lorv_ui.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lorv::kit {

enum class Slot : std::uint16_t {
#define LORV_KIT_SLOT_ENUM(id, name) id,
    LORV_KIT_THEME_SLOTS(LORV_KIT_SLOT_ENUM)
#undef LORV_KIT_SLOT_ENUM
};

inline constexpr std::size_t kSlotCount = 140;
// The slots an application's theme writes come first.
inline constexpr std::size_t kAppliedSlotCount = 85;

// The dotted name of a slot ("accent.background").
std::string_view slot_name(Slot slot);
// The slot of a dotted name; nothing for an unknown name.
std::optional<Slot> slot_by_name(std::string_view name);

enum class ThemeMode : std::uint8_t { Light,
                                      Dark };

// The slots of one status colour: its surface, hover and active shades and
// the text on it, for surfaces and for buttons.
struct StatusSlots {
    Slot background, hover, active, foreground;
    Slot button_background, button_hover, button_active, button_foreground;
};
enum class Status : std::uint8_t { Danger,
                                   Success,
                                   Warning,
                                   Info };
// Danger, success, warning, info.
const std::array<StatusSlots, 4>& status_slots();

// How scroll bars show: while scrolling (the choice when the desktop hides
// scroll bars by itself), while the pointer is over the area, or always.
enum class ScrollbarMode : std::uint8_t { Scrolling,
                                          Hover,
                                          Always };

struct SlotValue {
    ui::Hsla color;
    // The fill token: its colour; `Fill(fill)` is the solid fill.
    ui::Hsla fill;
    bool operator==(const SlotValue&) const = default;
};

class Theme {
public:
    // The stock configuration of a mode.
    static Theme stock(ThemeMode mode);
    // The application's theme, or the stock dark theme when the kit has not
    // been set up.
    static const Theme& of(ui::App& app);

    ThemeMode mode = ThemeMode::Dark;
    std::string font_family = "DejaVu Sans";
    std::string mono_font_family = "Hack";
    // The base text size in pixels (1 rem of the kit's windows).
    float font_size = 14;
    float radius = 6;
    bool shadow = true;
    // Selected rows of lists paint `list.active.background`; off, they
    // only show their border.
    bool list_active_highlight = true;
    ScrollbarMode scrollbar = ScrollbarMode::Scrolling;

    bool is_dark() const { return mode == ThemeMode::Dark; }
    // Resets every slot to the stock value of `m` and takes that mode.
    void apply_stock(ThemeMode m);

    ui::Hsla color(Slot s) const { return slots_[index(s)].color; }
    ui::Hsla fill(Slot s) const { return slots_[index(s)].fill; }
    const SlotValue& slot(Slot s) const { return slots_[index(s)]; }
    void set_color(Slot s, ui::Hsla c) { slots_[index(s)].color = c; }
    void set_fill(Slot s, ui::Hsla c) { slots_[index(s)].fill = c; }
    void set(Slot s, ui::Hsla c) { slots_[index(s)] = {c, c}; }

    // Shadows of raised surfaces (popovers, menus, toasts), empty when the
    // shadow switch is off.
    std::vector<ui::BoxShadow> shadow_md() const;
    std::vector<ui::BoxShadow> shadow_lg() const;
    std::vector<ui::BoxShadow> shadow_xl() const;

    bool operator==(const Theme&) const = default;

private:
    static std::size_t index(Slot s) { return static_cast<std::size_t>(s); }
    std::array<SlotValue, kSlotCount> slots_{};
};

// Component sizes shared by buttons, inputs and selects.
enum class ComponentSize : std::uint8_t { XSmall,
                                          Small,
                                          Medium,
                                          Large };

// Height in pixels of a control of that size.
float control_height(ComponentSize size);
// Text size of a control of that size.
ui::Length control_text_size(ComponentSize size);

}  // namespace lorv::kit
