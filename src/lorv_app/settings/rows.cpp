/*
 * Builds the headers and rows of the settings pages and decides how each looks under the current
 * search. Headers and rows both ask take_first_hit as they are built, and the one that gets it
 * reports its painted bounds through with_anchor. The flag behind this sits in the shared
 * SettingsState, so the order of building decides which block is scrolled to. The match counts and
 * tests come from the search functions, which expect the query already normalised.
 */
#include "lorv_app/settings/rows.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/settings/search.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::settings {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;

constexpr float kWideColumn = 500;
constexpr float kDefaultUiFontSize = 16;

// Falls back to the default size when no configuration is set, which leaves the wide threshold at
// 500.
float ui_font_size(App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    return c ? c->ui_font_size : kDefaultUiFontSize;
}

}  // namespace

Div styled_text(std::string text, Length size, float weight, Hsla color) {
    return div().text_size(size).font_weight(weight).text_color(color).child(AnyElement(lorv::ui::text(std::move(text))));
}

namespace {

// A header's block: its id, its margin and, for the first hit, the anchor.
Div header_block(PageScope& scope, const std::string& label) {
    auto block = div().id("settings-header-" + label).mb(rems(1));
    if (take_first_hit(scope, label)) block = with_anchor(std::move(block), scope.state.content_anchor);
    return block;
}

}  // namespace

// The page's count is tested first: if the hits are all on other pages, the rows here stay plain
// instead of all fading.
RowLook row_look(SettingsSection shown, std::string_view label, std::string_view query) {
    if (query.empty() || section_match_count(shown, query) == 0) return RowLook::Plain;
    return row_matches_query(shown, label, query) ? RowLook::Tinted : RowLook::Faded;
}

// The threshold grows with the font: at size 20 it is 500 * 20 / 16 = 625, so a column of 600
// stacks its rows, while at size 16 it sets them side by side.
bool row_is_wide(float content_width, float ui_font_size) {
    return content_width >= kWideColumn * ui_font_size / kDefaultUiFontSize;
}

// A true answer uses up the anchor, so ask once per block and only when the block will carry it.
// The empty query is turned away first because it would match every label.
bool take_first_hit(PageScope& scope, std::string_view label) {
    SettingsState& s = scope.state;
    if (scope.query.empty() || s.first_hit_taken) return false;
    if (section_match_count(s.section, scope.query) == 0) return false;
    if (!row_matches_query(s.section, label, scope.query)) return false;
    s.first_hit_taken = true;
    return true;
}

// The handler keeps its own copy of the pointer to the bounds, since it runs at paint time, after
// the reference to the anchor may have ended.
Div with_anchor(Div element, const ScrollAnchor& anchor) {
    return std::move(element).on_paint_bounds([painted = anchor.painted](Bounds b, Window&, App&) { *painted = b; });
}

AnyElement header_text(PageScope& scope, std::string text) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    return AnyElement(styled_text(std::move(text), rems(1), 600, t.color(Slot::Foreground)));
}

AnyElement section_header(PageScope& scope, std::string label) {
    auto block = header_block(scope, label);
    block.child(header_text(scope, label));
    return AnyElement(std::move(block));
}

AnyElement section_intro(PageScope& scope, std::string label, std::string description) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    auto block = header_block(scope, label).flex().flex_col().gap(rems(0.25f));
    block.child(header_text(scope, label));
    block.child(AnyElement(styled_text(std::move(description), rems(0.75f), 400, t.color(Slot::MutedForeground))));
    return AnyElement(std::move(block));
}

// The label is also the key to the search: the row's look and its anchor both depend on it, even
// when `key` supplies the element id.
AnyElement settings_row(PageScope& scope, std::string label, std::string description, AnyElement control, std::string_view key) {
    App& app = scope.app;
    const auto& t = lorv::kit::Theme::of(app);
    const bool wide = row_is_wide(scope.state.content_width, ui_font_size(app));
    const RowLook look = row_look(scope.state.section, label, scope.query);
    // The negative margin cancels the horizontal padding, so the hover and tint backgrounds reach
    // past the text while the text stays in line with the headers.
    auto row = div()
                   .id("settings-row-" + (key.empty() ? label : std::string(key)))
                   .flex()
                   .p_y(rems(0.5f))
                   .p_x(rems(0.625f))
                   .m_x(rems(-0.625f))
                   .rounded(rems(0.5f))
                   .hover([hover = t.color(Slot::ListHoverBackground)](Style& s) { s.background = Fill(hover.opacity(1)); });
    if (wide)
        row.flex_row().items_center().justify_between().gap(rems(2));
    else
        row.flex_col().items_start().gap(rems(0.5f));
    if (look == RowLook::Tinted) {
        const Hsla accent = t.color(Slot::PrimaryBackground);
        row.bg(accent.opacity(0.16f));
    } else if (look == RowLook::Faded) {
        // What the search leaves faded is not visited by Tab: a Space
        // there would change a setting the user cannot make out.
        row.opacity(0.45f).skip_tab_stops();
    }
    // This has to come before the description is moved into its text below.
    if (app.accessibility_active()) row.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Group, label).describe(description));
    if (take_first_hit(scope, label)) row = with_anchor(std::move(row), scope.state.content_anchor);
    auto words = div().flex().flex_col().gap(rems(0.125f)).min_w(px(0));
    words.child(AnyElement(styled_text(label, rems(0.875f), 500, t.color(Slot::Foreground))));
    if (!description.empty())
        words.child(AnyElement(styled_text(std::move(description), rems(0.75f), 400, t.color(Slot::MutedForeground))));
    row.child(AnyElement(std::move(words)));
    auto holder = div().flex().flex_row().items_center();
    // A stacked row gives the control the full width, so controls limited by a relative width can
    // use the whole column.
    if (wide)
        holder.flex_none();
    else
        holder.w_full();
    holder.child(std::move(control));
    row.child(AnyElement(std::move(holder)));
    return AnyElement(std::move(row));
}

}  // namespace lorv_app::settings
