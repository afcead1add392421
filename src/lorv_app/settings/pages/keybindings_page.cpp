// The Keybindings page: every bindable action under its command group with
// its shortcuts as key caps; a click on the shortcut box records a new one.
// Under a search with hits here, only the matching bindings are listed.

#include <algorithm>
#include <map>
#include <set>

#include "lorv_app/actions/overrides.hpp"
#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/settings/pages/pages.hpp"
#include "lorv_app/settings/pages/recording.hpp"
#include "lorv_app/settings/search.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/component.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace act = lorv_app::actions;

namespace {

// One listed action, with the data its row needs. Each entry of chords is a complete alternative
// shortcut, which may itself consist of several keystrokes; an empty list means the action has no
// shortcut.
struct PageRow {
    std::string action;
    std::vector<std::string> chords;
    std::string label;
};

// Theme colours looked up once per render and passed down by reference, so the rows need no lookup
// of their own.
struct Colors {
    Hsla foreground, muted, border, highlight, cap;
};

Colors colors_of(App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    return {t.color(Slot::Foreground), t.color(Slot::MutedForeground), t.color(Slot::Border), t.color(Slot::Ring),
            t.color(Slot::MutedBackground).opacity(0.6f)};
}

// The minimum width equals the height, so a cap with a single character is not narrower than it is
// tall, while a longer key name widens it through the padding.
AnyElement key_cap(std::string token, const Colors& c) {
    return AnyElement(div()
                          .flex()
                          .items_center()
                          .justify_center()
                          .h(px(22))
                          .min_w(px(22))
                          .p_x(rems(0.375f))
                          .border(1)
                          .border_color(c.border)
                          .rounded(rems(0.375f))
                          .bg(c.cap)
                          .text_size(rems(0.75f))
                          .text_color(c.foreground)
                          .child(AnyElement(text(std::move(token)))));
}

// The caps of a chord: keystrokes 0.5 rem apart, the caps of one 0.25 rem.
AnyElement chord_caps(std::string_view chord, const Colors& c) {
    auto row = div().flex().flex_row().items_center().gap(rems(0.5f));
    // Two levels of splitting: the chord into keystrokes, then each keystroke into the tokens that
    // get a cap. The separate inner row is what keeps the caps of one keystroke closer together
    // than the keystrokes.
    for (auto stroke : act::strokes_of(chord)) {
        auto caps = div().flex().flex_row().items_center().gap(rems(0.25f));
        for (auto& token : act::key_tokens(stroke)) caps.child(key_cap(std::move(token), c));
        row.child(AnyElement(std::move(caps)));
    }
    return AnyElement(std::move(row));
}

// A thin bar that fills over kRecordingPause while a recording waits for more keys. The width
// follows the animation's progress, so at t = 0.25 a quarter of the track is filled.
AnyElement countdown(PageScope& scope, const Colors& c) {
    const std::uint64_t g = recording_generation(scope.app, scope.window.id());
    auto fill = div().h_full().rounded_full().bg(c.highlight);
    // The generation is part of the element id, so a new generation makes a new element whose fill
    // starts from zero instead of carrying on from the old one.
    auto animated = with_animation<Div>(std::move(fill), ElementId("kb-record-countdown", g), Animation{kRecordingPause, linear},
                                        [](Div&& el, float t) -> Div { return std::move(el).w(relative(t)); });
    return AnyElement(div().w_full().h(px(2)).rounded_full().bg(c.border).child(AnyElement(std::move(animated))));
}

// Draws one of four contents: a prompt while recording with no keys yet, the keys so far with the
// countdown, a dash for an action without shortcuts, or its shortcuts separated by slashes. The
// whole box is the button that starts recording.
AnyElement shortcut_box(PageScope& scope, const PageRow& row, const Colors& c) {
    const auto& rec = scope.state.recording;
    // The window's state holds at most one recording, so matching on the action name marks only
    // the row being recorded.
    const bool recording = rec && rec->action == row.action;
    auto box = div()
                   .id("kb-" + row.action)
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(rems(0.5f))
                   .p_y(rems(0.25f))
                   .p_x(rems(0.5f))
                   .rounded(rems(0.375f))
                   .cursor_pointer()
                   .hover([cap = c.cap](Style& s) { s.background = Fill(cap); });
    // A tab stop: Enter or Space on it starts recording too; the keyboard's
    // place shows as a fainter outline.
    const FocusHandle focus = lorv::kit::keyed_focus(scope.window, scope.app, ElementId("kb-focus-" + row.action));
    // Recording wins over focus: a row that is both gets the full outline, not the faint one.
    if (recording)
        box.border(1).border_color(c.highlight);
    else if (focus.is_focused(scope.window))
        box.border(1).border_color(c.highlight.opacity(0.5f));
    auto root = scope.root;
    // The action name is copied into the handler because the row belongs to the render call and is
    // gone by the time of a click.
    lorv::kit::pressable(box, focus, false,
                         [root, action = row.action](const ClickEvent&, Window& w, App& a) { start_recording_key(root, w, a, action); });
    // Read as the action it binds, then its keys, as a badge shows them.
    if (scope.window.accessibility_active()) {
        // The alternatives are joined by commas, so shortcuts A and B are described as "A, B".
        // While recording, the prompt replaces the old shortcuts, which would otherwise be read
        // out as if still being set.
        std::string keys;
        for (const auto& chord : row.chords) keys += (keys.empty() ? "" : ", ") + act::key_text(chord);
        if (recording)
            keys = tr(msg::SettingsPressKeys);
        else if (keys.empty())
            keys = tr(msg::KeyHelpNoShortcut);
        box.accessible(Accessible(AccessRole::Button, row.label).describe(std::move(keys)));
    }
    if (recording && rec->keys.empty()) {
        box.child(AnyElement(styled_text(tr(msg::SettingsPressKeys), rems(0.75f), 400, c.highlight)));
    } else if (recording) {
        std::string chord;
        // The recorded keystrokes are joined by spaces, the chord form that chord_caps splits
        // again: keystrokes x and y become "x y" and are drawn as two groups of caps.
        for (const auto& k : rec->keys) chord += (chord.empty() ? "" : " ") + k;
        box.child(chord_caps(chord, c));
        auto hint = div().flex().flex_col().gap(px(3));
        hint.child(AnyElement(styled_text(tr(msg::SettingsPauseToSave), rems(0.75f), 400, c.muted)));
        hint.child(countdown(scope, c));
        box.child(AnyElement(std::move(hint)));
    } else if (row.chords.empty()) {
        box.child(AnyElement(styled_text("—", rems(0.875f), 400, c.muted)));
    } else {
        for (std::size_t i = 0; i < row.chords.size(); ++i) {
            // The slash goes before each shortcut but the first, which keeps alternatives apart
            // from the keystrokes within one chord, where only a gap is drawn.
            if (i > 0) box.child(AnyElement(styled_text("/", rems(0.75f), 400, c.muted)));
            box.child(chord_caps(row.chords[i], c));
        }
    }
    return AnyElement(std::move(box));
}

// The same key strokes, in any order.
bool same_chords(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Keystrokes are compared through act::same_chord and not as strings, so whatever spellings it
    // treats as equal do not count as a difference.
    const auto within = [](const std::vector<std::string>& x, const std::vector<std::string>& y) {
        return std::ranges::all_of(x, [&](const std::string& k) {
            return std::ranges::any_of(y, [&](const std::string& l) { return act::same_chord(k, l); });
        });
    };
    // Both directions are needed: {A, A} and {A, B} have the same size and the first lies within
    // the second, but B is not in the first, so they differ.
    return a.size() == b.size() && within(a, b) && within(b, a);
}

// Puts the label on one side and the shortcut box on the other, with a Reset button when
// overridden is set. The caller decides on overridden and divider, as both depend on more than
// this row.
AnyElement binding_row(PageScope& scope, const PageRow& row, bool overridden, bool divider, const Colors& c) {
    // The layout depends on the content width together with the interface font size; when the row
    // is not wide, the controls go below the label.
    const bool wide = row_is_wide(scope.state.content_width, config_now(scope.app).ui_font_size);
    auto line = div().id("kb-row-" + row.action).flex().p_y(rems(0.375f));
    if (wide)
        line.flex_row().items_center().justify_between().gap(rems(2));
    else
        line.flex_col().items_start().gap(rems(0.5f));
    if (divider) line.border_b(1).border_color(c.border);
    // Without the zero minimum width, a long label would refuse to shrink below its content and
    // push the controls aside.
    line.child(AnyElement(div().flex_shrink(1).min_w(px(0)).child(AnyElement(styled_text(row.label, rems(0.875f), 400, c.foreground)))));
    auto controls = div().flex().flex_row().items_center().gap(rems(0.25f)).flex_none();
    controls.child(shortcut_box(scope, row, c));
    if (overridden) {
        auto root = scope.root;
        // The action is part of the button's id, so the Reset buttons of different rows keep
        // separate identities.
        controls.child(AnyElement(lorv::kit::Button("reset-" + row.action)
                                      .label(tr(msg::Reset))
                                      .ghost()
                                      .size(lorv::kit::ComponentSize::Small)
                                      .on_click([root, action = row.action](const ClickEvent&, Window& w, App& a) {
                                          reset_keybinding(root, w.id(), a, action);
                                      })));
    }
    line.child(AnyElement(std::move(controls)));
    return AnyElement(std::move(line));
}

}  // namespace

// Builds the list anew at each render: effective shortcuts are compared with the defaults,
// filtered, sorted into groups and then drawn. Nothing is cached between renders, so a change to
// the overrides shows at the next repaint.
AnyElement render_keybindings_page(PageScope& scope) {
    const Colors c = colors_of(scope.app);
    const auto config = config_now(scope.app);
    const std::string& query = scope.query;
    // A query without a match in this section does not count as filtering, so the page then shows
    // its full list instead of an empty one.
    const bool filtering = !query.empty() && section_match_count(SettingsSection::Keybindings, query) > 0;
    // Keyed by the group's number, so the ordered map puts the groups in the order of the
    // enumeration. Within a group, rows keep the order in which effective_chords gives them.
    std::map<std::size_t, std::vector<PageRow>> groups;
    // Reset is offered beside a row whose keys are not its defaults: an
    // override that names the default keys again changes nothing.
    std::map<std::string, std::vector<std::string>> defaults;
    // An empty set of overrides yields the default shortcuts.
    for (auto& [action, chords] : act::effective_chords({})) defaults[action] = std::move(chords);
    std::set<std::string> changed;
    for (auto& [action, chords] : act::effective_chords(config.keybindings)) {
        // This must come before the chords are moved into the row below. An action absent from the
        // defaults is compared with an empty list, so it counts as changed once it has a shortcut.
        if (!same_chords(chords, defaults[action])) changed.insert(action);
        // Skipped actions create no group entry, so a group whose actions are all filtered out
        // shows no title.
        if (!act::offered_here(action) || (filtering && !keybinding_matches_query(action, query))) continue;
        const act::ActionEntry entry = act::action_entry(action);
        groups[static_cast<std::size_t>(entry.group)].push_back({action, std::move(chords), entry.label});
    }
    auto page = div().id("settings-page").flex().flex_col().w_full();
    page.child(section_intro(scope, tr(msg::SettingsKeybindings), tr(msg::SettingsKeybindingsIntro)));
    if (scope.state.keybinding_notice)
        page.child(AnyElement(styled_text(*scope.state.keybinding_notice, rems(0.75f), 400, c.highlight).id("kb-notice").mb(rems(0.5f))));
    // The button goes with the full list, so it also stays when the search has hits only in other
    // sections.
    if (!filtering) {
        auto root = scope.root;
        page.child(AnyElement(div().flex().flex_row().child(AnyElement(
            lorv::kit::Button("kb-restore-all")
                .label(tr(msg::SettingsRestoreAllDefaults))
                .outline()
                .size(lorv::kit::ComponentSize::Small)
                .on_click([root](const ClickEvent&, Window& w, App& a) { restore_default_keybindings(root, w, a); })))));
    }
    // Counts the rows still to be drawn over all groups. With groups of two and one rows it starts
    // at 3: the first row leaves 2 and gets a divider, the second ends its group and the third
    // leaves 0, so neither of those does.
    std::size_t left = 0;
    for (const auto& [g, rows] : groups) left += rows.size();
    for (const auto& [g, rows] : groups) {
        // The map key is the enumeration value stored above as a number, so casting it back gives
        // the group.
        const auto title = act::group_title(static_cast<act::CommandGroup>(g));
        page.child(AnyElement(styled_text(std::string(i18n::t(title)), rems(0.75f), 500, c.muted).mt(rems(1.25f)).mb(rems(0.375f))));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            --left;
            const bool last_of_group = i + 1 == rows.size();
            page.child(binding_row(scope, rows[i], changed.contains(rows[i].action), !last_of_group && left > 0, c));
        }
    }
    return AnyElement(std::move(page));
}

}  // namespace lorv_app::settings::pages
