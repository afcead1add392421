// Opening, choosing a page, searching and closing the settings overlay,
// and installing it into the window's actions.

#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_app/settings/placeholders.hpp"
#include "lorv_app/settings/appearance/page.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/page_hooks.hpp"
#include "lorv_app/settings/reapply.hpp"
#include "lorv_app/settings/search.hpp"
#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/settings/pages/pages.hpp"
#include "lorv_app/settings/pages/recording.hpp"
#include "lorv_app/settings/ssh/host_form.hpp"
#include "lorv_app/settings/ssh/ssh_page.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"

namespace lorv_app::settings {

namespace msg = lorv_app::i18n::msg;

namespace {

using namespace lorv::ui;
using lorv::kit::TextInput;
using lorv::kit::TextInputEvent;
using lorv_app::window::view::RootView;
namespace i18n = lorv_app::i18n;
namespace log = lorv_core::base::log;
constexpr std::string_view kLog = "lorv_app::settings";


OpenSettings& open_map(App& app) {
    if (!app.has_global<OpenSettings>()) app.set_global(OpenSettings{});
    return *app.try_global<OpenSettings>();
}

Entity<TextInput> make_input(SettingsState& state, App& app, i18n::L10nKey placeholder) {
    auto input = pages::make_input(app, std::string(i18n::t(placeholder)), "");
    note_placeholder(state, input, placeholder);
    return input;
}

}  // namespace

SettingsState* settings_of(App& app, WindowId window) {
    auto* open = app.try_global<OpenSettings>();
    if (!open) return nullptr;
    auto it = open->windows.find(window);
    return it == open->windows.end() ? nullptr : it->second.get();
}

void open_settings(RootView& root, Window& window, RootCx& cx) {
    App& app = cx.app();
    if (settings_of(app, root.window_id())) return;
    auto state = std::make_unique<SettingsState>();
    state->search_input = make_input(*state, app, msg::SettingsSearchSettings);
    state->theme_search = make_input(*state, app, msg::SettingsSearchThemes);
    state->ssh_host_filter = make_input(*state, app, msg::SettingsFilterHosts);
    state->ssh_quick_connect = make_input(*state, app, msg::SearchOrTypeUserHostTo);
    pages::build_page_inputs(*state, cx);
    // Closing asks before an edited host form of the SSH page is thrown away.
    state->has_unsaved_edits = [id = root.window_id()](App& a) { return ssh::has_unsaved_edits(a, id); };
    state->subscriptions.push_back(cx.subscribe<TextInputEvent>(
        state->search_input, [](RootView& r, const Entity<TextInput>&, const TextInputEvent& e, RootCx& rcx) {
            if (e.kind == TextInputEvent::Kind::Change) on_search_changed(r, rcx);
        }));
    // The lists read these texts as they draw: a change only repaints.
    for (const auto* input : {&state->theme_search, &state->ssh_host_filter, &state->ssh_quick_connect})
        state->subscriptions.push_back(cx.subscribe<TextInputEvent>(
            *input, [](RootView&, const Entity<TextInput>&, const TextInputEvent& e, RootCx& rcx) {
                if (e.kind == TextInputEvent::Kind::Change) rcx.notify();
            }));
    appearance::on_settings_opened(*state, window, app);
    if (const TextInput* t = state->search_input.read(app)) t->focus(window);
    // A window closed with its settings open takes them along.
    if (open_map(app).watched.insert(root.window_id()).second)
        app.on_release(cx.entity_id(), [id = root.window_id()](App& a) {
               auto* open = a.try_global<OpenSettings>();
               if (!open) return;
               open->watched.erase(id);
               auto it = open->windows.find(id);
               if (it == open->windows.end()) return;
               auto gone = std::move(it->second);
               open->windows.erase(it);
           })
            .detach();
    open_map(app).windows[root.window_id()] = std::move(state);
    log::info(kLog, "settings opened in window {}", root.window_id());
    cx.notify();
}

void toggle_settings(RootView& root, Window& window, RootCx& cx) {
    if (settings_of(cx.app(), root.window_id()))
        close_settings_checked(root, window, cx);
    else
        open_settings(root, window, cx);
}

void select_settings_section(RootView& root, SettingsSection section, RootCx& cx) {
    if (SettingsState* s = settings_of(cx.app(), root.window_id())) {
        // A shortcut being recorded goes unsaved.
        if (s->recording) {
            s->recording.reset();
            pages::end_recording_countdown(cx.app(), root.window_id());
        }
        const bool changed = s->section != section;
        if (changed) {
            // A page opens at its top, not at the last page's scroll offset.
            s->content_scroll.set_offset({0, 0});
            s->hit_scroll_pending = true;
            log::info(kLog, "settings show {}", section_info(section).meter);
        }
        s->section = section;
        if (changed) on_page_shown(root, *s, cx);
    }
    cx.notify();
}

void open_settings_section(RootView& root, Window& window, RootCx& cx, SettingsSection section) {
    open_settings(root, window, cx);
    select_settings_section(root, section, cx);
}

namespace {

void close_now(RootView& root, Window& window, RootCx& cx) {
    auto& open = open_map(cx.app());
    auto it = open.windows.find(root.window_id());
    if (it == open.windows.end()) return;
    // Dropped after the map lets go of it: its subscriptions end with it.
    std::unique_ptr<SettingsState> gone = std::move(it->second);
    open.windows.erase(it);
    gone.reset();
    log::info(kLog, "settings closed in window {}", root.window_id());
    root.focus_active(window, cx);
    cx.notify();
}

// Edits a page has not saved are thrown away only when the user says so;
// the overlay stays open and usable while the question is up.
void ask_before_discarding(Window& window, RootCx& cx) {
    Prompt prompt;
    prompt.level = PromptLevel::Warning;
    prompt.message = std::string(i18n::t(msg::DiscardUnsavedChanges));
    prompt.detail = std::string(i18n::t(msg::DiscardUnsavedDetail));
    prompt.buttons = {std::string(i18n::t(msg::KeepEditing)), std::string(i18n::t(msg::SettingsDiscardEdits))};
    App* app = &cx.app();
    window.app().platform().prompt(&window.platform_window(), prompt,
                                   [weak = cx.weak_entity(), app](std::optional<std::size_t> answer) {
                                       if (answer != 1) return;
                                       weak.update(*app, [&](RootView& r, RootCx& rcx) {
                                           if (Window* w = app->window(r.window_id())) close_now(r, *w, rcx);
                                       });
                                   });
}

}  // namespace

bool has_unsaved_edits(App& app, WindowId window) {
    SettingsState* s = settings_of(app, window);
    return s && s->has_unsaved_edits && s->has_unsaved_edits(app);
}

void close_settings_checked(RootView& root, Window& window, RootCx& cx) {
    if (!settings_of(cx.app(), root.window_id())) return;
    if (has_unsaved_edits(cx.app(), root.window_id())) return ask_before_discarding(window, cx);
    close_now(root, window, cx);
}

void on_search_changed(RootView& root, RootCx& cx) {
    App& app = cx.app();
    SettingsState* s = settings_of(app, root.window_id());
    if (!s) return;
    const TextInput* input = s->search_input.read(app);
    const std::string query = normalize_query(input ? input->value() : std::string());
    if (auto page = page_for_query(s->section, query)) select_settings_section(root, *page, cx);
    if ((s = settings_of(app, root.window_id()))) s->hit_scroll_pending = true;
    // No notify of the window's root: the field's change is its own notify,
    // which draws the overlay again with the state set here, and the window
    // under the overlay, which reads none of it, stays as it was drawn.
}

void install(App& app) {
    auto& services = lorv_app::window::view::Services::of(app);
    services.toggle_settings = [](RootView& r, Window& w, RootCx& cx) { toggle_settings(r, w, cx); };
    services.open_settings_section = [](RootView& r, Window& w, RootCx& cx, SettingsSection section) {
        open_settings_section(r, w, cx, section);
    };
    lorv_app::window::view::Slots::of(app).settings = [](RootView& r, Window& w, RootCx& cx) { return render_settings(r, w, cx); };
    // While open, the overlay keeps the keyboard in its search field.
    lorv_app::hooks::Seams::of(app).windows.keep_overlay_focus = [](App& a, WindowId id) {
        SettingsState* s = settings_of(a, id);
        Window* w = a.window(id);
        if (!s || !w) return false;
        if (const TextInput* input = s->search_input.read(a)) input->focus(*w);
        return true;
    };
    lorv_app::config::ConfigSaver::of(app).refused = [](App& a) {
        auto& seams = lorv_app::hooks::Seams::of(a);
        if (seams.windows.notify) seams.windows.notify(a, std::string(i18n::t(msg::SettingsNotSavedAfterFailedLoad)));
    };
    install_reapply(app);
    appearance::install_appearance(app);
    ssh::install_ssh_page(app);
}

}  // namespace lorv_app::settings
