/*
 * Turns `HomeInputs` into one element tree, built anew on each call; nothing is kept here between
 * calls. `home_page` stacks the art, the state's failure notice if there is one, the remote strip
 * if one comes back, and the action rows, then wraps the whole in a fade-in. The blink comes in as
 * a flag, so whoever owns the timer must ask for a new frame. The label helpers `reopen_label` and
 * `clamp_label` depend only on their arguments.
 */
#include "lorv_app/window/view/home_page.hpp"

#include <filesystem>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::window::view {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace i18n = lorv_app::i18n;
namespace btext = lorv_core::base::text;
namespace actions = lorv_app::actions;

namespace msg = lorv_app::i18n::msg;

// The product name in block elements, one character a cell: full,
// upper-half and lower-half blocks; the cursor follows the last row.
constexpr std::u32string_view kArt[] = {
    U"█                     ",
    U"█    ▄▀▀▄  █▄▀▀  █   █",
    U"█    █  █  █     ▀▄ ▄▀",
    U"▀▀▀   ▀▀   ▀       ▀  ",
};
// A cell is twice as high as it is wide, so a half block is a 10 by 10 square. The last row's 22
// characters take 220 px, and its two trailing spaces keep the cursor clear of the last letter.
constexpr float kCellWidth = 10;
constexpr float kCellHeight = 20;

// One cell of the art, drawn as boxes so that no font's metrics can break
// the picture.
AnyElement art_cell(char32_t c, Hsla colour) {
    // The cell is the positioned parent its absolute block is placed in, and it must not shrink or
    // the columns of the four rows would drift apart.
    auto cell = div().position_relative().flex_none().w(px(kCellWidth)).h(px(kCellHeight));
    auto block = [&](float top, float height) {
        return AnyElement(div().position_absolute().left(px(0)).top(px(top)).w(px(kCellWidth)).h(px(height)).bg(colour));
    };
    // A lower half starts at 10 and is 10 high, so it fills 10 to 20. A character that is none of
    // the three, such as a space, draws no block but still takes up its cell.
    if (c == U'█')
        cell.child(block(0, kCellHeight));
    else if (c == U'▀')
        cell.child(block(0, kCellHeight / 2));
    else if (c == U'▄')
        cell.child(block(kCellHeight / 2, kCellHeight / 2));
    return AnyElement(std::move(cell));
}

// Follows the first child of each split down to a leaf and returns what that leaf holds; the other
// panes are not tried. A pane that is no leaf must be a split with a first child, as neither is
// checked.
std::optional<std::string> first_leaf_cwd(const lorv_app::window::model::SessionPane& pane) {
    if (const auto* leaf = pane.as_leaf()) return leaf->cwd;
    return first_leaf_cwd(*pane.as_split()->first);
}

struct HomeRow {
    std::string label;
    // Both the key for the chord lookup and the mark by which the reopen row is recognised. It is
    // a view, so the name must outlive the row.
    std::string_view action;
    bool bright = false;
};

}  // namespace

// The head is a prefix of the label, so equal byte sizes mean that nothing was cut. Comparing
// bytes is enough here, though the limit counts characters.
std::string clamp_label(std::string_view label) {
    const std::string_view head = btext::first_chars(label, kHomeLabelChars);
    if (head.size() == label.size()) return std::string(label);
    return std::string(head) + "…";
}

std::optional<std::string> reopen_label(const std::vector<lorv_app::window::model::SessionTab>& closed) {
    if (closed.empty()) return std::nullopt;
    // The list grows at its end: the last entry is the tab closed most recently.
    const auto& newest = closed.back();
    if (newest.name) {
        const auto trimmed = btext::trim(*newest.name);
        // A name of blanks only counts as no name and falls through to the directory.
        if (!trimmed.empty()) return clamp_label(trimmed);
    }
    const auto cwd = first_leaf_cwd(newest.root);
    if (!cwd) return std::nullopt;
    std::filesystem::path p(*cwd);
    auto name = p.filename().string();
    // A path with a trailing slash has an empty last component: "/srv/app/" gives "" first, then
    // "app" through its parent. For "/" both are empty, so there is no label.
    if (name.empty()) name = p.parent_path().filename().string();
    if (name.empty()) return std::nullopt;
    return clamp_label(name);
}

// `in.state` must not be null. `in.new_tab` may be empty, and the page then takes neither Enter
// nor clicks.
AnyElement home_page(const HomeInputs& in, Window& window, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla muted = t.color(Slot::MutedForeground);
    const Hsla fg = t.color(Slot::Foreground);

    auto art = div().id("home-art").flex().flex_col();
    for (std::size_t i = 0; i < std::size(kArt); ++i) {
        auto row = div().flex().flex_row();
        for (char32_t c : kArt[i]) row.child(art_cell(c, muted));
        // The cursor is hidden by opacity rather than left out, so the row keeps its width and the
        // centred art does not shift at each blink.
        if (i + 1 == std::size(kArt))
            row.child(AnyElement(div()
                                     .id("home-cursor")
                                     .flex_none()
                                     .w(px(kCellWidth / 2))
                                     .h(px(kCellHeight))
                                     .bg(t.color(Slot::Caret))
                                     .opacity(in.cursor_visible ? 1.f : 0.f)));
        art.child(AnyElement(std::move(row)));
    }

    auto page = div()
                    .id("home-page")
                    .track_focus(in.focus)
                    .size_full()
                    .flex()
                    .flex_col()
                    .items_center()
                    .justify_center()
                    .gap(px(48));
    page.child(AnyElement(std::move(art)));
    if (in.state->notice)
        page.child(AnyElement(div().max_w(px(420)).text_center().text_size(rems(0.875f)).text_color(t.color(Slot::DangerBackground)).child(AnyElement(text(*in.state->notice)))));

    if (auto strip = lorv_app::servers::remote_strip(app, in.state->window_id(), in.state->workspace_id, "home-remote-status-action"))
        page.child(std::move(*strip));
    if (in.new_tab) {
        // The handlers hold their own copy of the callback because they run after `in` is gone:
        // the caller builds it as a local.
        page.on_key_down([open = in.new_tab](const KeyDownEvent& e, Window&, App& a) {
            // Enter with a modifier is left alone, so a chord on that key can still be handled
            // elsewhere.
            if (e.keystroke.key != "enter" || e.keystroke.modifiers.any()) return;
            a.stop_propagation();
            open(a);
        });
        page.on_mouse_down(MouseButton::Left, [open = in.new_tab](const MouseDownEvent&, Window&, App& a) { open(a); });
    }

    const auto reopen = reopen_label(in.state->closed_tabs);
    const HomeRow rows[] = {
        {std::string(i18n::t(msg::NewTab)), actions::NewTab::action_name},
        {reopen ? i18n::t_fmt(msg::ReopenNamed, {{"name", *reopen}}) : std::string(i18n::t(msg::ReopenClosedTab)),
         actions::ReopenClosedTab::action_name, reopen.has_value()},
        {std::string(i18n::t(msg::TogglePalette)), actions::TogglePalette::action_name},
        {std::string(i18n::t(msg::OpenSettings)), actions::OpenSettings::action_name},
    };
    auto column = div().flex().flex_col().w(px(300)).gap(rems(0.5f)).text_size(rems(0.875f)).text_color(muted);
    for (const auto& row : rows) {
        // Tests the list, not `reopen`: a closed tab without a usable label still gets its row,
        // with the general wording and in the muted colour.
        if (row.action == actions::ReopenClosedTab::action_name && in.state->closed_tabs.empty()) continue;
        auto line = div().flex().flex_row().items_center().justify_between();
        if (row.bright) line.text_color(fg);
        line.child(AnyElement(text(row.label)));
        if (auto chord = window.keystroke_text_for(row.action))
            line.child(AnyElement(div().font_family(in.terminal_font).child(AnyElement(text(*chord)))));
        column.child(AnyElement(std::move(line)));
    }
    page.child(AnyElement(std::move(column)));
    return AnyElement(with_animation<Div>(std::move(page), ElementId("home-fade-in"),
                                          Animation{std::chrono::milliseconds(140), ease_out_quint},
                                          [](Div&& d, float p) { return std::move(d).opacity(p); }));
}

}  // namespace lorv_app::window::view
