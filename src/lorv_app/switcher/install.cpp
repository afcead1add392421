/*
 * Connects the switcher to the rest of the app by filling in hooks that the window's services, its
 * drawing slot and the server strip call. Each hook is a lambda without captures that passes the
 * app and a window id on to a function of the switcher, so no window state is held here. Hooks
 * that receive a RootView mostly hand a weak reference to it to note_root before they act. Until
 * install_switcher has run, these hooks are not set by this code.
 */
#include "lorv_app/switcher/switcher.hpp"

#include "lorv_app/servers/strip.hpp"
#include "lorv_app/terminal/link/pane_liveness.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/window/view/slots.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv_app::window::view::RootView;
using Cx = Context<RootView>;

}  // namespace

// A second call replaces the scorer and assigns the same hooks again.
void install_switcher(App& app, Scorer score) {
    form_scorer(app) = std::move(score);
    // Added only when absent, so a cache that is already in use keeps its contents.
    if (!app.has_global<lorv_app::terminal::link::PaneLivenessCache>())
        app.set_global(lorv_app::terminal::link::PaneLivenessCache{});
    auto& services = lorv_app::window::view::Services::of(app);
    services.toggle_switcher = [](RootView&, Window& window, Cx& cx) {
        note_root(cx.app(), window.id(), cx.weak_entity());
        toggle_switcher(cx.app(), window.id());
    };
    services.open_workspace_form = [](RootView&, Window& window, Cx& cx) {
        note_root(cx.app(), window.id(), cx.weak_entity());
        open_workspace_form(cx.app(), window.id());
    };
    // Returns nullopt while the window has no switcher, so the slot draws nothing. The root is
    // noted even then, before that test.
    lorv_app::window::view::Slots::of(app).switcher = [](RootView&, Window& window, Cx& cx) -> std::optional<AnyElement> {
        note_root(cx.app(), window.id(), cx.weak_entity());
        if (!switcher_of(cx.app(), window.id())) return std::nullopt;
        return render_switcher(cx.app(), window);
    };
    auto& strip = lorv_app::servers::StripHooks::of(app);
    // The strip's hooks get the app and a window id but no RootView, so there is no root to note
    // here.
    strip.connect = [](App& a, WindowId window, HostChoice choice) { connect_to_host(a, window, std::move(choice)); };
    strip.confirm_replace = [](App& a, WindowId window, RemoteTarget target, std::string machine, bool replace) {
        confirm_replace_remote_server(a, window, std::move(target), std::move(machine), replace);
    };
    strip.confirm_install = [](App& a, WindowId window, RemoteTarget target, std::string machine) {
        confirm_install_server(a, window, std::move(target), std::move(machine));
    };
    strip.open_ssh_tab = [](App& a, WindowId window, RemoteTarget target) { open_ssh_tab_to(a, window, target); };
    strip.ask_password = [](App& a, WindowId window, RemoteTarget target, std::string machine) {
        ask_machine_password(a, window, std::move(target), std::move(machine));
    };
    services.install_remote_server = [](RootView&, Window& window, Cx& cx) {
        note_root(cx.app(), window.id(), cx.weak_entity());
        install_server_for_window(cx.app(), window.id());
    };
    services.update_remote_server = [](RootView&, Window& window, Cx& cx) {
        note_root(cx.app(), window.id(), cx.weak_entity());
        update_server_for_window(cx.app(), window.id());
    };
    services.open_machine_ssh_tab = [](RootView&, Window& window, Cx& cx) { sign_in_for_window(cx.app(), window.id(), false); };
    // Shares sign_in_for_window with the hook above; the last argument, true here and false there,
    // tells the two requests apart.
    services.save_machine_password = [](RootView&, Window& window, Cx& cx) {
        note_root(cx.app(), window.id(), cx.weak_entity());
        sign_in_for_window(cx.app(), window.id(), true);
    };
    services.rename_machine = [](RootView&, Window& window, Cx& cx) {
        note_root(cx.app(), window.id(), cx.weak_entity());
        rename_machine_for_window(cx.app(), window.id());
    };
}

}  // namespace lorv_app::switcher
