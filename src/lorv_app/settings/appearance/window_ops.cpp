/*
 * Turns a window id into the thing to act on, looked up afresh on each call, so handlers can keep
 * an id instead of a pointer that may outlive its window. each_terminal goes through
 * with_window_state to reach the tabs, while notices and repaints go to the window itself.
 */
#include "lorv_app/settings/appearance/window_ops.hpp"

#include "lorv_app/settings/appearance/state.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
namespace model = lorv_app::window::model;
namespace log = lorv_core::base::log;
using lorv_app::terminal::view::TerminalView;

AppearanceState* appearance_of(App& app, WindowId window) {
    SettingsState* s = settings_of(app, window);
    return s ? s->appearance.get() : nullptr;
}

bool with_window_state(App& app, WindowId window, const std::function<void(model::LorvApp&, Context<model::LorvApp>&)>& f) {
    // The first entry with this id decides, and the answer is what its update returns.
    for (const auto& entry : model::WindowRegistry::entries(app))
        if (entry.window == window) return entry.app.update(app, f);
    return false;
}

void each_terminal(App& app, WindowId window, const std::function<void(TerminalView&, Context<TerminalView>&)>& f) {
    with_window_state(app, window, [&](model::LorvApp& s, Context<model::LorvApp>&) {
        for (const model::Tab& tab : s.tabs)
            for (const auto& view : tab.pane.terminals()) view.update(app, f);
    });
}

void notify_in_window(App& app, WindowId window, std::string text) {
    // Logged before the lookup, so the text is kept even when the window has gone.
    log::info("lorv_app::settings::appearance", "{}", text);
    if (Window* w = app.window(window)) lorv::kit::push_notification(*w, app, std::move(text));
}

void repaint(App& app, WindowId window) {
    if (Window* w = app.window(window)) w->refresh();
}

}  // namespace lorv_app::settings::appearance
