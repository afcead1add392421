/*
 * Turns a choice of theme into a write to the configuration, or into a preview held in a global of
 * its own, and has the result applied. The handlers that store edit the global configuration in
 * place and then call reapply_theme with saving; the preview handlers call it without. The panel
 * functions touch just the settings state of one window and its keyboard focus.
 */
#include "lorv_app/settings/appearance/theme_choice.hpp"

#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/settings/appearance/theme_editor.hpp"
#include "lorv_app/settings/appearance/window_ops.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/preset_choice.hpp"
#include "lorv_app/theme/registry.hpp"

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
namespace cfg = lorv_core::config;

namespace {

// Points at the live configuration: a write through it counts in memory at once, but is saved only
// by a following reapply_theme with save. Null while none is set, and the handlers then do
// nothing.
cfg::Config* config_in_use(App& app) { return app.try_global<lorv_app::config::Config>(); }

// The panel's field exists once the next frame has drawn it.
void focus_panel(App& app, WindowId window, bool on) {
    Window* w = app.window(window);
    if (!w) return;
    // The settings are looked up again when the frame comes, since they may have been closed by
    // then.
    w->on_next_frame([on](Window& win, App& a) {
        SettingsState* s = settings_of(a, win.id());
        if (!s) return;
        if (const auto* input = (on ? s->theme_search : s->search_input).read(a)) input->focus(win);
    });
}

}  // namespace

bool system_dark(App& app) {
    const auto* s = app.try_global<lorv_app::theme::SystemAppearance>();
    return s && s->dark;
}

// The reference points into the configuration passed in, so it can be assigned through and must
// not outlive it. Current leaves the switch for the single theme's key.
std::string& slot_key(cfg::Config& c, ThemeSlot slot) {
    switch (slot) {
        case ThemeSlot::Light: return c.theme_preset_light;
        case ThemeSlot::Dark: return c.theme_preset_dark;
        case ThemeSlot::Current: break;
    }
    return c.theme_preset;
}

// The cast is sound because the other overload only selects a member and writes nothing; the
// result is const again.
const std::string& slot_key(const cfg::Config& c, ThemeSlot slot) { return slot_key(const_cast<cfg::Config&>(c), slot); }

// With following on, a panel slot of Current and a dark desktop, the result is Dark. A panel
// opened for Light stays Light whatever the desktop says.
ThemeSlot effective_slot(bool follow, ThemeSlot panel_slot, bool dark) {
    if (!follow) return ThemeSlot::Current;
    if (panel_slot != ThemeSlot::Current) return panel_slot;
    return dark ? ThemeSlot::Dark : ThemeSlot::Light;
}

void write_preset(App& app, std::string_view id) { lorv_app::theme::write_preset(app, id); }

void reapply_theme(App& app, WindowId window, bool save) {
    lorv_app::theme::apply_theme_to_all(app);
    // The hook is optional; without it the menus are left as they are.
    if (auto& set_menus = lorv_app::hooks::Seams::of(app).looks.set_menus) set_menus(app);
    // The change is empty because callers have already edited the configuration in place; the call
    // is what hands those edits on and gets them saved.
    if (save) lorv_app::config::change(app, [](cfg::Config&) {});
    rebuild_theme_editor(app, window);
    app.refresh_windows();
    repaint(app, window);
}

void set_preset(App& app, WindowId window, std::string_view id) {
    // The preview ends first, or it would still cover the theme applied below.
    app.set_global(lorv_app::theme::PresetPreview{});
    write_preset(app, id);
    reapply_theme(app, window, true);
}

void preview_preset(App& app, WindowId window, std::string_view id) {
    app.set_global(lorv_app::theme::PresetPreview{std::string(id)});
    reapply_theme(app, window, false);
}

void cancel_preset_preview(App& app, WindowId window) {
    const auto* p = app.try_global<lorv_app::theme::PresetPreview>();
    // An empty id stands for no preview, so closing without one does not apply the theme again.
    if (!p || p->id.empty()) return;
    app.set_global(lorv_app::theme::PresetPreview{});
    reapply_theme(app, window, false);
}

void set_follow_system(App& app, WindowId window, bool on) {
    cfg::Config* c = config_in_use(app);
    if (!c) return;
    if (on) {
        // The theme's own tone picks the key, not the desktop's: a dark theme goes to
        // theme_preset_dark even on a light desktop, and the other key keeps its value.
        const lorv_app::theme::Theme manual = lorv_app::theme::by_id(app, c->theme_preset);
        c->theme_follow_system = true;
        (manual.dark ? c->theme_preset_dark : c->theme_preset_light) = c->theme_preset;
    } else {
        // The slot the desktop selects, before the flag changes.
        c->theme_preset = lorv_app::theme::configured_preset_id(app);
        c->theme_follow_system = false;
    }
    reapply_theme(app, window, true);
    if (SettingsState* s = settings_of(app, window))
        s->theme_panel_slot = on ? (system_dark(app) ? ThemeSlot::Dark : ThemeSlot::Light) : ThemeSlot::Current;
}

void set_legible_palette(App& app, WindowId window, bool on) {
    cfg::Config* c = config_in_use(app);
    if (!c) return;
    c->theme_legible_palette = on;
    reapply_theme(app, window, true);
}

void assign_theme(App& app, WindowId window, ThemeSlot slot, const std::string& id) {
    if (slot == ThemeSlot::Current) return set_preset(app, window, id);
    cfg::Config* c = config_in_use(app);
    if (!c) return;
    // Only this slot's key changes, so a choice for the slot the desktop does not select is stored
    // without being shown yet.
    slot_key(*c, slot) = id;
    reapply_theme(app, window, true);
}

void toggle_panel(App& app, WindowId window, ThemeSlot slot) {
    SettingsState* s = settings_of(app, window);
    if (!s) return;
    // Worked out before the state changes. A press on the other card while the panel is open moves
    // the panel to that slot instead of closing it.
    const bool close = s->theme_panel_open && s->theme_panel_slot == slot;
    s->theme_panel_open = !close;
    if (!close) s->theme_panel_slot = slot;
    focus_panel(app, window, !close);
    repaint(app, window);
}

void close_panel(App& app, WindowId window) {
    SettingsState* s = settings_of(app, window);
    if (!s) return;
    s->theme_panel_open = false;
    focus_panel(app, window, false);
    repaint(app, window);
}

}  // namespace lorv_app::settings::appearance
