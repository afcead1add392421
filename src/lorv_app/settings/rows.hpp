#pragma once
// The blocks every settings page is built of: section headers (with or
// without an explanatory line) and rows (a label, an optional description
// and a control). They are where the search shows: while a query has hits
// on the shown page, a matching row is tinted and every other row faded,
// and the first matching row or header holds the anchor the content
// scrolls to. Rows put label and control side by side when the page column
// is wide enough, else stack them.

#include <optional>
#include <string>
#include <string_view>

#include "lorv_app/settings/state.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {
class RootView;
}
namespace lorv_app::window::model {
class LorvApp;
}

namespace lorv_app::settings {

// What the blocks of one page read while it is drawn.
struct PageScope {
    SettingsState& state;
    lorv::ui::Window& window;
    lorv::ui::App& app;
    lorv::ui::WeakEntity<lorv_app::window::view::RootView> root;
    // The normalised search text; empty: no search.
    std::string query;
    // The window's tabs and panes (the root view itself is being drawn).
    const lorv_app::window::model::LorvApp* window_state = nullptr;
};

enum class RowLook : std::uint8_t { Plain,
                                    Tinted,
                                    Faded };

// A row of the shown page under the query: plain without a query or when
// the page has no hits, else tinted when it matches and faded otherwise.
RowLook row_look(SettingsSection shown, std::string_view label, std::string_view query);
// Label and control side by side: the column is at least 500 px at the
// default interface font size of 16, and as much more as that size is
// larger.
bool row_is_wide(float content_width, float ui_font_size);

// Whether `label` takes the first-hit anchor of this frame (and takes it).
bool take_first_hit(PageScope& scope, std::string_view label);

lorv::ui::AnyElement header_text(PageScope& scope, std::string text);
lorv::ui::AnyElement section_header(PageScope& scope, std::string label);
// A header with a line under it; the line keeps its place when empty.
lorv::ui::AnyElement section_intro(PageScope& scope, std::string label, std::string description);
// A row is known by its label unless given a `key`: one whose label
// changes under its control (the language's) keeps its control's state
// and focus across the change.
lorv::ui::AnyElement settings_row(PageScope& scope, std::string label, std::string description,
                                  lorv::ui::AnyElement control, std::string_view key = {});

// A text in one size, weight and colour.
lorv::ui::Div styled_text(std::string text, lorv::ui::Length size, float weight, lorv::ui::Hsla color);

// The element the anchor is attached to writes its place as it paints.
lorv::ui::Div with_anchor(lorv::ui::Div element, const ScrollAnchor& anchor);

}  // namespace lorv_app::settings
