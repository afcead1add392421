/*
 * Keeps one set of agents-page hooks per App as a global, created empty on first use and consulted
 * only while the Agents section is the selected one.
 */
#include "lorv_app/settings/page_hooks.hpp"

namespace lorv_app::settings {

AgentsPageHooks& agents_page_hooks(lorv::ui::App& app) {
    if (!app.has_global<AgentsPageHooks>()) app.set_global(AgentsPageHooks{});
    return *app.try_global<AgentsPageHooks>();
}

std::optional<lorv::ui::AnyElement> feature_page(PageScope& scope) {
    if (scope.state.section != SettingsSection::Agents) return std::nullopt;
    const auto& hooks = agents_page_hooks(scope.app);
    if (!hooks.render) return std::nullopt;
    return hooks.render(scope);
}

void on_page_shown(lorv_app::window::view::RootView& root, SettingsState& state, RootCx& cx) {
    if (state.section != SettingsSection::Agents) return;
    // Set before `shown` runs, so the list starts as loading even without that hook and nothing
    // the hook stores is overwritten.
    state.agents.list = AgentHooksView::loading();
    const auto& hooks = agents_page_hooks(cx.app());
    if (hooks.shown) hooks.shown(root, cx);
}

}  // namespace lorv_app::settings
