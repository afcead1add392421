#pragma once
// Pages a feature above the settings frame draws: the frame keeps their
// place and asks the feature for the body each frame, and tells it when
// the page is switched to. Empty hooks leave the page empty.

#include <functional>

#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings {

struct AgentsPageHooks {
    std::function<lorv::ui::AnyElement(PageScope&)> render;
    // The page was switched to: its list is loading again and the chosen
    // machine's states are read.
    std::function<void(lorv_app::window::view::RootView&, RootCx&)> shown;
};

AgentsPageHooks& agents_page_hooks(lorv::ui::App& app);

// The body of a page a feature draws; none for the frame's own pages.
std::optional<lorv::ui::AnyElement> feature_page(PageScope& scope);
// Called as a page becomes the shown one.
void on_page_shown(lorv_app::window::view::RootView& root, SettingsState& state, RootCx& cx);

}  // namespace lorv_app::settings
